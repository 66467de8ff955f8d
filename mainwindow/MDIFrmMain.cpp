// The main window's creation, load, start pages, frame events and shut-down.
#include "mainwindow/MDIFrmMain.h"
#include "app/mSkipStep.h"

#include "favorites/cMoreFavorites.h"
#include "favorites/cTvwFavorite.h"
#include "favorites/mFavorites.h"
#include "uikit/cODMenus.h"
#include "uikit/clsTooptip.h"

#include "app/AppGlobals.h"
#include "app/cAutoComplete.h"
#include "app/cINIFile.h"
#include "mainwindow/frmUnload.h"
#include "app/mFileUtil.h"
#include "app/mMainSettings.h"
#include "mainwindow/mQuickOptions.h"
#include "mainwindow/mSubclass.h"
#include "app/mRunState.h"
#include "app/mSettingIO.h"
#include "mainwindow/mWindowRequests.h"
#include "app/mUrlCache.h"
#include "app/SettingsServices.h"
#include "favorites/frmCollectBoard.h"
#include "favorites/frmSpPageList.h"
#include "input/DragGlobals.h"
#include "input/cIDropTarget.h"
#include "input/mGetMessage.h"
#include "input/plugin/PluginGlobals.h"
#include "input/plugin/cPlugin.h"
#include "input/plugin/mPluginWeb.h"
#include "mainstate/MainGlobals.h"
#include "mainwindow/mPageTable.h"
#include "mainwindow/mSearchBox.h"
#include "mainwindow/mTypedUrls.h"
#include "pagehost/cIEClassFactory.h"
#include "pagehost/cLBrowser.h"
#include "pagehost/frmBrowser.h"
#include "pagehost/mDragDecisions.h"
#include "pagehost/mPageHooks.h"
#include "platform/AppError.h"
#include "platform/dataobject.h"
#include "platform/instance.h"
#include "platform/lockwait.h"
#include "platform/webctl_Download.h"
#include <QMessageBox>
#include <QPushButton>
#include "platform/webctl_PageCover.h"
#include "pagehost/ShellSettings.h"
#include "uikit/UikitGlobals.h"
#include "uikit/cTray.h"
#include "uikit/cButtonBar.h"
#include "uikit/mIconHelpers.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImageReader>
#include <QKeyEvent>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QScreen>
#include <QUrl>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <exception>
#include <utility>


namespace {

// The page windows' area. The toolkit's own Ctrl+Tab switching of the area
// (a window change on Tab, and another on the Ctrl key's release once Ctrl
// has been held a moment) watches every key of the program, ahead of the
// message hook; the window's key routing switches the pages itself, once.
class PageArea : public QMdiArea {
public:
    using QMdiArea::QMdiArea;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
            return false;
        return QMdiArea::eventFilter(watched, event);
    }
};

// The pages' drops and drag actions go to the drag handling, their
// activation to the plug-ins.
void ConnectPageHooks()
{
    PageHooks& hooks = pageHooks();
    hooks.dropTarget = [](std::shared_ptr<webctl::IDropTarget> own) -> std::shared_ptr<webctl::IDropTarget> {
        return std::make_shared<cIDropTarget>(std::move(own));
    };
    hooks.selfDrag = [] { return &dragGlobals().gSelfDrag; };
    hooks.dragAction = [](int kind, int direction, int position) {
        if (cDragDropEvent* slot = DragEvent(kind, direction))
            slot->Execute(position);
    };
    hooks.pageActivated = [](webctl::WebBrowserControl* control) {
        NotifyPluginsActiveWindow(PluginWebObject(control).get());
    };
}

} // namespace

MDIFrmMain::MDIFrmMain(QWidget* parent) : QMainWindow(parent)
{
    MainGlobals& g = mainGlobals();
    g.gTabWidth = 2400;
    m_TabButtonWidth = 160;
    // The settings load and save reach the go menu's search addresses.
    settingsServices().loadSearchUrlList = [] { LoadSearchUrlList(); };
    settingsServices().saveSearchUrlList = [] { return SaveSearchUrlList(); };
    m_moreFav = std::make_unique<cMoreFavorites>();
    settingsServices().saveMoreFavorite = [this] { return SaveMoreFavorite(); };
    ConnectPageHooks();
    LoadProxyList();
    LoadSettingsFromIni();
    g.gIsExiting = false;
    g.gClosingPage = false;
    for (auto& slot : g.gPages)
        slot.reset();
    g.gPageCount = 0;
    g.gActivePage = 0;
    BuildOptionsPopupMenu();
    setWindowTitle(QStringLiteral("澜钧浏览器"));
    setAcceptDrops(true);
    InitTimers();
    // The stored offline switch holds from the first page on.
    SkipOnFailure(QStringLiteral("GlobalOfflineInForce"), [] { GlobalOfflineInForce(); });
}

