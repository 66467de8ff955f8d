// The main window: one frame around a multi-document area whose children are
// the page windows, with the address box, the search box and the tab strip
// above them. It keeps the page table (mainGlobals().gPages), opens and
// closes pages, turns typed text into addresses, opens the start pages,
// and saves what the next start needs when it closes.
#pragma once
#include "mainwindow/IMainForm.h"
#include "mainwindow/mAddressBox.h"
#include "mainwindow/mPageLists.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <functional>

class QComboBox;
class QMdiArea;
class QMdiSubWindow;
class cButtonBar;
class frmBrowser;
class frmUnload;

class MDIFrmMain : public QMainWindow, public IMainForm {
    Q_OBJECT
public:
    // Creation (the window's initialisation): the page table is empty, the
    // proxy list and the main settings are read.
    explicit MDIFrmMain(QWidget* parent = nullptr);
    ~MDIFrmMain() override;

    // The load: builds the window and opens the start pages. commandLine is
    // the program's command line (the address to open, maybe quoted).
    void MDIForm_Load(const QString& commandLine);
    // Before the load: open the last run's pages whatever IsLoadLastPage says
    // (the start after a run that did not end cleanly).
    void setRestoreLastRun(bool on) { m_restoreLastRun = on; }

    // ---- IMainForm ----
    int NewWebbrowser(const QString& newUrl, frmBrowser** nForm, bool& nNewWinodwInBack, bool nEnableNewInBack,
                      int nTabIndex, bool noNavigate) override;
    void UnloadBrowser(int index) override;
    void CheckTab(int tabPosition) override;
    void ActiveMe() override;
    QWidget* hMDIClient() override;
    QComboBox* cmbAdd() override { return m_cmbAdd; }
    QComboBox* cmbSearch() override { return m_cmbSearch; }
    void LocationURLText(const QString& text) override;
    void ChangeCaption(QString& nTitle) override;
    void ChangeStatusText(const QString& nText, int index) override;
    void DrawURLIco() override;
    QWidget* Pct_progress() override { return m_Pct_progress; }
    QPixmap GetTrueIco(const QString& path) override;
    IToolbarButtons* m_cTbrMain() override { return nullptr; }
    IToolbarButtons* m_cTbrSmall() override { return nullptr; }
    void SetTbrBtnState_AutoPvntPop(int nValue) override;
    void UpdateButtonColor() override {}
    void PopPageRuleMenu(int x, int y) override;

    // ---- Page table and new pages ----
    void SwitchTabs(int index, int oldIndex);
    int GetNextPage(int ltype);
    void RefreshPageButtons();

    // ---- Closing pages ----
    void unloadBrowsers(int a, int b);
    void CloseSelectedTabs(bool p);
    void ClosePage(int index);
    void CloseAllTabs();
    void NextLastTab(bool movenext);
    void ArrangeTabStrip();

    // ---- Address box ----
    void OpenAddressUrl(bool& newtab, bool AddList, QString& url);
    void OpenAddressByMode(int mode);
    void GoAddress(int command);
    void OpenClipboardUrl();
    QString SearchWithDefaultEngine(const QString& text);
    void cmbAdd_KeyDown(int KeyCode, int Shift);

    // ---- Typed-address list ----
    void RefreshAddbarUrl();
    void AddTypedUrl(QString& address);

    // ---- Page groups and saved lists ----
    void SavePageGroupTmp();
    void OpenPageGroupTmp();
    void SaveClosedPages();
    void SaveOpenedPages();

    // ---- Shut-down ----
    void SubQueryUnload();

    // The DDE execute of a second start: opens its address in a new page.
    void MDIForm_LinkExecute(const QString& CmdStr);

    // ---- Start-up and hand-over ----
    // The page windows from the current one down through the window order
    // (top to bottom); none when no page is open. For the window commands
    // of the small tool bar.
    QList<QMdiSubWindow*> ListPageWindows() const;
    // The address of a page: the one it shows, or the one it is loading when
    // none has arrived yet (a page just opened); empty when there is none.
    static QString PageAddress(const frmBrowser& page);
    // Runs what an event asked for; a failure ends it and is logged with the
    // label, and nothing escapes into the event loop.
    static void RunUserAction(const QString& label, const std::function<void()>& action);

    cButtonBar* TabBar() const { return m_TabBar; }
    QMdiArea* mdiArea() const { return m_mdi; }
    int TabButtonWidth() const { return m_TabButtonWidth; }
    // The slot whose tab stands at a position, 0 when none.
    int SlotAtPosition(int position) const;
    // The tab position of a slot, 0 when none.
    int PositionOfSlot(int slot) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildWidgets();
    void OpenStartPages(const QString& commandLine);
    void ClearPrivacyOnExit();
    void LoadTypedUrls();
    void CompleteTypedUrl();
    void cmbAdd_DropDown();
    bool cmbAdd_KeyPress(QChar typed);
    // Records a closed page in the recently closed list.
    void RememberClosedPage(const QString& title, const QString& url);
    void logUnload(const QString& label, const QString& what);
    void onSubWindowActivated(QMdiSubWindow* window);
    void activateRecentPage();
    frmBrowser* pageForm(int slot) const;
    QList<EngineRef> engines() const;

    QWidget* m_pctReBar = nullptr;
    QComboBox* m_cmbAdd = nullptr;
    QComboBox* m_cmbSearch = nullptr;
    QWidget* m_pctTabs = nullptr;
    cButtonBar* m_TabBar = nullptr;
    QMdiArea* m_mdi = nullptr;
    QWidget* m_Pct_progress = nullptr;
    int m_TabButtonWidth = 160;
    int m_TabButtonHeight = 22;
    int m_fraHoldOptWidth = 0; // twips: gTabWidth x gPageCount
    // 0: the list holds full addresses (or the completion form); 1: it was
    // just reloaded for a drop-down.
    int m_listState = 0;
    bool m_shutDown = false;
    bool m_restoreLastRun = false;
    QString m_fullScreenCaption;
    QList<QPointer<QMdiSubWindow>> m_activationHistory;
    QPointer<frmUnload> m_unload;
    QTimer m_Tmr_saveclose;
    // The recently closed pages (oldest first) until the favourites' list of
    // closed pages takes them over.
    QList<SavedPage> m_closedPages;
};
