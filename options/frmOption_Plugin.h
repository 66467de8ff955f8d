// Page 5 "插件": the plug-in list, edited in place. Adding, removing and
// switching a plug-in off or on take effect at the click; the list reaches
// the settings file with the next settings save.
#pragma once
#include "options/OptionPage.h"

class QListWidget;
class QPlainTextEdit;
class QPushButton;
class cPlugin;

class frmOption_Plugin : public OptionPage {
    Q_OBJECT
public:
    frmOption_Plugin();

    // Whether a chosen file is a plug-in description: extension "ini" in
    // any case and [General] Flag exactly "TW_Plugin".
    static bool IsPluginDescription(const QString& path);
    // Adds the plug-in described at `path` as the last of the list (stored
    // with the program folder written "%app%") and lists it; false when the
    // file is no plug-in description.
    bool AddPlugin(const QString& path);

    void Form_Load();
    void lstPlugin_List_Click();
    void cmdEnable_Click();
    void cmdSetup_Click();
    void cmdPlugin_Add_Click();
    void cmdPlugin_Del_Click();
    void cmdSave_Click();

private:
    // The plug-in of the current entry, or null.
    cPlugin* Current() const;
    void ShowState(cPlugin* plugin);

    QListWidget* lstPlugin_List;
    QPlainTextEdit* txtPlugin_Command;
    QPushButton* cmdEnable;
    QPushButton* cmdSetup;
    QPushButton* cmdPlugin_Add;
    QPushButton* cmdPlugin_Del;
    QPushButton* cmdPlugin_Browse;
    QPushButton* cmdSave;
    QPushButton* Command1;
};
