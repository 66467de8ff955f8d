// The main window: one frame around a multi-document area whose children are
// the page windows, with the address box, the search box and the tab strip
// above them. It keeps the page table (mainGlobals().gPages), opens and
// closes pages, turns typed text into addresses, opens the start pages,
// and saves what the next start needs when it closes.
#pragma once
#include "favorites/mPageLists.h"
#include "favorites/mSidePanel.h"
#include "mainstate/IMainForm.h"
#include "mainstate/MainWindowStart.h"
#include "mainwindow/mAddressBox.h"
#include "mainwindow/mMainTimers.h"
#include "mainwindow/mMenuBar.h"
#include "platform/menu.h"
#include "platform/profile.h"
#include "uikit/cButton.h"
#include "uikit/cPopMenu.h"
#include "uikit/mMenuMsgHook.h"

#include <QElapsedTimer>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <future>
#include <memory>
#include <optional>

class CmnRebar;
class cINIFile;
class CmnStatusBar;
class QComboBox;
class QKeyEvent;
class QHBoxLayout;
class QMdiArea;
class QVBoxLayout;
class QMdiSubWindow;
class QLabel;
class QMimeData;
class cButton;
class cButtonBar;
class cTheme;
class cTray;
class clsTooptip;
class cODToolbar;
class CmnToolbar;
class cAutoComplete;
class CmnTreeView;
struct CmnNotify;
class frmBrowser;
class frmUnload;
class cMoreFavorites;
class frmFloatFavorite;
class frmSlide;
class cTvwFavorite;
namespace webctl {
enum class ProxyAccess;
}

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
    // Before the load: how the window starts (made by the page manager, it
    // never reopens the last run's pages itself and does not show the page
    // manager again).
    // How this window starts; a window made by the page manager opens the
    // pages chosen there (in this order) as its start pages.
    void setStart(MainWindowStart start, const QStringList& chosen = {})
    {
        m_start = start;
        m_chosenPages = chosen;
    }
    // One tick of the save timer: the open and the recently closed pages.
    void SavePageListsTick();

    // ---- IMainForm ----
    QWidget* hWnd() override { return this; }
    int NewWebbrowser(const QString& newUrl, frmBrowser** nForm, bool& nNewWinodwInBack, bool nEnableNewInBack,
                      int nTabIndex, bool noNavigate) override;
    void UnloadBrowser(int index) override;
    void CheckTab(int tabPosition) override;
    // Starts the focus timer (tmrActiveForm), whose one tick gives the
    // keyboard focus back by gFocusState.
    void ActiveMe() override;
    // Tab or Shift+Tab alone. The address and search boxes do nothing with
    // it: the window's keyboard handler (through the message hook) moves the
    // focus between the boxes and the page, once.
    static bool isFocusTabKey(const QKeyEvent& k);
    // An editable box whose list entries act when chosen: only a choice from
    // the list (or the arrow keys) chooses. The toolkit would also "choose"
    // the entry equal to the typed text when the box loses the focus.
    static void ChooseFromListOnly(QComboBox* box);
    QWidget* hMDIClient() override;
    QComboBox* cmbAdd() override { return m_cmbAdd; }
    QComboBox* cmbSearch() override { return m_cmbSearch; }
    void LocationURLText(const QString& text) override;
    void ChangeCaption(QString& nTitle) override;
    void ChangeStatusText(const QString& nText, int index) override;
    void DrawURLIco() override;
    QWidget* Pct_progress() override { return m_Pct_progress; }
    QPixmap GetTrueIco(const QString& path) override;
    IToolbarButtons* m_cTbrMain() override { return m_tbrMainButtons.get(); }
    IToolbarButtons* m_cTbrSmall() override { return m_tbrSmallButtons.get(); }
    void SetTbrBtnState_AutoPvntPop(int nValue) override;
    void UpdateButtonColor() override;

    // ---- Timers ----
    // Tick handlers of the update timer (once, 4 s after the load), the save
    // timer (every 8 s) and the focus timer (200 ms after an activation).
    void TimerUpdate_Timer();
    // At the start: reads the date of the last update check, decides this
    // run's check (which the update timer carries out) and gives the
    // changes to the settings it makes (today's date on a first run, the
    // updater's mark when it is due), for the start's one save.
    QList<profile::ProfileEdit> DecideStartUpdateCheck(cINIFile& ini);
    // The start's one save of the settings (the crash marker and the update
    // check's changes, decided by the load) is written on a thread of its
    // own once the window has shown, so that a large settings file does not
    // hold up the first page. FinishStartSave has it in the file when it
    // returns (written now when it was not yet issued) and logs its result;
    // the update check and the exit call it before what relies on it.
    void FinishStartSave();
    void Tmr_saveclose_Timer();
    void tmrActiveForm_Timer();
    QTimer& TimerUpdate() { return m_TimerUpdate; }
    QTimer& Tmr_saveclose() { return m_Tmr_saveclose; }
    QTimer& tmrActiveForm() { return m_tmrActiveForm; }

    // ---- Site icon in the address box ----
    // Clicking the icon of an https page shows the page's certificate report.
    void PicUrl_Click();
    QLabel* PicUrl() const { return m_PicUrl; }

    // ---- Proxy switching ----
    // After the options changed the proxy list: the menu again, the setting
    // in force, the list saved.
    SaveResult ApplyProxyChange() override;
    void RebuildProxyMenu();
    void RefreshProxyState();
    void UpdateProxyMenu();
    void SetProxyFromMenu();
    void ToggleNoProxy();
    void UseSystemProxy();

    // ---- Page table and new pages ----
    void SwitchTabs(int index, int oldIndex);
    int GetNextPage(int ltype);
    void RefreshPageButtons();

    // ---- Closing pages ----
    void unloadBrowsers(int a, int b);
    void CloseSelectedTabs(bool p);
    void ClosePage(int index) override;
    void CloseAllTabs() override;
    void NextLastTab(bool movenext) override;
    void ArrangeTabStrip();

    // ---- Address box ----
    void OpenAddressUrl(bool& newtab, bool AddList, QString& url) override;
    void OpenAddressByMode(int mode);
    void GoAddress(int command);
    void OpenClipboardUrl();
    QString SearchWithDefaultEngine(const QString& text);
    void cmbAdd_KeyDown(int KeyCode, int Shift);
    void cmbAdd_GotFocus();
    void cmbAdd_OLEDragDrop(const QMimeData* Data);

    // ---- Typed-address list ----
    void RefreshAddbarUrl() override;
    void AddTypedUrl(QString& address);

    // ---- Page groups and saved lists ----
    void SavePageGroupTmp();
    void OpenPageGroupTmp();
    SaveResult SaveClosedPages();
    SaveResult SaveOpenedPages();

    // ---- Shut-down ----
    void SubQueryUnload();
    // A session manager's checkpoint: the saves of the exit (the collection
    // board, the side panel, the bands, the settings, the closed and open
    // pages, the typed addresses, the window's state, the bar switches)
    // while the browser goes on. Nothing is closed or cleared, and the crash
    // marker stays "running".
    void SaveSessionCheckpoint();
    // With downloads under way: asks whether to close anyway (they are then
    // cancelled). True when the close may go on.
    bool ConfirmCloseWithDownloads();

    // The DDE execute of a second start: opens its address in a new page.
    // One that arrives while the window is still loading waits until the
    // load is done, and opens then, in the order they came.
    void MDIForm_LinkExecute(const QString& CmdStr);
    // Whether MDIForm_Load has finished.
    bool IsLoaded() const { return m_loaded; }


    // ---- Commands ----
    // Every command of the window (menus, pop-up menus under toolbar arrows,
    // site menus, accelerator keys): routed by the menu it came from, else
    // by id to the main-menu command table.
    void SubCls_WM_COMMAND(quintptr wParam) override;
    // Runs the main-menu command with that id; unknown ids do nothing.
    void DoMainMenuCommand(int id, HMENU menu);
    // Prepares the main menu's pop-up at position 0..6 before it opens.
    void InitMainMenuPopup(int position);
    // The page list of the Window menu, in tab order, the current page checked.
    void FillWindowMenu();
    // Handlers of the program-wide pop-up menus, each taking the command id.
    void ToggleDownloadControl(int id);
    void ToggleBarMenuItem(int id);
    void ShowSidebarItem(int id);
    void DoTextSizeCommand(int id);
    void DoRecentVisitCommand(int id);
    void OpenMoreFavorite(int id);
    void DoRecentClosedCommand(int id);
    void OpenRecentClosedItem(int id);
    void DoWindowMenuCommand(int id);
    void OpenToolSiteItem(int id);
    void OpenMailSiteItem(int id);
    void OpenShopSiteItem(int id);
    void OpenCoolSiteItem(int id);
    void DoProxyMenuCommand(int id);
    void ClearMoreFavorite();
    // Writes [Toolbars] pDefault.
    void SaveStyle(int style);
    // View > Toolbars > 标签置底: the tab strip below or above the pages.
    void ToggleTabsAtBottom();
    // Page and window commands.
    void NewBlankPage();
    void OpenLocalFile();
    // slot 0: the current page.
    void AddPageToFavorites(int slot);
    void ImportFavorites();
    void ExportFavorites();
    void OrganizeFavorites();
    void StartAnotherInstance();
    // Opens the address (about:blank when empty) in the desktop's default
    // web browser; throws AppError when it is refused or nothing opened it.
    void NewIE(const QString& url);
    // 0 cascade, 1 tile horizontally, 2 tile vertically, 3 arrange icons.
    void ArrangePageWindows(int n);
    void ShowAbout();
    void ShowErrorLog();
    // Command 44: the options dialog, modeless and owned by this window.
    void ShowOptions();
    // Button 112 of the main toolbar, which opens the options dialog.
    void EnableOptionButton(bool nEnabled) override;
    void ShowCollectBoard();
    void CollectBoardAddTab(const QString& text) override;
    void ShowPageManager();
    // The close-similar dialog for the page in that slot (modal).
    void ShowCloseLike(int slot);
    void ShowInternetOptions();
    // ---- Favourites (the work is the favourites' own, favorites/) ----
    // A command of a favourites menu (mark 2 or 3): a link (10001 up), 43,
    // 9998 and 9999; hSubMenu is the menu that held the item.
    void SubCls_Favrite_COMMAND(int id, HMENU menu);
    // Reads the favourites again (the root level) into the Favourites menu
    // and the tree; level 1 also resolves the favourites folder anew.
    void RefreshFavorite(int level) override;
    // Opens a favourite: a new page with newWindow or without a page, else a
    // new page after the current one, or the current blank page.
    void favConet(const QString& newUrl, bool newWindow);
    // The frequently visited favourites ("最近访问").
    void RefreshMoreFavMenu();
    void ClickFavorite(const QString& title, const QString& url) override;
    void LoadMoreFavorite();
    SaveResult SaveMoreFavorite();
    cMoreFavorites& MoreFavorites() { return *m_moreFav; }
    // The tree's folder item made visible (read, expanded up to the top).
    void ExpandNode(qintptr hItem, bool nExpanded);
    cTvwFavorite* TvwFavorite() const { return m_cTvwFavorite.get(); }
    // The right-click on item `position` of a filled favourites menu.
    void OnFavoriteMenuRButtonUp(int position, HMENU menu);
    // ---- Side panel (favorites/ has its window and its arithmetic) ----
    // The band shown: 84 the favourites tree, 201 and up a plug-in band, 0
    // the panel hidden (-84 after a start in the floating state).
    int ShowFavorite() const override { return mShowFavorite; }
    void setShowFavorite(int panel) override;
    QWidget* pctHoldFavorite() const override { return m_pctHoldFavorite; }
    QWidget* pctSideBar() const { return m_pctSideBar; }
    QWidget* fraMove() const { return m_fraMove; }
    frmFloatFavorite* FloatFavorite() const;
    // Stretches the panel toolbar's gap button for a panel content that
    // wide (pixels), docked or floating.
    void FitSidebarToolbar(int holderWidth, bool floating) override;
    // The docked panel's width in pixels, kept between one and three panel
    // toolbar widths.
    void SetSidebarWidth(int pixels);
    // Docks (false) or floats (true) the panel as its toolbar's toggle does.
    void DockOrFloatSidebar(bool floating);
    // The URL slider, shown modeless (made on first use).
    void ShowUrlSlider();
    frmSlide* UrlSlider() const;
    // Shows the quick-options menu at a screen point and acts on the choice.
    void PopPageRuleMenu(int x, int y) override;