void MDIFrmMain::SavePageListsTick()
{
    // The periodic save of the open and the recently closed pages; the
    // run's crash marker stays beside them, so that a crash is offered.
    SkipOnFailure(QStringLiteral("SaveClosedPages"), [this] { LogTimerSave(QStringLiteral("SaveClosedPages"), SaveClosedPages()); });
    SkipOnFailure(QStringLiteral("SaveOpenedPages"), [this] { LogTimerSave(QStringLiteral("SaveOpenedPages"), SaveOpenedPages()); });
    SkipOnFailure(QStringLiteral("KeepOwnMarker"), [this] { LogTimerSave(QStringLiteral("KeepOwnMarker"), runstate::KeepOwnMarker()); });
}

// A large settings file takes a while to write (the whole file is written
// anew and synced): the start's save runs beside the first page's painting,
// and its result is logged here, on the window's thread, once it is done.
void MDIFrmMain::IssueStartSave()
{
    if (m_startSaveState != StartSave::Decided)
        return;
    m_startSaveState = StartSave::Issued;
    const QString file = TarnwickIniPath();
    const QList<profile::ProfileEdit> edits = m_startEdits;
    m_startSave = std::async(std::launch::async, [this, file, edits] {
        SaveResult result = SaveResult::Failed(QStringLiteral("the settings could not be saved"));
        try {
            // The crash marker in the run folder, which tarnwick.ini
            // cannot stand in for when it cannot be written.
            const SaveResult marker = runstate::MarkRunning();
            cINIFile ini;
            ini.IniFile = file;
            result = ini.WriteEdits(edits);
            result &= marker;
        } catch (const std::exception& e) {
            result = SaveResult::Failed(QString::fromLocal8Bit(e.what()));
        }
        // The window waits for this thread before it goes, so it is there.
        QMetaObject::invokeMethod(this, [this] { FinishStartSave(); }, Qt::QueuedConnection);
        return result;
    });
}

void MDIFrmMain::FinishStartSave()
{
    SaveResult result;
    switch (m_startSaveState) {
    case StartSave::None:
    case StartSave::Done:
        return;
    case StartSave::Decided: {
        result = runstate::MarkRunning();
        cINIFile ini;
        ini.IniFile = TarnwickIniPath();
        result &= ini.WriteEdits(m_startEdits);
        break;
    }
    case StartSave::Issued:
        result = m_startSave.get();
        break;
    }
    m_startSaveState = StartSave::Done;
    LogSaveResult(QStringLiteral("OpenStartPages"), result);
}

MDIFrmMain::~MDIFrmMain()
{
    // The start's save, if it still runs, ends before the window goes.
    if (m_startSave.valid())
        m_startSave.wait();
    if (mainGlobals().gMainForm == this)
        mainGlobals().gMainForm = nullptr;
    settingsServices().saveMoreFavorite = nullptr;
    FavoriteTables& t = favoriteTables();
    t.tree = nullptr;
    t.hMnuFavorite = 0;
}

void MDIFrmMain::buildWidgets()
{
    // The holder of the bars above the pages. The rebar with its tool bars
    // (bar creation) takes the address box, the search box and the tab strip
    // into its bands once it exists; until then they stand in this holder.
    m_pctReBar = new QWidget(this);
    m_pctReBar->setObjectName(QStringLiteral("pctReBar"));
    auto* top = new QVBoxLayout(m_pctReBar);
    top->setContentsMargins(2, 2, 2, 0);
    top->setSpacing(2);
    auto* boxes = new QHBoxLayout;
    m_cmbAdd = new QComboBox(m_pctReBar);
    m_cmbAdd->setObjectName(QStringLiteral("cmbAdd"));
    m_cmbAdd->setEditable(true);
    m_cmbAdd->setInsertPolicy(QComboBox::NoInsert);
    m_cmbAdd->setMaxVisibleItems(20);
    m_cmbAdd->lineEdit()->setMaxLength(2048);
    m_cmbSearch = new QComboBox(m_pctReBar);
    m_cmbSearch->setObjectName(QStringLiteral("cmbSearch"));
    m_cmbSearch->setEditable(true);
    m_cmbSearch->setInsertPolicy(QComboBox::NoInsert);
    boxes->addWidget(m_cmbAdd, 4);
    boxes->addWidget(m_cmbSearch, 1);
    top->addLayout(boxes);
    top->addWidget(CreateTabArea(m_pctReBar));
    setMenuWidget(m_pctReBar);

    m_mdi = new PageArea(this);
    m_mdi->setObjectName(QStringLiteral("MDIClient"));
    m_mdi->setActivationOrder(QMdiArea::ActivationHistoryOrder);
    // The pages behind keep their window state when another comes to the
    // front (no repaint of covered pages); the one in front is maximised
    // while the one before was (onSubWindowActivated).
    m_mdi->setOption(QMdiArea::DontMaximizeSubWindowOnActivation, true);
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setCentralWidget(m_mdi);
    connect(m_mdi, &QMdiArea::subWindowActivated, this, &MDIFrmMain::onSubWindowActivated);
    // The engine stops drawing pages that the page in front covers.
    new webctl::PageCoverWatcher(m_mdi);

    m_Pct_progress = new QWidget(this);
    m_Pct_progress->setObjectName(QStringLiteral("Pct_progress"));
    m_Pct_progress->hide();

    m_cmbAdd->installEventFilter(this);
    m_cmbAdd->lineEdit()->installEventFilter(this);
    ChooseFromListOnly(m_cmbAdd);
    connect(m_cmbAdd->lineEdit(), &QLineEdit::textEdited, this, [this] { cmbAdd_TextEdited(); });
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] { cmbAdd_Copied(); });
    connectSearchBox();
    connect(m_cmbAdd, qOverload<int>(&QComboBox::activated), this, [this](int) {
        // An item of the list chosen with the mouse or the arrow keys.
        SkipOnFailure(QStringLiteral("cmbAdd_Click"), [this] {
            bool newtab = false;
            QString url = m_cmbAdd->currentText();
            OpenAddressUrl(newtab, false, url);
        });
    });
}

