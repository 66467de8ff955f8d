// Page 12 "标签栏": how pages open, which tab comes forward when the
// current page closes, and the engine of the address box's searches. The
// switches and the close choice take effect at once; the engine choice is
// held by the page until its save.
#pragma once
#include "options/OptionPage.h"

#include <cstdint>

class QCheckBox;
class QComboBox;
class QPushButton;
class frmBrowser;

class frmOption_Tab : public OptionPage {
    Q_OBJECT
public:
    frmOption_Tab();

    void Form_Load();
    void cmdSave_Click();
    void Command1_Click();

private:
    // The current page's window; null with no page open.
    static frmBrowser* CurrentPage();
    // Tab CloseIndex as the settings hold it.
    static profile::ProfileEdit CloseIndexKey();

    QCheckBox* Chk_new;
    QCheckBox* Chk_newwin;
    QCheckBox* Chk_back;
    QComboBox* Combo2;
    QComboBox* Combo_close;
    QPushButton* cmdSave;
    QPushButton* Command1;
    int32_t DefaultSearchEngine = 0;
};