private:
    void openSiteItem(int which, int id);
    void ToggleWorkOffline();
    void SendFindKeystroke();
    void InvokeShellDocObjCommand(frmBrowser* page, int command);
    void InvokeEncodingCommand(int id);
    // Fills the encoding pop-up with a copy of the current page's encoding
    // menu ("none" without a page).
    void FillEncodingMenu();
    void CreateSidePanel();
    void ShowSideBand(int band);
    void ArrangeSidebar();
    void FloatSidebar(bool nFloat);
    void SaveSidebarState();
    void LoadSidebarState();
    void moveSidebarContent(bool floating);
    // Hides the docked panel or the floating window; the page in front
    // stays in front, and gets the keyboard when the panel held it.
    void hidePanelWindow(QWidget* panel);
    int mShowFavorite = 0;
    QWidget* m_pctSideBar = nullptr;
    QWidget* m_fraMove = nullptr;
    QPointer<frmFloatFavorite> m_floatFavorite;
    QPointer<frmSlide> m_slide;
    int m_fraMoveDownX = -1;
    // [Sidebar] as read at start and as the run changed it.
    SidebarSettings m_sidebar;
    std::unique_ptr<cMoreFavorites> m_moreFav;
    std::unique_ptr<cTvwFavorite> m_cTvwFavorite;
    // The frequently visited list could not be read: it is not saved over.
    bool m_moreFavLoadFailed = false;