namespace {
// Runs `work` once the window's first exposure has been drawn, then goes.
class WhenShown : public QObject {
public:
    WhenShown(QWidget* window, std::function<void()> work) : QObject(window), m_window(window), m_work(std::move(work))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        QWindow* handle = m_window->windowHandle();
        if (watched == m_window && event->type() == QEvent::Show && handle) {
            handle->installEventFilter(this);
        } else if (watched == handle && event->type() == QEvent::Expose && handle->isExposed()) {
            m_window->removeEventFilter(this);
            handle->removeEventFilter(this);
            // Queued: the exposure is drawn first.
            QTimer::singleShot(0, this, [this] {
                m_work();
                deleteLater();
            });
        }
        return false;
    }

private:
    QWidget* m_window;
    std::function<void()> m_work;
};
} // namespace

void MDIFrmMain::MDIForm_Load(const QString& commandLine)
{
    MainGlobals& g = mainGlobals();
    g.gMainForm = this;
    // Steps 1 to 7: the boxes with their tips, the tab strip and the client
    // area, and the address box's subclassing.
    buildWidgets();
    SkipOnFailure(QStringLiteral("CreatePicUrl"), [this] { CreatePicUrl(); });
    SkipOnFailure(QStringLiteral("HookAddressCombo"), [this] { HookAddressCombo(m_cmbAdd); });
    SkipOnFailure(QStringLiteral("HookAddressComboParent"), [this] { HookAddressComboParent(m_pctReBar); });
    // Steps 8 to 19, each skipped when it fails.
    SkipOnFailure(QStringLiteral("CreateTheme"), [this] { CreateTheme(); });
    SkipOnFailure(QStringLiteral("IniImageLists"), [this] { IniImageLists(); });
    SkipOnFailure(QStringLiteral("CreatePopMenus"), [this] { CreatePopMenus(); });
    SkipOnFailure(QStringLiteral("CreateBars"), [this] { CreateBars(); });
    SkipOnFailure(QStringLiteral("MDIForm_Load"), [this] {
        mhMainMenu = uikitGlobals().gMainMenu;
        GetMainSubMenus();
        IniMenuBar();
    });
    SkipOnFailure(QStringLiteral("MDIForm_Load"), [this] {
        CreatePluginObjects();
        AttachPluginMenu(reinterpret_cast<void*>(quintptr(GetSubMenu(mhMainMenu, 3))));
    });
    SkipOnFailure(QStringLiteral("MDIForm_Load"), [this] {
        if (!TvwFav())
            CreateFavoriteTree();
        m_cTvwFavorite = std::make_unique<cTvwFavorite>();
        m_cTvwFavorite->IniClass(TvwFav(), this);
    });
    SkipOnFailure(QStringLiteral("RefreshFavorite"), [this] { RefreshFavorite(1); });
    SkipOnFailure(QStringLiteral("CreateSidePanel"), [this] { CreateSidePanel(); });
    // The proxy list in the WWW代理 menu and the stored choice in force,
    // before any page loads.
    SkipOnFailure(QStringLiteral("RebuildProxyMenu"), [this] { RebuildProxyMenu(); });
    SkipOnFailure(QStringLiteral("RefreshProxyState"), [this] { RefreshProxyState(); });
    // The window's icons in all sizes, then the title-button frame and the
    // window's own subclassing.
    SkipOnFailure(QStringLiteral("SetFormIconsFromResource"),
                  [this] { SetFormIconsFromResource(this, QStringLiteral("aico"), true); });
    SkipOnFailure(QStringLiteral("CreateTitleButton"), [this] { CreateTitleButton(); });
    SkipOnFailure(QStringLiteral("HookMainWindow"), [this] { HookMainWindow(this); });
    setWindowTitle(QStringLiteral("澜钧浏览器"));
    SkipOnFailure(QStringLiteral("CreateRebar"), [this] { CreateRebar(); });
    // The plug-ins of the last run, once the window has been shown and
    // drawn: a plug-in that crashes or hangs then costs the plug-in, with
    // the window on screen (their menus and bands appear as they load).
    // The start's save of the settings goes first, on a thread of its own.
    new WhenShown(this, [this] {
        IssueStartSave();
        SkipOnFailure(QStringLiteral("LoadPluginList"), [] { LoadPluginListOnce(); });
        // The pages opened before the plug-ins: they hear which one is in
        // front, as they would have at its activation.
        SkipOnFailure(QStringLiteral("NotifyPluginsActiveWindow"), [this] {
            if (frmBrowser* page = pageForm(mainGlobals().gActivePage))
                NotifyPluginsActiveWindow(PluginWebObject(page->webMe()).get());
        });
    });
    // Steps 18 and 19: the tab strip and the buttons beside it.
    SkipOnFailure(QStringLiteral("InitTabBar"), [this] { InitTabBar(); });
    SkipOnFailure(QStringLiteral("CreateTabStripButtons"), [this] { CreateTabStripButtons(); });
    SkipOnFailure(QStringLiteral("cAutoComplete"), [this] {
        // Suggestions under the box: paths, typed addresses, visited pages
        // (the inline completion of typed addresses is the box's own, see
        // cmbAdd_KeyPress).
        m_autoComplete = std::make_unique<cAutoComplete>();
        m_autoComplete->TypedUrls = [] { return mainGlobals().gAddressHistory; };
        m_autoComplete->VisitedUrls = [this] {
            QStringList out;
            for (const MoreFavEntry& e : m_moreFav->LiveBestFirst())
                out.append(e.Url);
            return out;
        };
        m_autoComplete->Assign(m_cmbAdd, SHACF_FILESYSTEM | SHACF_URLHISTORY | SHACF_URLMRU | SHACF_USETAB
                                              | SHACF_AUTOSUGGEST_FORCE_ON);
    });
    SkipOnFailure(QStringLiteral("LoadMoreFavorite"), [this] { LoadMoreFavorite(); });
    SkipOnFailure(QStringLiteral("MDIForm_Load"), [this] {
        // The kept items of the Favourites menu, owner-drawn.
        if (cODMenus* od = uikitGlobals().gODMenus.get()) {
            const QString def = QStringLiteral("def");
            const int icons[kFavKeptItems] = {0, -1, 2, 3, -1, -1, -1};
            for (int pos = 0; pos < kFavKeptItems; ++pos)
                od->RstMenu(hMnuFavorite, pos, QString(), icons[pos], -1, pos == 0 ? 1 : -1, 1, QString(), def,
                            QString());
        }
    });
    SkipOnFailure(QStringLiteral("LoadSearchurlMenu"), [this] { LoadSearchurlMenu(); });
    SkipOnFailure(QStringLiteral("MDIForm_Load"), [this] {
        // The balloon tips of the two boxes' edit fields.
        const auto tip = [](std::unique_ptr<clsTooptip>& holder, QWidget* edit, const QString& title,
                            const QString& text) {
            holder = std::make_unique<clsTooptip>();
            holder->setParentHwnd(edit);
            holder->setToolTipTitle(title);
            holder->setToolTipText(text);
            holder->Create();
        };
        tip(m_addressTip, m_cmbAdd->lineEdit(), QStringLiteral("智能输入框"),
            QStringLiteral("可输入网址或关键字，回车添加www.和.com\r\n输入中文自动搜索，更多选项请按(Ctrl+Alt)"));
        tip(m_searchTip, m_cmbSearch->lineEdit(), QStringLiteral("搜索关键字输入框"),
            QStringLiteral("可在此处输入关键字，回车直接搜索"));
    });
    SkipOnFailure(QStringLiteral("LoadSearchWord"), [this] { LoadSearchWord(); });
    SkipOnFailure(QStringLiteral("RefreshPageButtons"), [this] { RefreshPageButtons(); });
    SkipOnFailure(QStringLiteral("CreateStatusBar"), [this] { CreateStatusBar(); });
    SkipOnFailure(QStringLiteral("LoadTypedUrls"), [this] { LoadTypedUrls(); });
    SkipOnFailure(QStringLiteral("OpenStartPages"), [this, &commandLine] { OpenStartPages(commandLine); });
    SkipOnFailure(QStringLiteral("MDIForm_Load"), [this, &g] {
        // The page in front: the current one, or, while the window is not
        // shown yet and no page has been activated, the one on top. A page
        // still loading counts with the address it loads, so that the box is
        // not taken for typing (and left empty) while the page arrives.
        frmBrowser* current = pageForm(g.gActivePage);
        if (!current) {
            const QList<QMdiSubWindow*> stack = m_mdi->subWindowList(QMdiArea::StackingOrder);
            current = stack.isEmpty() ? nullptr : qobject_cast<frmBrowser*>(stack.last()->widget());
        }
        if (!current || current->PageAddress().trimmed() == QStringLiteral("about:blank"))
            m_cmbAdd->setFocus();
    });
    // Step 30: the site icon of the address box and the update timer; the
    // text limit is set above.
    SkipOnFailure(QStringLiteral("DrawURLIco"), [this] { DrawURLIco(); });
    m_TimerUpdate.start();
    // Nothing above runs the event loop on purpose: a request of another
    // start (a hand-over) is never acted on in a window half made. The ones
    // that came while a step ran a loop of its own (a message) open now,
    // from the event loop.
    m_loaded = true;
    if (!m_handOversWaiting.isEmpty())
        QTimer::singleShot(0, this, [this] {
            const QStringList waiting = std::exchange(m_handOversWaiting, {});
            for (const QString& line : waiting)
                SkipOnFailure(QStringLiteral("MDIForm_LinkExecute"), [&] { MDIForm_LinkExecute(line); });
        });
}

