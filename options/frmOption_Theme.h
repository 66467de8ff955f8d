// Page 13 "主题设置": the skin of the three skinnable toolbars, stored in
// section Visual and used from the next start. Both buttons write the
// choice; "应  用" keeps the dialog open and is done once per opening.
#pragma once
#include "options/OptionPage.h"

#include <memory>

class QListWidget;
class QPushButton;
class cINIFile;

class frmOption_Theme : public OptionPage {
    Q_OBJECT
public:
    frmOption_Theme();
    ~frmOption_Theme() override;

    // The list's entries: "None(Default)", then the skins offered by name.
    static QStringList Entries();
    // The entry that stands for the stored pair; -1 (no selection) for a
    // skin the list does not offer.
    static int EntryFor(int useTheme, const QString& themeName);

    void Form_Load();
    void cmdSave_Click();
    void Command1_Click();

private:
    // Writes the selected entry; false when a write failed (the user was
    // told). A list without a selection stores nothing.
    bool WriteChoice();

    std::unique_ptr<cINIFile> m_ini;
    QListWidget* List1;
    QPushButton* cmdSave;
    QPushButton* Command1;
};