public:
    // ---- Page and window commands ----
    // Text size of the current page from the text-size menu index 0..4
    // (最大 first).
    void SetPageTextSize(int i);
    // Zoom step 0..7 (50% to 200%): zooms the current page, stores the
    // percentage for later pages and radio-checks the step in the zoom
    // pop-up; nothing while no page is open.
    void SetPageZoomItem(int i);
    // Only the radio mark of the zoom pop-up: the item at position i.
    void MarkPageZoomItem(int i);
    // Radio-checks item i (an id when byCommand, else a position) over the
    // whole menu; nothing for menu 0.
    void CheckRadioItem(HMENU menu, int i, bool byCommand);
    // "Enlarge" one step in, any other direction one step out, from the
    // stored zoom; at either end a message says so.
    void ZoomPage(const QString& direction);
    // Flips gFullScreen and applies it.
    void ToggleFullScreen();
    // Enters (true) or leaves full-screen mode: the bars, the status bar and
    // the caption go and come back; the window stays maximised after.
    void FullScreen(bool on);
    // [Visual] IsHideVi as stored now (1 when missing).
    static int ReadIsHideVi();
    // Shows or hides the hide-to-tray strip as IsHideVi and full-screen
    // mode want it now.
    void ApplyTitleButtonVisibility() override;
    QWidget* fraTitleButton() const { return m_fraTitleButton; }
    // True once the strip found a place on the title bar.
    bool titleButtonPlaced() const { return m_titleButtonPlaced; }
    // Asks for a picture file and saves a picture of the whole current page
    // (only what it shows with `view`).
    void SavePageAsPicture(bool view);