void MDIFrmMain::OpenStartPages(const QString& commandLine)
{
    cINIFile ini;
    ini.IniFile = TarnwickIniPath();
    QString home;
    int isLoadLastPage = 0;
    SkipOnFailure(QStringLiteral("OpenStartPages"), [&] {
        home = ini.ReadKey(QStringLiteral("General"), QStringLiteral("IndexPage"), QString());
        if (home.isEmpty())
            home = BuiltInHomePage();
    });
    SkipOnFailure(QStringLiteral("ReadInt"), [&] { isLoadLastPage = ini.ReadInt(QStringLiteral("Unload"), QStringLiteral("IsLoadLastPage"), 0); });
    SkipOnFailure(QStringLiteral("OpenStartPages"), [&] {
        bool back = false;
        if (m_start == MainWindowStart::ByPageManagerPagesFollow) {
            // The pages the user chose in the page manager, in its order;
            // the start's command line is not among them.
            for (const QString& address : m_chosenPages)
                SkipOnFailure(QStringLiteral("OpenStartPages"), [&] {
                    bool behind = false;
                    NewWebbrowser(address, nullptr, behind, false, -1, false);
                });
        } else if (!commandLine.isEmpty() && m_start == MainWindowStart::Normal) {
            NewWebbrowser(AddressFromCommandLine(commandLine), nullptr, back, false, -1, false);
        } else if (isLoadLastPage == 1 && m_start == MainWindowStart::Normal) {
            // The last run's pages, or the home page when there are none.
            frmSpPageList lastPages;
            lastPages.OpenLastPage();
        } else {
            NewWebbrowser(home, nullptr, back, false, -1, false);
        }
    });
    SkipOnFailure(QStringLiteral("CreateDesktopShortcut"), [&] {
        // The desktop shortcut, made silently when it is missing.
        if (ini.ReadInt(QStringLiteral("General"), QStringLiteral("IsShortcut"), 1) == 1)
            CreateDesktopShortcut(false);
    });
    SkipOnFailure(QStringLiteral("OpenStartPages"), [&] {
        if (ini.ReadInt(QStringLiteral("WindowState"), QStringLiteral("Left"), 0) < 0) {
            const QString s = QStringLiteral("WindowState");
            ini.WriteKey(s, QStringLiteral("State"), QStringLiteral("0"));
            ini.WriteKey(s, QStringLiteral("Left"), QStringLiteral("144"));
            ini.WriteKey(s, QStringLiteral("Top"), QStringLiteral("68"));
            ini.WriteKey(s, QStringLiteral("Width"), QStringLiteral("742"));
            ini.WriteKey(s, QStringLiteral("Height"), QStringLiteral("572"));
        }
    });
    SkipOnFailure(QStringLiteral("OpenStartPages"), [&] {
        const QString s = QStringLiteral("WindowState");
        const int state = ini.ReadInt(s, QStringLiteral("State"), 0);
        const int left = ini.ReadInt(s, QStringLiteral("Left"), 0);
        const int top = ini.ReadInt(s, QStringLiteral("Top"), 0);
        const int width = ini.ReadInt(s, QStringLiteral("Width"), 0);
        const int height = ini.ReadInt(s, QStringLiteral("Height"), 0);
        // As stored (WindowPlacement): the frame's corner and the size
        // inside it.
        if (width > 0 && height > 0) {
            resize(width, height);
            move(left, top);
        } else {
            resize(1024, 720);
        }
        setWindowState(state == 2 ? Qt::WindowMaximized : state == 1 ? Qt::WindowMinimized : Qt::WindowNoState);
    });
    // The zoom submenu of the Page menu marks the stored page zoom; the
    // stored value itself stays as it is.
    SkipOnFailure(QStringLiteral("MarkPageZoomItem"), [&] { MarkPageZoomItem(ZoomItemPosition(ini.ReadInt(QStringLiteral("General"), QStringLiteral("PageZoom"), 0))); });
    int isLoadAbnormal = 1;
    SkipOnFailure(QStringLiteral("OpenStartPages"), [&] {
        isLoadAbnormal = ini.ReadInt(QStringLiteral("General"), QStringLiteral("gIsLoadAbnormal"), 1);
        if (isLoadAbnormal == 0)
            m_Tmr_saveclose.stop();
        else
            m_Tmr_saveclose.start();
    });
    // Step 9: after a run that did not end cleanly the page manager comes up
    // beside the window (made by the page manager, the window is its answer).
    SkipOnFailure(QStringLiteral("OpenStartPages"), [&] {
        if (m_start == MainWindowStart::Normal && isLoadAbnormal == 1 && runstate::IsNormal() == 1)
            ShowDefaultPageManager(this);
    });
    // The start's own changes to the settings go in one save: the crash
    // marker, and the date of the update check when this start decides it.
    // It is written once the window has shown (IssueStartSave).
    SkipOnFailure(QStringLiteral("WriteKey"), [&] {
        m_startEdits = {
            {profile::ProfileEdit::SetKey, QStringLiteral("General"), QStringLiteral("IsNormal"), QStringLiteral("1"), {}}};
        m_startSaveState = StartSave::Decided;
        SkipOnFailure(QStringLiteral("DecideStartUpdateCheck"), [&] { m_startEdits += DecideStartUpdateCheck(ini); });
    });
    SkipOnFailure(QStringLiteral("ApplyBarVisibility"), [this] { ApplyBarVisibility(); });
    SkipOnFailure(QStringLiteral("ApplyTitleButtonVisibility"), [this] { ApplyTitleButtonVisibility(); });
    SkipOnFailure(QStringLiteral("OpenStartPages"), [&] {
        if (ini.ReadInt(QStringLiteral("Visual"), QStringLiteral("IsIconVi"), 1) == 1)
            CreateTrayIcon();
    });
    SkipOnFailure(QStringLiteral("OpenStartPages"), [&] {
        int v = ini.ReadInt(QStringLiteral("Tab"), QStringLiteral("CloseIndex"), 0);
        if (v > 2 || v < 0)
            v = 0;
        mainGlobals().gTabCloseIndex = v;
    });
    SkipOnFailure(QStringLiteral("LoadSidebarState"), [this] { LoadSidebarState(); });
}

