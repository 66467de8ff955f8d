// Page 10 "搜索栏": the engines of the search box. Adding and deleting an
// engine write search/searchs.ini at once; moves and address changes are
// written by the save. The program-wide list is edited in place, and the
// engine menu follows every change at once.
#pragma once
#include "options/OptionPage.h"

#include <memory>

struct SaveResult;

class QLineEdit;
class QListWidget;
class QPushButton;
class cListMove;
class clsTooptip;

class frmOption_SearchBar : public OptionPage {
    Q_OBJECT
public:
    frmOption_SearchBar();
    ~frmOption_SearchBar() override;

    void Form_Load();
    void Command2_Click();
    void cmdSave_Click();

    // The current engine, 1-based; 0 when none.
    int CurrentEngine() const { return m_current; }

private:
    void FillList();
    void ListClick(int row);
    // The engine menu shows the list as it is now.
    static void EnginesChanged();
    // True when the write was whole; otherwise the user is told
    // "设置没有保存：" with the reason and the log gets a line.
    bool ReportSave(const QString& label, const SaveResult& result);

    QListWidget* lstSearchUrl;
    QLineEdit* txtSearchTitle;
    QLineEdit* txtSearchUrl;
    QPushButton* cmdSearchMoveUp;
    QPushButton* cmdSearchMoveDown;
    QPushButton* cmdSearchAdd;
    QPushButton* cmdSearchRemove;
    QPushButton* Command2;
    QPushButton* cmdSave;
    QPushButton* Command1;
    cListMove* mAddBarControls = nullptr;
    std::unique_ptr<clsTooptip> m_titleTip;
    std::unique_ptr<clsTooptip> m_urlTip;
    int m_current = 0;
    // The address the boxes showed for that engine: the save checks the
    // address box only when the user changed it.
    QString m_shownUrl;
    // The last engine is one "添加" appended and "保存添加" has not stored.
    bool m_pendingAdd = false;
};