private:
    void NoShowObject(frmBrowser* page);
    void NoShowFloat(frmBrowser* page);
    void ClearMouseLimit(frmBrowser* page);
    bool m_fullScreenOn = false;

public:
    // ---- Tabs ----
    // The tab area: the tab strip in its frame, the new-tab and the close
    // button, the base line; the handlers of every mouse action on them and
    // the tab menu's commands.
    void InitTabBar();
    void CreateTabStripButtons();
    void ApplyTabButtonSize() override;
    void DoTabMenuCommand(int id, int slot);
    // The tab skin switch; sets the tab height. 1 when the skin is on.
    long LoadTabSkin();
    // The skin pictures again, from the folder of the tabs' place (after
    // the tabs moved above or below the pages), and every tab redrawn.
    void ReloadTabSkin();
    // The tab area below the pages (the bottom rebar's band) or back in the
    // main rebar's band 103; both answer 0.
    int PutTabsAtBottom();
    int PutTabsOnTop();
    // Makes the window the child of the band with that id (none: takes the
    // band's child away); answers 0.
    int SetBandChild(CmnRebar* rebar, int id, QWidget* child);
    // The only band of the bottom rebar.
    static constexpr int kBottomTabBandId = 101;
    int TabButtonHeight() const { return m_TabButtonHeight; }
    cButtonBar* TabAddBar() const { return m_TabAddBar; }
    cButtonBar* TabCloseBar() const { return m_TabCloseBar; }
    QWidget* pctTabs() const { return m_pctTabs; }
    QWidget* fraHoldOpt() const { return m_fraHoldOpt; }
    QLabel* ImageBase() const { return m_ImageBase; }
    // The tab menu (first pop-up of menu resource 400).
    cPopMenu& TabMenu();
    // The tab under the last press on the strip, for checks.
    cButton* PressedTab() const { return m_PressedTab.get(); }
    // ---- Start-up and hand-over ----
    // The page windows from the current one down through the window order
    // (top to bottom); none when no page is open. For the window commands
    // of the small tool bar.
    QList<QMdiSubWindow*> ListPageWindows() const;
    // Runs what an event asked for; a failure ends it and is logged with the
    // label, and nothing escapes into the event loop.

    cButtonBar* TabBar() const override { return m_TabBar; }
    QMdiArea* mdiArea() const { return m_mdi; }
    int TabButtonWidth() const { return m_TabButtonWidth; }
    // The slot whose tab stands at a position, 0 when none.
    int SlotAtPosition(int position) const;
    // The tab position of a slot, 0 when none.
    int PositionOfSlot(int slot) const;

    // ---- Bars ----
    // The menu bar, the search, address, main, side-panel and small
    // toolbars, the favourites tree, the main rebar that carries the bars in
    // bands and the bottom rebar for the tab area below the pages. Made once
    // at load (in this order), kept until the window closes.
    void IniImageLists();
    void CreateBars();
    void CreateFavoriteTree();
    void CreateRebar();
    // Fits band 104 to the small toolbar (also after the customising dialog).
    void ResizeTbr();
    // Right edge of the toolbar's last button, in pixels.
    int MeasureToolbar(CmnToolbar* toolbar) const;
    // Check marks of the View > Toolbars menu and the bands from the bar
    // switches; while gTabDownBar is set the tab band stays hidden (the tab
    // area then stands below the pages).
    void ApplyBarVisibility();
    // View > Toolbars: each flips its switch, its check mark and its band
    // (nothing in full-screen mode); the lock toggle also works then.
    void ToggleMainToolbar();
    void ToggleAddressBar();
    void ToggleSearchBar();
    void ToggleSmallToolbar();
    void ToggleTabBar();
    void ToggleLockToolbar();
    void ShowToolbarCustomizer();
    // Band layout across runs: written at shut-down, read by CreateRebar.
    qint32 SaveBandLayout();
    qint32 LoadBandLayout();
    // The View > Toolbars menu at the mouse position.
    void popMenuLockToolBar();
    // The menu of the menu bar's items that band 200 hides, at (x, y).
    void PopChevronMenu(int x, int y);
    // The chevron of the search band: the search buttons it cuts off.
    void PopSearchChevronMenu(int x, int y);
    // Where the tab area stands above the pages: band 103 of the main rebar,
    // whose child is pctTabs. Below the pages it is the only band of the
    // bottom rebar m_cTabs2 in the holder pctHoldTabBottom (made hidden, for
    // the frame to place under the pages).
    static constexpr int kTabBandId = 103;
    CmnRebar* Rebar() const { return m_rebar; }
    CmnRebar* m_cRebar() const override { return m_rebar; }
    // The side panel's band area, the parent of the plug-ins' side bands.
    QWidget* SideBandParentHwnd() const override { return m_pctSideBandHold; }
    CmnRebar* BottomRebar() const { return m_cTabs2; }
    QWidget* pctReBar() const { return m_pctReBar; }
    QWidget* pctHoldTabBottom() const { return m_pctHoldTabBottom; }
    CmnToolbar* TbrMainMenu() const { return mcTbrMainMenu; }
    CmnToolbar* TbrSearch() const { return mcTbrSearch; }
    CmnToolbar* TbrAddress() const { return m_cTbrAddress; }
    CmnToolbar* TbrMain() const { return m_tbrMain; }
    CmnToolbar* TbrSidebar() const { return m_cTbrSidebar; }
    CmnToolbar* TbrSmall() const { return m_tbrSmall; }
    CmnTreeView* TvwFav() const { return m_cTvwFav; }
    cTheme* Theme() const { return gTheme.get(); }
    // Events of the rebar and the toolbars.
    void m_cRebar_ChevronPushed(int id, int index, int cLeft, int cTop, int cRight, int cBottom);
    void m_cRebar_HeightChange(int cY);
    void m_cRebar_NotifyMessage(const CmnNotify& notify);
    void m_cTbrAddress_ButtonClick(int id);
    void m_cTbrAddress_DropDown(int id, int bLeft, int bTop, int bRight, int bBottom);
    void m_cTbrAddress_OnSize(int cX, int cY);
    void m_cTbrMain_ButtonClick(int id);
    void m_cTbrMain_DropDown(int id, int bLeft, int bTop, int bRight, int bBottom);
    void m_cTbrSidebar_ButtonClick(int id);
    void m_cTbrSmall_ButtonClick(int id);
    void m_cTbrSmall_DropDown(int id, int bLeft, int bTop, int bRight, int bBottom);
    // The search box fills its band (the search toolbar's size handling).
    void mcTbrSearch_OnSize(int cX, int cY);

    // ---- Search box ----
    // The search box, the search toolbar with the engine and group menus,
    // the keyword history in the box's list and the go menu's search
    // addresses.
    // Searches sKey (the box text when empty) with engine nIndex; an index
    // outside the engines or an engine without an address opens nothing.
    // The current engine index is written in every case.
    void OpenSearchPage(int& nIndex, const QString& sKey) override;
    // Runs every engine of group nIndex with the box text.
    void OpenMulSearch(int nIndex);
    // Buttons 1 and 2 show the current engine and group, enabled when there
    // are any.
    void SetSearchbarButtons();
    // Finds the box text in the current page (the next occurrence).
    void FindKeyWord();
    // The go menu's search-address items (ids 200 + n, from position 4 on).
    void LoadSearchurlMenu() override;
    void RemoveSearchurlMenu() override;
    // Opens search address index with the address box text.
    void OpenSearchUrl(int index);
    // Refills the box's list from the keyword history; empties the box.
    void LoadSearchWord();
    void cmbSearch_Change();
    void cmbSearch_Click(const QString& chosen);
    void cmbSearch_GotFocus();
    void cmbSearch_KeyDown(int KeyCode, int Shift);
    void cmbSearch_OLEDragDrop(const QMimeData* Data);
    void mcTbrSearch_ButtonClick(int id);
    void mcTbrSearch_DropDown(int id, int bLeft, int bTop, int bRight, int bBottom);
    void mcTbrSearch_OnToolTipText(int id, QString& text);
    void mcTbrSearch_RClick();
    // True when the next press of the highlight button switches it on.
    bool HighlightToggle() const { return m_highlightToggle; }
    // Whether the box text is a keyword the history does not hold yet.
    bool NewSearchWordFlag() const { return m_newSearchWord; }