void MDIFrmMain::MDIForm_LinkExecute(const QString& CmdStr)
{
    if (CmdStr.isEmpty())
        return;
    if (!m_loaded) {
        m_handOversWaiting.append(CmdStr);
        return;
    }
    bool newtab = true;
    QString url = AddressFromCommandLine(CmdStr);
    OpenAddressUrl(newtab, false, url);
}

void MDIFrmMain::dragEnterEvent(QDragEnterEvent* e)
{
    const dataobject::DataObject data(e->mimeData(), QString(), e->source() != nullptr);
    if (dataobject::EffectsFromActions(int(e->possibleActions()), data) & dataobject::DROPEFFECT_LINK) {
        e->setDropAction(Qt::LinkAction);
        e->accept();
    }
}

void MDIFrmMain::dropEvent(QDropEvent* e)
{
    // Only a drag that offers linking opens pages: its files, else what its
    // text names.
    const dataobject::DataObject data(e->mimeData(), QString(), e->source() != nullptr);
    if (!(dataobject::EffectsFromActions(int(e->possibleActions()), data) & dataobject::DROPEFFECT_LINK))
        return;
    const QStringList addresses = dragdrop::DroppedAddresses(data);
    if (addresses.isEmpty())
        return;
    activateWindow();
    for (const QString& a : addresses) {
        if (!dragdrop::OpenableAddress(a)) {
            appGlobals().gErrorLog.AddLog(QStringLiteral("MDIForm_OLEDragDrop\trefused\t") + a.left(300), true);
            continue;
        }
        bool back = false;
        NewWebbrowser(a, nullptr, back, false, -1, false);
    }
    e->setDropAction(Qt::LinkAction);
    e->accept();
}

