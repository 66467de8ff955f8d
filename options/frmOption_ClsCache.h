// Page 9 "安全和隐私": what the main window clears at exit and whether it
// checks after each start that it is the default browser (held by the page
// until its save writes them), and three actions that take effect at once:
// clear the cache and the histories now, organise the typed-address history,
// make the browser the default one or give that role back.
#pragma once
#include "options/OptionPage.h"
#include "platform/SaveResult.h"

#include <array>
#include <cstdint>

class QCheckBox;
class QLabel;
class QPushButton;

class frmOption_ClsCache : public OptionPage {
    Q_OBJECT
public:
    frmOption_ClsCache();

    // The seven switches: control name, caption, section, key, default.
    struct Switch {
        const char* control;
        const char16_t* caption;
        const char* section;
        const char* key;
        int32_t fallback;
    };
    static const std::array<Switch, 7> kSwitches;

    void Form_Load();
    void cmdSave_Click();
    void Command2_Click();
    // What "删除所有" clears at once: the browsing data of the pages, the
    // address-bar history and the stored search words. Says what could not
    // be cleared.
    static SaveResult ClearEverythingNow();
    void Command3_Click();
    void Label1_Click();
    void Label6_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The link look: red and underlined under the mouse, blue otherwise.
    static void SetLinkHot(QLabel* label, bool hot);

    std::array<QCheckBox*, 7> m_boxes{};
    std::array<int32_t, 7> m_values{};
    QLabel* Label1;
    QLabel* Label6;
    QPushButton* Command2;
    QPushButton* Command3;
    QPushButton* cmdSave;
    QPushButton* Command1;
};