private:
    void connectSearchBox();
    void connectSearchToolbar();
    void PopEngineMenu(bool byButton, int x, int y);
    void PopMulSearchMenu(bool byButton, int x, int y);
    // Drops an engine or group menu with the current entry checked; the
    // chosen id (0 when dismissed).
    int popSearchMenu(cPopMenu* menu, int current, bool byButton, int x, int y);
    void ResizeSearchTbr();
    void AddSearchWord(const QString& word);
    void ClearSearchWordList();
    bool m_highlightToggle = true;
    bool m_newSearchWord = false;

public:
signals:
    // The last proxy change is in force for the pages' next loads.
    void ProxyInForce();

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
    // The saves of the shut-down, in its order; exiting adds the steps that
    // end the run (the board closed, the hide strip hidden, the exit's
    // clearing, the class factory revoked), otherwise the bar switches are
    // saved with them.
    void SaveExitState(bool exiting);
    void LoadTypedUrls();
    void CompleteTypedUrl();
    void cmbAdd_DropDown();
    bool cmbAdd_KeyPress(QChar typed);
    // The user changed the box's text (typing, pasting, dropping, completion).
    void cmbAdd_TextEdited();
    void cmbAdd_Copied();
    void onSubWindowActivated(QMdiSubWindow* window);
    void activateRecentPage();
    frmBrowser* pageForm(int slot) const;
    QList<EngineRef> engines() const;

    QWidget* m_pctReBar = nullptr;
    QComboBox* m_cmbAdd = nullptr;
    QString m_cmbAddAddress; // the exact address of the page the box shows
    QComboBox* m_cmbSearch = nullptr;
    // ---- Tabs ----
    QWidget* m_pctTabs = nullptr;
    QWidget* m_fraHoldOpt = nullptr;
    cButtonBar* m_TabBar = nullptr;
    cButtonBar* m_TabAddBar = nullptr;
    cButtonBar* m_TabCloseBar = nullptr;
    QLabel* m_ImageBase = nullptr;
    cButtonRef m_PressedTab;
    int m_PressX = 0, m_PressY = 0;
    QElapsedTimer m_tabPressTime;
    QWidget* CreateTabArea(QWidget* parent);
    bool LoadTabSkinPictures(const QString& label);
    bool TabAreaEvent(QObject* watched, QEvent* event);
    void TabBar_MouseDown(int Button, int Shift, int X, int Y, cButton* tab);
    void TabBar_MouseMove(int Button, int Shift, int X, int Y, cButton* tab);
    void TabBar_MouseUp(int Button, int Shift, int X, int Y, cButton* tab);
    void TabBar_DblClick(int X, int Y);
    void TabBar_DragDrop(int X, int Y);
    void pctTabs_DblClick();
    void pctTabs_MouseUp(int Button);
    void pctTabs_Resize();
    void Pct_add_MouseDown(int Button);
    void Pct_close_MouseDown(int Button);
    void PlaceTabSideButtons(int addLeft, int closeLeft);
    void PlaceBaseLine(bool tabsAtBottom);
    void ConnectTabHolder();
    void pctHoldTabBottom_Resize();
    void m_cTabs2_HeightChange(int cY);
    bool m_tabHolderConnected = false;
    cButtonRef TabRef(const cButton* tab) const;
    QMdiArea* m_mdi = nullptr;
    QWidget* m_Pct_progress = nullptr;
    int m_TabButtonWidth = 160;
    int m_TabButtonHeight = 20;
    int m_fraHoldOptWidth = 0; // twips: gTabWidth x gPageCount
    // 0: the list holds full addresses (or the completion form); 1: it was
    // just reloaded for a drop-down.
    int m_listState = 0;
    bool m_shutDown = false;
    MainWindowStart m_start = MainWindowStart::Normal;
    bool m_loaded = false;
    QStringList m_handOversWaiting; // hand-overs that came during the load
    QStringList m_chosenPages;
    QString m_fullScreenCaption;
    QList<QPointer<QMdiSubWindow>> m_activationHistory;
    // The window state of the page window in front that closed, until the
    // next one comes forward (1 maximised, 0 not, -1 none closed): as in an
    // MDI client, the next one is maximised when it was.
    int m_closedFrontState = -1;
    QPointer<frmUnload> m_unload;
    // The balloon tips of the address box's and the search box's edits.
    std::unique_ptr<clsTooptip> m_addressTip;
    std::unique_ptr<clsTooptip> m_searchTip;
    QTimer m_Tmr_saveclose;
    QTimer m_TimerUpdate;
    QTimer m_tmrActiveForm;
    maintimers::SaveTickCounter m_saveTicks;
    maintimers::TimerSaveLog m_timerSaveLog;
    // Logs a save of the save timer as m_timerSaveLog decides.
    void LogTimerSave(const QString& label, const SaveResult& result);
    // The placement the save timer wrote last ("" before its first write).
    QString m_savedPlacement;
    // The update check this run decided at its start, and the stored date
    // it was decided from.
    maintimers::UpdateCheck m_updateCheck;
    QString m_updateCheckText;
    enum class StartSave { None, Decided, Issued, Done };
    StartSave m_startSaveState = StartSave::None;
    QList<profile::ProfileEdit> m_startEdits;
    std::future<SaveResult> m_startSave;
    void IssueStartSave();
    void SavePlacementWhenChanged();
    void InitTimers();
    // The site icon at the left of the address box.
    QLabel* m_PicUrl = nullptr;
    void CreatePicUrl();
    // Proxy switching: set once the setting was applied in this run; the
    // changes not yet in force for the engine.
    bool m_proxyApplied = false;
    int m_proxyChangesPending = 0;
    void applyProxy(webctl::ProxyAccess access, const QString& host, quint16 port, const QString& bypass);

    // ---- Bars ----
    void CreateTheme();
    void CreateMainToolbar();
    void CreateSidebarToolbar();
    void CreateSmallToolbar();
    void connectBarEvents();
    // Flips a bar switch and its View > Toolbars check mark; false (and
    // nothing changed) in full-screen mode.
    bool flipBarSwitch(int16_t& setting, int menuItem);
    // Flips the switch and shows or hides its band.
    void toggleBand(int16_t& setting, int menuItem, int bandId);
    // Both page-window menus of the small toolbar's drop-down 104.
    void arrangeAllPages(bool maximise);
    std::shared_ptr<cTheme> gTheme;
    std::shared_ptr<cODToolbar> OD_MainTbr;
    std::shared_ptr<cODToolbar> OD_WinTbr;
    std::shared_ptr<cODToolbar> OD_SearchTbr;
    CmnToolbar* mcTbrMainMenu = nullptr;
    CmnToolbar* mcTbrSearch = nullptr;
    CmnToolbar* m_cTbrAddress = nullptr;
    CmnToolbar* m_tbrMain = nullptr;
    CmnToolbar* m_cTbrSidebar = nullptr;
    CmnToolbar* m_tbrSmall = nullptr;
    CmnTreeView* m_cTvwFav = nullptr;
    CmnRebar* m_rebar = nullptr;
    CmnRebar* m_cTabs2 = nullptr;
    std::unique_ptr<IToolbarButtons> m_tbrMainButtons;
    std::unique_ptr<IToolbarButtons> m_tbrSmallButtons;
    // Holders of the side panel's toolbar and tree, and of the bottom rebar.
    QWidget* m_pctHoldFavorite = nullptr;
    QWidget* m_pctSideBandHold = nullptr;
    QWidget* m_pctHoldTabBottom = nullptr;
    // ---- Status bar and panel layout ----