void MDIFrmMain::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    if (!(windowState() & Qt::WindowMinimized))
        SkipOnFailure(QStringLiteral("ArrangeTabStrip"), [this] { ArrangeTabStrip(); });
}

void MDIFrmMain::closeEvent(QCloseEvent* e)
{
    if (m_shutDown) {
        e->accept();
        return;
    }
    cINIFile ini;
    ini.IniFile = TarnwickIniPath();
    const int isUnload = ini.ReadInt(QStringLiteral("Unload"), QStringLiteral("IsUnload"), 1);
    // A close by the user (not a close asked for by the program) with more
    // than one tab open asks first when IsUnload is 0.
    const bool byUser = e->spontaneous();
    // Downloads under way are asked about on every close but those the
    // program makes without a question (the updater, a close request).
    if (gIsUnload == 0 && !ConfirmCloseWithDownloads()) {
        e->ignore();
        return;
    }
    if (gIsUnload == 0 && byUser && m_TabBar && m_TabBar->count() > 1 && isUnload == 0) {
        if (!m_unload) {
            m_unload = new frmUnload(this);
            m_unload->setAttribute(Qt::WA_DeleteOnClose);
        }
        m_unload->show();
        m_unload->raise();
        m_unload->activateWindow();
        e->ignore();
        return;
    }
    // The close's saves together wait at most one bound for what another
    // program holds; what is left after it fails at once and is noted for
    // the next start.
    const lockwait::ExitDeadline exitDeadline;
    webctl::Downloads::instance()->CancelAll();
    SubQueryUnload();
    m_shutDown = true;
    // The frame's unload: the message hook goes first (the main window
    // reaches into the input subsystem here: the hook routes keys to this
    // window and must not outlive it); then the pages go with the window,
    // and the bar switches are saved.
    RemoveMessageHook();
    MainGlobals& g = mainGlobals();
    for (int i = 1; i <= kMaxPages; ++i) {
        if (!g.gPages[size_t(i)])
            continue;
        if (frmBrowser* f = g.gPages[size_t(i)]->webForm) {
            g.gClosingPage = true;
            f->FrameWindow()->close();
        }
        g.gPages[size_t(i)].reset();
    }
    g.gPageCount = 0;
    g.gActivePage = 0;
    SkipOnFailure(QStringLiteral("SaveToolSettingsToIni"),
                  [] { LogSaveResult(QStringLiteral("SaveToolSettingsToIni"), SaveToolSettingsToIni(true)); });
    e->accept();
    EndRunIfClosedInTray();
}

