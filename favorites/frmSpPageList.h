// The page manager (页面管理): four tabs of check-box lists - the pages open
// at the end of the last run, the pages closed in the last run, the pages
// closed in this run and the windows refused in this run. Checked rows open
// as new pages (打开), one row by a double-click. After a run that did not
// end cleanly it stands alone and makes the main window itself once the
// user has chosen; a hidden instance reopens the last run's pages at start
// (OpenLastPage).
#pragma once
#include "mainstate/MainWindowStart.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>

class CmnListView;
class CmnTabCtrl;
class QPushButton;

class frmSpPageList : public QWidget {
    Q_OBJECT
public:
    // owner: the main window, or none (the start after an abnormal end).
    explicit frmSpPageList(QWidget* owner = nullptr);
    ~frmSpPageList() override;

    // Loading: the tabs, the four lists filled, tab 0 shown with every row
    // checked. Runs once, before the first showing.
    void Form_Load();
    // Opens the last run's pages (all rows of tab 0) in the main window, or
    // the home page when there are none. The window is never shown.
    void OpenLastPage();

    // The controls' events and the buttons.
    void m_cTab_Changed(int vPos);
    void cmdSelectAll_Click();
    void cmdSelectInvert_Click();
    void cmdOpenLink_Click();
    void cmdClose_Click();
    void List_DBClick(int tab, int iItem, int iSubItem);
    void mCloasePages_eChange();
    void mFiltratePages_eAdd(const QString& nParentUrl, const QString& nUrl, int nPopType);

    CmnTabCtrl* TabCtrl() const { return m_cTab; }
    CmnListView* List(int tab) const;
    CmnListView* CurrentList() const { return m_current; }
    bool FirstTabInverted() const { return m_tab0Inverted; }
    // The address row iItem of the tab opens ("" when none).
    QString RowAddress(int tab, int iItem) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Arrange();
    CmnListView* CreateList(int tab, const QStringList& captions, const QList<int>& widths);
    void FillClosedNow();
    void FillBlockedNow();
    void FillStored(int tab, const QString& stream);
    // Makes sure the main window exists (the user has chosen); pagesFollow:
    // rows are opened right after.
    // True when this call made the main window (it then opened `chosen`).
    bool EnsureMain(bool pagesFollow, const QStringList& chosen = {});
    void OpenAddress(const QString& url);

    bool m_loaded = false;
    CmnTabCtrl* m_cTab = nullptr;
    std::array<QWidget*, 4> m_pctTabs{};
    std::array<CmnListView*, 4> m_lists{};
    CmnListView* m_current = nullptr;
    QWidget* pctButtons = nullptr;
    // Addresses of the rows of tabs 0 and 1 (row r at position r + 1).
    QStringList m_openedUrls{QString()};
    QStringList m_closedUrls{QString()};
    bool m_tab0Inverted = false;
};

// Shows the one page manager that the start and the main window's commands
// show: raised when it is open, else made, loaded and shown; owner: the
// main window, or none.
void ShowDefaultPageManager(QWidget* owner);
// That window while it is open (tests), else null.
frmSpPageList* DefaultPageManager();

// Makes sure the main window exists: when there is none (the page manager
// after an abnormal end), creates it with the State setting of WindowState
// - maximised for 2, else normal - as the page manager's main window; the
// lists kept for the user's choice are let go. Does nothing once the
// browser is closing.
// pagesFollow: the user chose pages; chosen: their addresses in the order
// chosen, which the main window opens as its start pages (no other page,
// the command line's included) when this call makes it.
void EnsureMainWindow(bool pagesFollow, const QStringList& chosen = {});

// What makes and shows the main window for EnsureMainWindow, maximised when
// state is 2; the start procedure sets it before the page manager can show.
using MainWindowMaker = std::function<void(int state, MainWindowStart start, const QStringList& chosen)>;
void SetMainWindowMaker(MainWindowMaker maker);