public:
    // Builds the status bar in its holder at the bottom of the frame, with
    // a text pane and a right pane for the progress box (once, from the
    // load; later calls do nothing).
    void CreateStatusBar();
    // Sets the two panes; nothing before the status bar exists.
    void ArrangeStatusBar();
    // Every move and size of the main window: keeps the caption button on
    // the title bar (nothing in full-screen mode or without one).
    void SubCls_MoveSize();
    // View > Toolbars > 状态栏: flips gShowStatusbar (nothing in full-screen
    // mode) and applies it.
    void ToggleStatusBar();
    // The status bar's part of the bar switches: the check mark of item 19
    // and the holder's visibility follow gShowStatusbar.
    void ApplyStatusBarVisibility();
    // Places the progress box in the status bar's right pane.
    void PlaceProgressBox();
    // A bar that stands between the pages and the status bar (the tab bar
    // put below the pages, a bottom rebar); bars are stacked downwards in
    // the order they are added.
    void AddBottomBar(QWidget* bar);
    // The side panel (pctSideBar, with its splitter) docked at the left of
    // the pages, above the bottom bars and the status bar. Taking it out of
    // the frame (a new parent, or its deletion) undocks it.
    void DockSidePanel(QWidget* pctSideBar);
    // The caption button's top-level frame and the button in it, given by
    // their maker; SubCls_MoveSize keeps them on the title bar.
    void SetTitleButton(QWidget* fraTitleButton, QWidget* cmdTray);
    // Makes the caption button's frame with the hide-to-tray button "隐藏"
    // (once, from the load).
    void CreateTitleButton();
    // Event handlers of the holders.
    void pctHoldStatus_Resize();
    void pctReBar_Resize();
    CmnStatusBar* StatusBar() const { return m_cStatusBar; }
    QWidget* pctHoldStatus() const { return m_pctHoldStatus; }