bool MDIFrmMain::ConfirmCloseWithDownloads()
{
    const int running = webctl::Downloads::instance()->Running();
    if (running == 0)
        return true;
    QMessageBox box(QMessageBox::Question, shellSettings().gAppTitle,
                    QStringLiteral("有 %1 个文件正在下载。如果现在关闭澜钧浏览器，这些下载将被取消。\n\n仍要关闭吗？")
                        .arg(running),
                    QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("DownloadsRunningQuestion"));
    QPushButton* close = box.addButton(QStringLiteral("关闭(&C)"), QMessageBox::AcceptRole);
    QPushButton* keep = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    box.exec();
    return box.clickedButton() == close;
}

void MDIFrmMain::SubQueryUnload()
{
    MainGlobals& g = mainGlobals();
    // The address box's and the window's subclassing go; the box's own
    // event handling with them.
    if (m_cmbAdd) {
        UnhookAddressCombo(m_cmbAdd);
        m_cmbAdd->removeEventFilter(this);
        m_cmbAdd->lineEdit()->removeEventFilter(this);
    }
    UnhookMainWindow(this);
    g.gIsExiting = true;
    runstate::BeginExit();
    // A new start no longer hands its address to this browser: it waits
    // until this one has ended and starts itself.
    instance::BeginClosing();
    m_Tmr_saveclose.stop();
    m_TimerUpdate.stop();
    m_tmrActiveForm.stop();
    SaveExitState(true);
    SkipOnFailure(QStringLiteral("ReleasePlugins"), [] { ReleasePlugins(); });
    // The main menu and the bar objects stay until the run ends: they hold
    // nothing that is saved.
    SkipOnFailure(QStringLiteral("RemoveTrayIcon"), [this] { RemoveTrayIcon(); });
    // The run ended cleanly: the crash marker goes back to "0".
    SkipOnFailure(QStringLiteral("SubQueryUnload"), [] { LogSaveResult(QStringLiteral("MarkEnded"), runstate::MarkEnded()); });
}

