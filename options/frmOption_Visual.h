// Page 11 "外观设置": eight switches of section Visual, each written the
// moment it is clicked. The first five are read while the main window is
// built; the hide-to-tray strip follows its switch at once, the tray balloon
// and the tabs' close box at their next use, each previewed by a picture.
#pragma once
#include "options/OptionPage.h"

#include <array>

class QCheckBox;
class QLabel;
class QPushButton;
class cINIFile;

class frmOption_Visual : public OptionPage {
    Q_OBJECT
public:
    frmOption_Visual();
    ~frmOption_Visual() override;

    struct Switch {
        const char* control;
        const char16_t* caption;
        const char* key;
    };
    // In the order the page shows them: five of the first group, three of
    // the second.
    static const std::array<Switch, 8> kSwitches;
    // The preview of a second-group switch for a value: the file under the
    // program folder's inc/.
    static QString PreviewFile(const QString& key, int value);

    void Form_Load();
    void cmdSave_Click();

private:
    void WriteSwitch(size_t index);
    // Shows the preview of that switch's value, or hides its box for good
    // when the picture is missing.
    void ShowPreview(size_t index, int value);

    std::unique_ptr<cINIFile> m_ini;
    std::array<QCheckBox*, 8> m_boxes{};
    // Pic_hide, Pic_msg, Pic_cls for switches 5, 6, 7.
    std::array<QLabel*, 3> m_pictures{};
    std::array<bool, 3> m_pictureGone{};
    QPushButton* cmdSave;
    QPushButton* Command1;
};