private:
    // The frame around the pages, made on first use: the side panel's place
    // and the pages in a row, then the bottom bars, then the status bar.
    QWidget* frameClient();
    // The rebar that bar creation puts into pctReBar, null while none.
    CmnRebar* holderRebar() const;
    QWidget* m_pctFrame = nullptr;
    QHBoxLayout* m_pagesRow = nullptr;
    QVBoxLayout* m_bottomBars = nullptr;
    QWidget* m_pctHoldStatus = nullptr;
    CmnStatusBar* m_cStatusBar = nullptr;
    QPointer<QWidget> m_fraTitleButton;
    // Shows the title button when `wanted` (full-screen mode and IsHideVi
    // allow it) and the window has it on its title bar on the screen.
    void ShowTitleButton(bool wanted);
    // Set once SubCls_MoveSize found the frame a place on the title bar.
    bool m_titleButtonPlaced = false;
    QPointer<QWidget> m_cmdTray;

public:
    // ---- Menu bar ----
    // The menu bar (mcTbrMainMenu) drops the main menu's pop-ups and
    // switches between them; pop-ups are prepared as they open; the help of
    // a highlighted item goes to the status bar; keyboard shortcuts for tabs
    // and focus. IniMenuBar binds the bar once it exists.
    void IniMenuBar();
    void mcTbrMainMenu_DropDown(int id, int bLeft, int bTop, int bRight, int bBottom);
    // Shows the menu of bar button id at (x, y) on the screen; returns when
    // it has closed (and has asked for the next menu when one was chosen).
    void PopMainMenu(int id, int x, int y);
    // Called by the menu message hook while a menu of the bar is open.
    void DropMenu_MouseMove(int x, int y);
    void DropMenu_ShowNextMenu(bool nNext);
    // Open the menu of bar button id as a click on it would.
    void DropNextMainMenu(int id);
    void DropMainMenuById(int id);
    void GetMainSubMenus();
    void CreatePopMenus();
    // Called for every pop-up about to open and every highlighted item
    // (lParam: its menu; 0 when the menus close).
    void SubCls_INITMENUPOPUP(HMENU menu) override;
    void SubCls_MENUSELECT(quintptr wParam, qintptr lParam) override;
    void CheckDownloadControlItems();
    // Keys that reach the window while no dialog is in front; a result
    // other than 0 uses the key up.
    int DropMenu_KeyDown(int KeyCode, qint64 lParam) override;
    int DropMenu_KeyUp(int KeyCode, qint64 lParam) override;
    int HandleShortcutKey(int KeyCode, qint64 lParam);
    bool CycleInputFocus(bool forward);
    bool FocusCurrentPage();
    void ReleasePageFocus();
    // Removes entry index (1..count) of the recently visited list.
    void DelMoreFavorite(int index);
    bool MenuBarOpen() const { return mMenuOpen; }
    int DroppedMenuId() const { return mDroppedMenuId; }
    cPopMenu* TrayMenu() const { return mTrayMenu.get(); }
    cPopMenu* TurnToMenu() const { return mTurnToMenu.get(); }
    // The main menu's Favourites pop-up and its recently visited and
    // recently closed pop-ups.
    HMENU hMnuFavorite = 0;
    HMENU hMnuMoreFav = 0;
    HMENU hMnuReopen = 0;