void MDIFrmMain::SaveExitState(bool exiting)
{
    // The start's save is in the file before the exit's saves: the crash
    // marker goes back to "0" after it. A checkpoint does not wait for it
    // (on its own thread it may wait for a folder another program holds).
    if (exiting || m_startSaveState != StartSave::Issued
        || m_startSave.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        FinishStartSave();
    // The collection board saves its tabs as it closes for good.
    SkipOnFailure(QStringLiteral("SubQueryUnload"), [exiting] {
        if (frmCollectBoard* board = CollectBoard()) {
            if (exiting)
                board->close();
            else
                board->SaveBoard();
        }
    });
    SkipOnFailure(QStringLiteral("SaveSidebarState"), [this] { SaveSidebarState(); });
    // The hide strip goes with the window; hidden now, it does not stand
    // alone on the screen while the pages close.
    if (exiting && m_fraTitleButton)
        m_fraTitleButton->hide();
    SkipOnFailure(QStringLiteral("SaveBandLayout"), [this] { SaveBandLayout(); });
    if (exiting) {
        ClearPrivacyOnExit();
        RevokeIEClassFactory();
    }
    SkipOnFailure(QStringLiteral("SaveSettingsToIni"), [] { LogSaveResult(QStringLiteral("SaveSettingsToIni"), SaveSettingsToIni(true)); });
    SkipOnFailure(QStringLiteral("SaveClosedPages"), [this] { LogSaveResult(QStringLiteral("SaveClosedPages"), SaveClosedPages()); });
    SkipOnFailure(QStringLiteral("SaveOpenedPages"), [this] { LogSaveResult(QStringLiteral("SaveOpenedPages"), SaveOpenedPages()); });
    SkipOnFailure(QStringLiteral("SaveTypedUrls"), [] { LogSaveResult(QStringLiteral("SaveTypedUrls"), SaveAddressHistory()); });
    // Hidden in the tray, the window is stored as it comes back.
    SkipOnFailure(QStringLiteral("SaveWindowState"), [this] {
        const int32_t state = StoredWindowState(windowState(), !isVisible(), m_stateBeforeHide);
        LogSaveResult(QStringLiteral("SaveWindowState"), SaveWindowState(state, WindowPlacement(*this)));
    });
    // The bar switches are the frame unload's save at the exit.
    if (!exiting)
        SkipOnFailure(QStringLiteral("SaveToolSettingsToIni"),
                      [] { LogSaveResult(QStringLiteral("SaveToolSettingsToIni"), SaveToolSettingsToIni(true)); });
}

void MDIFrmMain::SaveSessionCheckpoint()
{
    // A close under way makes these saves itself.
    if (m_shutDown || mainGlobals().gIsExiting)
        return;
    // The window answers while another program holds a store: what is held
    // is not written now (logged), and the next checkpoint, the save timer
    // or the exit writes it.
    const lockwait::NoWait noWait;
    SaveExitState(false);
    SkipOnFailure(QStringLiteral("KeepOwnMarker"), [] { LogSaveResult(QStringLiteral("KeepOwnMarker"), runstate::KeepOwnMarker()); });
}

void MDIFrmMain::ClearPrivacyOnExit()
{
    cINIFile ini;
    ini.IniFile = TarnwickIniPath();
    const QString G = QStringLiteral("General");
    int hc = 0, ck = 0, lj = 0, dz = 0, sw = 0, rv = 0;
    SkipOnFailure(QStringLiteral("ClearPrivacyOnExit"), [&] {
        hc = ini.ReadInt(G, QStringLiteral("gClsHc"), 0);
        ck = ini.ReadInt(G, QStringLiteral("gClsCk"), 0);
        lj = ini.ReadInt(G, QStringLiteral("gClsLj"), 0);
        dz = ini.ReadInt(G, QStringLiteral("gClsDz"), 0);
        sw = ini.ReadInt(G, QStringLiteral("gClsSeaWord"), 0);
        rv = ini.ReadInt(G, QStringLiteral("gClsRevi"), 0);
    });
    if (hc == 1)
        SkipOnFailure(QStringLiteral("ClearUrlCache"), [] { ClearUrlCache(QStringLiteral("*.*"), 0x300000); });
    if (ck == 1)
        SkipOnFailure(QStringLiteral("ClearUrlCache"), [] { ClearUrlCache(QStringLiteral("cookie:"), 0); });
    if (lj == 1)
        SkipOnFailure(QStringLiteral("ClearUrlCache"), [] { ClearUrlCache(QStringLiteral("visited:"), 0); });
    if (dz == 1)
        mainGlobals().gAddressHistory.clear();
    if (sw == 1)
        SkipOnFailure(QStringLiteral("ClearSearchWords"), [&] { LogSaveResult(QStringLiteral("ClearSearchWords"), ClearSearchWords(ini)); });
    if (rv == 1)
        SkipOnFailure(QStringLiteral("ClearPrivacyOnExit"), [this] {
            m_moreFav->Clear();
            RefreshMoreFavMenu();
        });
}

bool MDIFrmMain::isFocusTabKey(const QKeyEvent& k)
{
    return (k.key() == Qt::Key_Tab || k.key() == Qt::Key_Backtab)
        && !(k.modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

QWidget* MDIFrmMain::hMDIClient() { return m_mdi; }

void MDIFrmMain::ChangeCaption(QString& nTitle)
{
    nTitle = nTitle.trimmed();
    const QString text = nTitle.isEmpty() ? QStringLiteral("澜钧浏览器") : nTitle + QStringLiteral(" - 澜钧浏览器");
    if (mainGlobals().gFullScreen)
        m_fullScreenCaption = text;
    else
        setWindowTitle(text);
}

frmBrowser* MDIFrmMain::pageForm(int slot) const
{
    const MainGlobals& g = mainGlobals();
    if (slot < 1 || slot > kMaxPages || !g.gPages[size_t(slot)])
        return nullptr;
    return g.gPages[size_t(slot)]->webForm;
}
