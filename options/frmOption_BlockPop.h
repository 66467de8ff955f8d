// Page 1 "过滤设置": the pop-up filter level, the blocking of page dialogs
// and the URL filter. The three switches take effect at once; the pattern
// list is edited in the page's list box and becomes the program's filter
// list with "确认修改".
#pragma once
#include "options/OptionPage.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

class frmOption_BlockPop : public OptionPage {
    Q_OBJECT
public:
    frmOption_BlockPop();

    void Form_Load();
    void cmdAddFliter_Click();
    void cmdEditFilter_Click();
    void cmdDelFliter_Click();
    void cmdFilterOK_Click();
    void cmdSave_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QComboBox* cobPvnPop;
    QCheckBox* chkBlockWebDialog;
    QCheckBox* chkFliterEnable;
    QLineEdit* txtAddFliter;
    QListWidget* lstFliterList;
    QPushButton* cmdAddFliter;
    QPushButton* cmdEditFilter;
    QPushButton* cmdDelFliter;
    QPushButton* cmdFilterOK;
    QPushButton* cmdSave;
    QPushButton* Command1;
};