private:
    class MenuHookTarget;
    class MenuBarKeyFilter;
    void postMenuBarClick(int id);
    void applyMenuKeys(const MenuBarKeyboard::Step& step);
    bool pointOnDroppedButton(QPoint global) const;
    int FavoriteLinkCount() const;
    QString FavoriteLinkUrl(int index) const;
    HMENU mhMainMenu = 0;
    int mDroppedMenuId = -1;
    int mNextMenuId = -1;
    bool mMenuOpen = false;
    HMENU mDroppedMenu = 0;
    HMENU mLastPopupMenu = 0;
    bool mSelIsSubmenu = false;
    std::unique_ptr<cPopMenu> mTabMenu;
    std::unique_ptr<cPopMenu> mTrayMenu;
    std::unique_ptr<cPopMenu> mTurnToMenu;
    std::unique_ptr<cAutoComplete> m_autoComplete;
    std::unique_ptr<IMenuHookTarget> m_menuHookTarget;
    QObject* m_menuKeyFilter = nullptr;
    MenuBarKeyboard m_menuKeys;
    // The next menu opens from the keyboard (its first item highlighted,
    // Esc returns to the bar's keyboard mode).
    bool m_openByKeyboard = false;
    bool m_nextByKeyboard = false;
    // The press that closed the open menu on its own button (its time
    // stamp), kept from reaching the bar again.
    quint64 m_closingClickStamp = 0;

    // ---- Tray and hot key ----
public:
    // Shows the window again (true: restored, the hot key let go) or hides
    // it in the tray (false: minimised and hidden, a balloon on the tray
    // icon, the hot key Ctrl+F12 held). Without a tray icon in a tray and
    // without the hot key it is only minimised, never lost.
    void ShowMe(bool show) override;
    // The hide button of the title-button frame.
    void cmdTray_Click();
    // The tray icon's clicks: left shows or hides, right the tray menu.
    void mcTray_MouseClick(int Button, bool DBClick);
    // The tray icon, made at start when IsIconVi is 1 and removed (with the
    // hot key) at shut-down.
    void CreateTrayIcon();
    void RemoveTrayIcon();
    cTray* Tray() const { return mcTray.get(); }
    bool HotKeyRegistered() const { return m_hotKeyRegistered; }
    // Hidden in the tray now (not only minimised).
    bool HiddenInTray() const { return m_hiddenInTray && !isVisible(); }

private:
    // The window closed while hidden in the tray (the tray menu's exit, a
    // close request) no longer counts as the last window that closes: the
    // run is ended here.
    void EndRunIfClosedInTray();
    bool m_hiddenInTray = false;
    // The window's state when it was last hidden, for its way back.
    std::optional<Qt::WindowStates> m_stateBeforeHide;
    // The windows of the main window's own (tool windows, the options) that
    // were shown when it hid: they went with it and come back with it, each
    // in its state of then.
    struct HiddenWithMe {
        QPointer<QWidget> window;
        Qt::WindowStates state;
    };
    QList<HiddenWithMe> m_hiddenWithMe;
    void HideOwnedWindows();
    void ShowOwnedWindows();
    std::unique_ptr<cTray> mcTray;
    QWidget* Pic_Tray = nullptr;
    bool m_hotKeyRegistered = false;
    // The desktop has no global hot keys: logged once, at the first hide.
    bool m_hotKeyUnavailableLogged = false;
};
