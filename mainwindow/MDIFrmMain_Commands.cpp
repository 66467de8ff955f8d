// Commands of the main window: the routing of every WM_COMMAND by the menu
// it came from, the main-menu command table, the preparation of the main
// menu's pop-ups, the handlers of the program-wide pop-up menus, the page
// and window commands the table runs, and the quick-options menu.
#include "mainwindow/MDIFrmMain.h"
#include "app/mSkipStep.h"

#include "app/AppGlobals.h"
#include "app/cINIFile.h"
#include "mainwindow/frmAbout.h"
#include "mainwindow/mQuickOptions.h"
#include "options/frmOption.h"
#include "app/mReg.h"
#include "app/mStringUtil.h"
#include "app/mUrlCache.h"
#include "favorites/cClosedPages.h"
#include "favorites/frmCloseLike.h"
#include "favorites/frmCollectBoard.h"
#include "favorites/frmSpPageList.h"
#include "input/plugin/PluginGlobals.h"
#include "input/plugin/cPlugins_Menu.h"
#include "input/plugin/cPlugins_Toolband.h"
#include "mainstate/MainGlobals.h"
#include "mainwindow/frmInternetOptions.h"
#include "mainwindow/mCommandRouting.h"
#include "mainwindow/mPageTable.h"
#include "uikit/cButtonBar.h"
#include "pagehost/cLBrowser.h"
#include "pagehost/frmBrowser.h"
#include "app/OpenSaveDlg.h"
#include "platform/AppError.h"
#include "platform/shell.h"
#include "uikit/UikitGlobals.h"
#include "uikit/cPopMenu.h"
#include "uikit/cSmpMenu.h"
#include "uikit/mMainMenu.h"
#include "uikit/mMenuItemAccess.h"

#include <QApplication>
#include <QFileInfo>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QStyle>

#include <algorithm>

namespace {

// The product's web addresses (the about window's first link is the site).
QString productSite() { return frmAbout::LinkTarget(0); }
// Joined without a separator, as are the help address and the site, so the site's address has to
// end in a slash.
QString productForum() { return productSite() + QStringLiteral("BBS"); }
QString productHelp() { return productSite() + QStringLiteral("help/"); }
QString navigationSite() { return QStringLiteral("http://hao.corvane.cn/"); }

// A menu that has not been created gives the handle 0.
HMENU handleOf(const std::unique_ptr<cPopMenu>& m) { return m ? m->hwnd() : 0; }

// Collected anew for each command, so that a pop-up created or replaced since the last one is
// matched by its present handle.
PopupMenuHandles popupHandles()
{
    const UikitGlobals& u = uikitGlobals();
    PopupMenuHandles h;
    h.dlctl = handleOf(u.gDlctlMenu);
    h.toolbars = handleOf(u.gToolbarsMenu);
    h.sidebar = handleOf(u.gSidebarMenu);
    h.textSize = handleOf(u.gTextSizeMenu);
    h.recentVisit = handleOf(u.gRecentVisitMenu);
    h.recentClosed = handleOf(u.gRecentClosedMenu);
    h.proxy = handleOf(u.gProxyMenu);
    h.window = handleOf(u.gWindowMenu);
    h.siteTools = handleOf(u.gSiteToolsMenu);
    h.siteMails = handleOf(u.gSiteMailsMenu);
    h.siteShops = handleOf(u.gSiteShopsMenu);
    h.siteCools = handleOf(u.gSiteCoolsMenu);
    h.plugins = handleOf(pluginGlobals().gPluginMenuPopup);
    return h;
}

bool pageOpen() { return mainGlobals().gPageCount > 0; }

} // namespace

// ---- Routing ---------------------------------------------------------------

void MDIFrmMain::SubCls_WM_COMMAND(quintptr wParam)
{
    // The id in wParam is not enough to find the handler, because the pop-ups have handlers of
    // their own. RouteCommand also gets the menu last selected in, that menu's data value, the
    // page count and the pop-ups' handles; without a last menu the data value is 0.
    const HMENU last = HMENU(appGlobals().gLastMenuSelect);
    const quintptr mark = last ? GetMenuData(last) : 0;
    const CommandRoute r = RouteCommand(wParam, last, mark, mainGlobals().gPageCount, popupHandles());
    switch (r.target) {
    case CommandTarget::Favorites: SubCls_Favrite_COMMAND(r.id, r.menu); break;
    case CommandTarget::Encoding: InvokeEncodingCommand(r.id); break;
    case CommandTarget::DownloadControl: ToggleDownloadControl(r.id); break;
    case CommandTarget::Toolbars: ToggleBarMenuItem(r.id); break;
    case CommandTarget::Sidebar: ShowSidebarItem(r.id); break;
    case CommandTarget::TextSize: DoTextSizeCommand(r.id); break;
    case CommandTarget::RecentVisit: DoRecentVisitCommand(r.id); break;
    case CommandTarget::RecentClosed: DoRecentClosedCommand(r.id); break;
    case CommandTarget::Proxy: DoProxyMenuCommand(r.id); break;
    case CommandTarget::Window: DoWindowMenuCommand(r.id); break;
    case CommandTarget::SiteTools: OpenToolSiteItem(r.id); break;
    case CommandTarget::SiteMails: OpenMailSiteItem(r.id); break;
    case CommandTarget::SiteShops: OpenShopSiteItem(r.id); break;
    case CommandTarget::SiteCools: OpenCoolSiteItem(r.id); break;
    case CommandTarget::PluginMenu:
        // The plug-in menus may not be loaded; the command is then dropped.
        if (cPlugins_Menu* plugins = pluginGlobals().gPluginMenus.get()) plugins->OnClick(r.id);
        break;
    case CommandTarget::MainMenu: DoMainMenuCommand(r.id, r.menu); break;
    }
}

// Looks the id up in the main-menu table and runs the command found there. The pop-ups that hang
// in the main menu have entries as well, and these pass the id on to the same handlers
// SubCls_WM_COMMAND uses.
void MDIFrmMain::DoMainMenuCommand(int id, HMENU menu)
{
    Q_UNUSED(menu);
    MainGlobals& g = mainGlobals();
    const MainMenuEntry e = MainMenuCommandFor(id);
    // Commands marked as needing a page end here when none is open, so their cases need no test of
    // the page count.
    if (e.needsPage && !pageOpen())
        return;
    frmBrowser* page = pageForm(g.gActivePage);
    // Even with pages open the active slot may give no page object. Commands that use the page
    // directly go through this helper, which then does nothing.
    auto onPage = [page](auto&& f) {
        if (page)
            f(page);
    };
    bool back = false;
    bool newtab = true;
    QString address;
    switch (e.command) {
    case MainCommand::None: break;
    case MainCommand::NewBlankPage: NewBlankPage(); break;
    case MainCommand::NewCurrentPage:
        // Opens the address of the active page a second time, in a new page.
        onPage([&](frmBrowser* f) { NewWebbrowser(f->GetWebUrl(), nullptr, back, false, -1, false); });
        break;
    case MainCommand::OpenClipboardUrl: OpenClipboardUrl(); break;
    case MainCommand::OpenLocalFile: OpenLocalFile(); break;
    case MainCommand::SavePage: onPage([](frmBrowser* f) { f->SaveWeb(); }); break;
    case MainCommand::SavePageAsPicture: SavePageAsPicture(false); break;
    case MainCommand::ClosePage: UnloadBrowser(g.gActivePage); break;
    case MainCommand::CloseAllTabs: CloseAllTabs(); break;
    case MainCommand::PageSetup: onPage([this](frmBrowser* f) { InvokeShellDocObjCommand(f, 259); }); break;
    case MainCommand::Print: onPage([this](frmBrowser* f) { InvokeShellDocObjCommand(f, 260); }); break;
    case MainCommand::PrintPreview: onPage([this](frmBrowser* f) { InvokeShellDocObjCommand(f, 277); }); break;
    case MainCommand::ImportFavorites: ImportFavorites(); break;
    case MainCommand::ExportFavorites: ExportFavorites(); break;
    case MainCommand::SavePageGroupTmp: SavePageGroupTmp(); break;
    case MainCommand::OpenPageGroupTmp: OpenPageGroupTmp(); break;
    case MainCommand::WorkOffline: ToggleWorkOffline(); break;
    case MainCommand::Exit: close(); break;
    case MainCommand::ToolbarsMenu: ToggleBarMenuItem(id); break;
    case MainCommand::SidebarMenu: ShowSidebarItem(id); break;
    case MainCommand::TextSizeMenu: DoTextSizeCommand(id); break;
    case MainCommand::ViewSource: onPage([](frmBrowser* f) { f->ViewSource(); }); break;
    case MainCommand::Hide: ShowMe(false); break;
    case MainCommand::FullScreen: ToggleFullScreen(); break;
    case MainCommand::PageManager: ShowPageManager(); break;
    case MainCommand::FindInPage: SendFindKeystroke(); break;
    case MainCommand::AddToFavorites: AddPageToFavorites(0); break;
    case MainCommand::RecentVisitMenu: DoRecentVisitCommand(id); break;
    case MainCommand::RecentClosedMenu: DoRecentClosedCommand(id); break;
    case MainCommand::OrganizeFavorites: OrganizeFavorites(); break;
    case MainCommand::ProxyMenu: DoProxyMenuCommand(id); break;
    case MainCommand::SetDefaultBrowser: RegisterAsDefaultBrowser(); break;
    case MainCommand::Options: ShowOptions(); break;
    case MainCommand::InternetOptions: ShowInternetOptions(); break;
    case MainCommand::CollectBoard: ShowCollectBoard(); break;
    case MainCommand::DownloadControlMenu: ToggleDownloadControl(id); break;
    case MainCommand::NoShowObject: onPage([this](frmBrowser* f) { NoShowObject(f); }); break;
    case MainCommand::NoShowFloat: onPage([this](frmBrowser* f) { NoShowFloat(f); }); break;
    case MainCommand::ClearMouseLimit: onPage([this](frmBrowser* f) { ClearMouseLimit(f); }); break;
    case MainCommand::AddToUrlFilter: onPage([](frmBrowser* f) { f->AddToUrlFilter(); }); break;
    // The zoom items have consecutive ids from 61, and the handler counts from 0: id 61 becomes 0
    // and id 64 becomes 3.
    case MainCommand::PageZoom: SetPageZoomItem(id - 61); break;
    case MainCommand::WindowMenu: DoWindowMenuCommand(id); break;
    case MainCommand::OnlineHelp: address = productHelp(); OpenAddressUrl(newtab, true, address); break;
    case MainCommand::HomeSite: address = productSite(); OpenAddressUrl(newtab, true, address); break;
    case MainCommand::NavigationSite: address = navigationSite(); OpenAddressUrl(newtab, true, address); break;
    case MainCommand::Feedback: address = productForum(); OpenAddressUrl(newtab, true, address); break;
    case MainCommand::Update:
        // The updater closes the browser when it installs: no question then.
        gIsUnload = 1;
        shell::ShellExecute(QString(), appGlobals().gAppPath + QStringLiteral("update"), {QStringLiteral("menu")});
        break;
    case MainCommand::About: ShowAbout(); break;
    case MainCommand::ErrorLog: ShowErrorLog(); break;
    case MainCommand::PreviousTab: NextLastTab(false); break;
    case MainCommand::NextTab: NextLastTab(true); break;
    // Goes straight to the opening method, without the test for the clearing item that
    // DoRecentVisitCommand makes.
    case MainCommand::OpenRecentVisit: OpenMoreFavorite(id); break;
    case MainCommand::OpenRecentClosed: OpenRecentClosedItem(id); break;
    case MainCommand::ZoomOut: ZoomPage(QStringLiteral("Narrow")); break;
    case MainCommand::ZoomIn: ZoomPage(QStringLiteral("Enlarge")); break;
    }
}

// ---- Preparing the main menu's pop-ups ---------------------------------------

void MDIFrmMain::InitMainMenuPopup(int position)
{
    // Sets the state of one pop-up of the main menu, chosen by its position in the bar. Moving a
    // top-level menu means changing the case numbers below too, as nothing else ties them to the
    // menus.
    UikitGlobals& u = uikitGlobals();
    const HMENU popup = GetSubMenu(u.gMainMenu, position);
    if (!popup)
        return;
    const bool open = pageOpen();
    // One value serves the items that make sense only with a page: enabled when at least one is
    // open, grey and disabled otherwise.
    const UINT enable = open ? MF_ENABLED : (MF_GRAYED | MF_DISABLED);
    switch (position) {
    case 0: // File
        for (UINT id : {87u, 88u, 86u})
            EnableMenuItem(popup, id, MF_BYCOMMAND | enable);
        // The mark is read from the global offline state on each call, so it is right even if
        // something else has changed that state.
        CheckMenuItem(popup, 12, MF_BYCOMMAND | (IsGlobalOffline() ? MF_CHECKED : MF_UNCHECKED));
        break;
    case 1: // View
        // These two items are addressed by position, the next one by command id. An item inserted
        // above them in the View menu would shift the positions but not the id.
        EnableMenuItem(popup, 3, MF_BYPOSITION | enable);
        EnableMenuItem(popup, 4, MF_BYPOSITION | enable);
        EnableMenuItem(popup, 29, MF_BYCOMMAND | enable);
        if (open && u.gTextSizeMenu)
            if (frmBrowser* f = pageForm(mainGlobals().gActivePage)) {
                const int size = f->WebFontSize();
                // The menu lists the sizes in reverse: size 4 marks item 0, size 2 marks item 2
                // and size 0 marks item 4. A size outside 0 to 4 leaves the mark where it was.
                if (size >= 0 && size <= 4)
                    u.gTextSizeMenu->CheckRadioItem(UINT(4 - size), false);
            }
        break;
    case 2: // Favourites
        if (u.gAddFavoriteItem)
            u.gAddFavoriteItem->EnableItem(open);
        break;
    case 4: // Page
        // Goes by position, so the whole Page menu is switched on or off, whatever its items are.
        for (int i = 0; i < GetMenuItemCount(popup); ++i)
            EnableMenuItem(popup, UINT(i), MF_BYPOSITION | enable);
        break;
    case 5: // Window
        FillWindowMenu();
        break;
    default: // Tools, Help: nothing
        break;
    }
}

// Rebuilds the page list behind the fixed items each time it is called, so the list needs no
// upkeep when pages open, close or move.
void MDIFrmMain::FillWindowMenu()
{
    cPopMenu* menu = uikitGlobals().gWindowMenu.get();
    if (!menu)
        return;
    // The first six items, 0 to 5, are fixed and stay. What an earlier call added, the separator
    // included, starts at item 6. With no page open the method stops after this, and no separator
    // is left behind.
    menu->RemoveItems(6, menu->GetItemCount() - 1);
    MainGlobals& g = mainGlobals();
    if (g.gPageCount < 1)
        return;
    struct Entry {
        int slot;
        int position;
    };
    QList<Entry> pages;
    // Slots are numbered from 1, and a closed page leaves its slot empty, so the whole range is
    // searched. A slot says nothing about the place in the tab bar; that is looked up separately
    // for the sort.
    for (int i = 1; i <= kMaxPages; ++i)
        if (g.gPages[size_t(i)])
            pages.append(Entry{i, PositionOfSlot(i)});
    // Entries with the same position keep their slot order, because the sort is stable.
    std::stable_sort(pages.begin(), pages.end(), [](const Entry& a, const Entry& b) { return a.position < b.position; });
    menu->Add(QString(), MF_SEPARATOR, 0, false);
    for (const Entry& e : pages) {
        frmBrowser* f = pageForm(e.slot);
        QString caption;
        if (f && f->FrameWindow())
            caption = f->FrameWindow()->windowTitle();
        // The limit of 32 is counted in GBK bytes, where a Chinese character takes two, so sixteen
        // of them fill it.
        caption = LeftBytesGbk(caption, 1, 32, QStringLiteral("..."));
        // The id carries the slot and not the tab position: slot 3 becomes 203, and
        // DoWindowMenuCommand takes the 200 off again. Moving tabs after the menu was filled
        // therefore does not change which page an item stands for.
        menu->Add(caption, e.slot == g.gActivePage ? MF_CHECKED : 0, quintptr(200 + e.slot), false);
    }
}

// ---- Handlers of the program-wide pop-up menus --------------------------------

void MDIFrmMain::ToggleDownloadControl(int id)
{
    // Without an active page nothing changes, the global settings included.
    frmBrowser* page = pageForm(mainGlobals().gActivePage);
    if (!page)
        return;
    AppGlobals& a = appGlobals();
    // The page and the global setting are each turned over from their own value. If the page has
    // images on and the global setting is 0, the page goes off and the setting becomes -1. The
    // flip needs 0 or -1, as in flipBarSwitch.
    auto flipBoth = [](int16_t& global, bool pageValue, auto setPage) {
        setPage(!pageValue);
        global = int16_t(~global);
    };
    switch (id) {
    case 48: flipBoth(a.gDlctlImage, page->DL_Image(), [page](bool v) { page->setDL_Image(v); }); break;
    case 49: flipBoth(a.gDlctlBgSound, page->DL_BgSound(), [page](bool v) { page->setDL_BgSound(v); }); break;
    case 50: flipBoth(a.gDlctlVideo, page->DL_Video(), [page](bool v) { page->setDL_Video(v); }); break;
    case 51: flipBoth(a.gDlctlScript, page->DL_Script(), [page](bool v) { page->setDL_Script(v); }); break;
    case 52: flipBoth(a.gDlctlActiveX, page->DL_ActiveX(), [page](bool v) { page->setDL_ActiveX(v); }); break;
    case 53:
        flipBoth(a.gDlctlJavaApplet, page->DL_JavaApplet(), [page](bool v) { page->setDL_JavaApplet(v); });
        break;
    case 85:
        flipBoth(a.gDlctlDlActiveX, page->Dl_DlActiveX(), [page](bool v) { page->setDl_DlActiveX(v); });
        break;
    // The two items for everything at once act on the page; the global settings are not touched
    // here.
    case 54: page->Dl_EnableAll(true); break;
    case 55: page->Dl_EnableAll(false); break;
    default: break;
    }
}

void MDIFrmMain::ToggleBarMenuItem(int id)
{
    switch (id) {
    case 14: ToggleMainToolbar(); break;
    case 15: ToggleAddressBar(); break;
    case 16: ToggleSearchBar(); break;
    case 17: ToggleTabBar(); break;
    case 18: ToggleSmallToolbar(); break;
    case 19: ToggleStatusBar(); break;
    case 20: ShowToolbarCustomizer(); break;
    case 21: ToggleLockToolbar(); break;
    case 506: ToggleTabsAtBottom(); break;
    default:
        // The plug-ins' tool bands have the other ids of the menu.
        if (cPlugins_Toolband* bands = pluginGlobals().gPluginToolbands.get()) bands->ShowBand(id);
        break;
    }
}

// A failure while showing the side panel ends in the step and does not reach the command routing.
void MDIFrmMain::ShowSidebarItem(int id)
{
    SkipOnFailure(QStringLiteral("ShowSidebarItem"), [&] {
        setShowFavorite(id);
    });
}

void MDIFrmMain::DoRecentVisitCommand(int id)
{
    // Item 36 clears the list; the other ids name an entry to open.
    if (id == 36)
        ClearMoreFavorite();
    else
        OpenMoreFavorite(id);
}

void MDIFrmMain::DoRecentClosedCommand(int id)
{
    // Item 38 opens the page manager; the other ids go to OpenRecentClosedItem, which checks their
    // range.
    if (id == 38)
        ShowPageManager();
    else
        OpenRecentClosedItem(id);
}

void MDIFrmMain::OpenRecentClosedItem(int id)
{
    // The item's id names the entry's place in the list (301 the oldest);
    // the list stays as it is.
    const int n = id - cClosedPages::kFirstId;
    // With five entries, ids 301 to 305 give 1 to 5 and pass, while 306 is ignored. The test also
    // covers ids from other menu items and a list that is now shorter than when the menu was
    // filled.
    if (n < 1 || n > gClosedPages().count())
        return;
    bool back = false;
    NewWebbrowser(gClosedPages().GetUrl(n), nullptr, back, false, -1, false);
}

// Three ranges of ids meet here: 72 starts another instance, 73 to 76 arrange the windows, and the
// rest are read as 200 plus a page slot. The returns leave the step's lambda, after which the
// method ends normally.
void MDIFrmMain::DoWindowMenuCommand(int id)
{
    SkipOnFailure(QStringLiteral("DoWindowMenuCommand"), [&] {
        switch (id) {
        case 72: StartAnotherInstance(); return;
        case 73:
        case 74:
        case 75:
        // Ids 73 to 76 become the modes 0 to 3 of ArrangePageWindows, so the two numberings must
        // be changed together.
        case 76: ArrangePageWindows(id - 73); return;
        default: break;
        }
        frmBrowser* page = pageForm(id - 200);
        if (!page)
            return; // the page was closed since the menu was filled
        // Bringing the page window to the top makes it the current page
        // through its own activation.
        if (auto* sub = qobject_cast<QMdiSubWindow*>(page->FrameWindow())) {
            // A page whose frame is not an MDI subwindow is passed over, as the cast gives null
            // for it.
            m_mdi->setActiveSubWindow(sub);
            sub->raise();
        }
    });
}

// The four methods below differ only in the menu they name. An id without an address in that menu
// gives an empty text, and nothing is opened.
void MDIFrmMain::openSiteItem(int which, int id)
{
    const QString url = SiteMenuUrl(SiteMenu(which), id);
    if (url.isEmpty())
        return;
    bool back = false;
    NewWebbrowser(url, nullptr, back, false, -1, false);
}

void MDIFrmMain::OpenToolSiteItem(int id) { openSiteItem(int(SiteMenu::Tools), id); }
void MDIFrmMain::OpenMailSiteItem(int id) { openSiteItem(int(SiteMenu::Mails), id); }
void MDIFrmMain::OpenShopSiteItem(int id) { openSiteItem(int(SiteMenu::Shops), id); }
void MDIFrmMain::OpenCoolSiteItem(int id) { openSiteItem(int(SiteMenu::Cools), id); }

// Writes the number to the settings file at once, without keeping it in a global setting.
void MDIFrmMain::SaveStyle(int style)
{
    cINIFile ini;
    ini.IniFile = TarnwickIniPath();
    ini.WriteKey(QStringLiteral("Toolbars"), QStringLiteral("pDefault"), QString::number(style));
}

// ---- Page and window commands -----------------------------------------------

void MDIFrmMain::NewBlankPage()
{
    MainGlobals& g = mainGlobals();
    bool back = false;
    // The blank page opens right behind the active one: with the active page at position 3 it goes
    // to 4. Without an active page the place is -1, the value the other commands here pass as
    // well.
    const int at = g.gActivePage < 1 ? -1 : PositionOfSlot(g.gActivePage) + 1;
    NewWebbrowser(QStringLiteral("about:blank"), nullptr, back, false, at, false);
}

void MDIFrmMain::OpenLocalFile()
{
    OpenSaveDlg dlg;
    dlg.Filter = QStringLiteral("网页文件(*.html;*.htm)|*.html;*.htm|所有文件(*.*)|*.*");
    // A cancelled dialog and an empty file name both leave the pages as they are.
    if (!dlg.ShowOpen(this) || dlg.FileName.isEmpty())
        return;
    bool back = false;
    NewWebbrowser(dlg.FileName, nullptr, back, false, -1, false);
}

// Slot 0 stands for the active page, another number for the page in that slot.
void MDIFrmMain::AddPageToFavorites(int slot)
{
    MainGlobals& g = mainGlobals();
    if (g.gPageCount < 1)
        return;
    frmBrowser* page = pageForm(slot == 0 ? g.gActivePage : slot);
    if (!page)
        return;
    page->AddToFavorite();
    // Pending events are handled before the favourites are refreshed. Since such an event may
    // close the page, the page pointer must not be used after this line.
    QCoreApplication::processEvents();
    RefreshFavorite(0);
}

void MDIFrmMain::StartAnotherInstance()
{
    AppGlobals& a = appGlobals();
    // Without a configured name the running program's own is used, less its last extension:
    // "app.v2.exe" gives "app.v2". The name is joined directly to gAppPath, which therefore has to
    // end with a separator.
    const QString exe = a.gAppExeName.isEmpty() ? QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName()
                                                : a.gAppExeName;
    // Minimised with the focus, without arguments; the new process follows
    // the single-instance rules of every start.
    shell::ShellExecute(QString(), a.gAppPath + exe, {}, {}, shell::ShowWindow::Minimized);
}

// Mode 0 cascades, 1 and 2 tile in the two directions, and 3 lines up the minimised windows. The
// windows are collected first, then placed with page activation held back, and the current page is
// brought to the front last.
void MDIFrmMain::ArrangePageWindows(int n)
{
    MainGlobals& g = mainGlobals();
    // The page current now stays current and ends in front: the windows
    // changing state must not make another page current on the way.
    frmBrowser* current = pageForm(g.gActivePage);
    auto* currentFrame = current ? qobject_cast<QMdiSubWindow*>(current->FrameWindow()) : nullptr;
    // The page windows in tab order; cascading and tiling place the ones
    // shown, arranging icons the minimised ones.
    QList<QMdiSubWindow*> shown, minimised;
    // Tab positions count from 1 to count() inclusive. Without a tab bar both lists stay empty and
    // no window is moved.
    for (int position = 1; m_TabBar && position <= int(m_TabBar->count()); ++position)
        if (frmBrowser* f = pageForm(SlotAtPosition(position)))
            if (auto* sub = qobject_cast<QMdiSubWindow*>(f->FrameWindow()))
                (sub->isMinimized() ? minimised : shown).append(sub);
    const QSize area = m_mdi->viewport()->size();
    auto place = [](const QList<QMdiSubWindow*>& windows, const QList<QRect>& places) {
        // Stops at the shorter list, so a geometry function that returns fewer places than windows
        // leaves the rest where they are.
        for (qsizetype i = 0; i < windows.size() && i < places.size(); ++i) {
            // A maximised window has to be restored before it can take a size of its own.
            // Minimised ones skip this, or mode 3 would open them.
            if (!windows.at(i)->isMinimized())
                windows.at(i)->showNormal();
            windows.at(i)->setGeometry(places.at(i));
            // Windows are raised in list order, so the last one ends on top; the cascade moves the
            // current page to the end of the list for this reason.
            windows.at(i)->raise();
        }
    };
    // From here to the reset at the end there must be no early return: the flag would stay set and
    // later activations would be held back too. Painting is off for the same stretch, so the
    // intermediate positions do not show.
    g.gNoPageActivate = true;
    m_mdi->setUpdatesEnabled(false);
    switch (n) {
    case 0:
        // The current page last, on top of the others.
        if (currentFrame && shown.removeOne(currentFrame))
            shown.append(currentFrame);
        // Every page keeps a size of its own that shows it (the area's
        // cascade would shrink frameless pages to nothing).
        place(shown, CascadeGeometries(int(shown.size()), area));
        break;
    case 1:
    // Both tiling modes share the call; mode 1 passes true for the direction and mode 2 false.
    case 2: place(shown, TileGeometries(n == 1, int(shown.size()), area)); break;
    case 3: {
        // Each minimised page gets the place of a minimised window's
        // caption (a title bar's size while it has none yet).
        QSize icon = minimised.isEmpty() ? QSize() : minimised.first()->size();
        // A size below 2 in either direction counts as none yet, and an empty list gives an
        // invalid size that also fails the test. The places are then 160 wide and as high as the
        // style's title bar.
        if (icon.width() < 2 || icon.height() < 2)
            icon = QSize(160, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this));
        place(minimised, IconGeometries(int(minimised.size()), area, icon));
        break;
    }
    default: break;
    }
    // The current page stays on top.
    if (currentFrame && n >= 0 && n <= 2) {
        // After tiling, the window raised last is simply the last tab, so the current page is
        // raised and activated again. Mode 3 leaves the shown windows alone and skips this.
        currentFrame->raise();
        m_mdi->setActiveSubWindow(currentFrame);
    }
    m_mdi->setUpdatesEnabled(true);
    m_mdi->update();
    // Cleared only after the activation above, which is thus still covered by the flag.
    g.gNoPageActivate = false;
}

void MDIFrmMain::ShowAbout()
{
    // The window is not modal and outlives this method; Qt deletes it when it is closed, so no
    // pointer to it is kept.
    auto* about = new frmAbout(this);
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->show();
}

void MDIFrmMain::ShowErrorLog() { appGlobals().gErrorLog.ShowLog(); }

void MDIFrmMain::ToggleWorkOffline()
{
    cSmpMenu* item = uikitGlobals().gWorkOfflineItem.get();
    if (!item)
        return;
    // The check mark is turned over first and then read back, so the global state is set from what
    // the menu shows.
    item->CheckItem(!item->GetCheckState());
    SetGlobalOffline(item->GetCheckState() ? 1 : 0);
}

void MDIFrmMain::SendFindKeystroke()
{
    QWidget* target = QApplication::focusWidget();
    if (!target)
        return;
    // The text is the control character that goes with Ctrl+F, number 6 because F is the sixth
    // letter. sendEvent handles an event before it returns, so these two may live on the stack;
    // posted events would have to be on the heap.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier, QStringLiteral("\x06"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F, Qt::ControlModifier, QStringLiteral("\x06"));
    QCoreApplication::sendEvent(target, &press);
    QCoreApplication::sendEvent(target, &release);
}

void MDIFrmMain::InvokeShellDocObjCommand(frmBrowser* page, int command)
{
    // The page must not be null; DoMainMenuCommand makes sure of that by calling through its
    // onPage helper.
    page->InvokeShellDocObjCommand(command);
}

// ---- Quick options ------------------------------------------------------------

void MDIFrmMain::PopPageRuleMenu(int x, int y)
{
    cPopMenu* menu = quickOptionMenus().gQuickOptionMenu.get();
    if (!menu)
        return;
    // The marks are refreshed just before the menu opens, so they show the settings as they are
    // now.
    RefreshOptionsPopupMenu();
    // With TPM_RETURNCMD the choice comes back as the return value and is not sent as a
    // WM_COMMAND, so it does not pass through SubCls_WM_COMMAND. A menu closed without a choice
    // gives 0, which is handed on as well.
    const int id = menu->Popup2(this, false, x, y, TPM_RETURNCMD);
    DoQuickOptionCommand(id);
}

// ---- Tool windows and dialogs ---------------------------------------------------

void MDIFrmMain::ShowOptions()
{
    // The options dialog builds on this window; showing it is this
    // window's command, so the window reaches into the options here.
    SkipOnFailure(QStringLiteral("ShowOptions"), [this] { ShowOptionFrame(this); });
}

void MDIFrmMain::EnableOptionButton(bool nEnabled)
{
    // The wrapper exists only after CreateMainToolbar has got far enough; before that, or if the
    // toolbar failed, the call has no effect.
    if (m_tbrMainButtons)
        m_tbrMainButtons->EnableButton(112, nEnabled);
}
void MDIFrmMain::ShowInternetOptions()
{
    SkipOnFailure(QStringLiteral("ShowInternetOptions"), [this] {
        // show() returns at once, so the proxy state cannot be refreshed after it; the dialog gets
        // a callback for that. Closing the dialog deletes it.
        auto* dialog = new frmInternetOptions(this, [this] { RefreshProxyState(); });
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
    });
}

// An empty address opens a blank page. Failure is reported by an exception and not by a result,
// and no step catches it here, so the caller has to be ready for it.
void MDIFrmMain::NewIE(const QString& url)
{
    const QString address = url.isEmpty() ? QStringLiteral("about:blank") : url;
    if (!shell::OpenInDefaultBrowser(address))
        throw AppError(AppError::InvalidProcedureCall,
                       QStringLiteral("The desktop's browser did not open %1").arg(address));
}
void MDIFrmMain::ShowCollectBoard()
{
    // The leading :: reaches the free function that shows the board; without it the method would
    // call itself.
    SkipOnFailure(QStringLiteral("ShowCollectBoard"), [this] { ::ShowCollectBoard(this); });
}

void MDIFrmMain::CollectBoardAddTab(const QString& text)
{
    // The free function returns the board it shows, so adding text also brings the board up. The
    // text is captured by reference, which is enough because the step runs before this method
    // returns.
    SkipOnFailure(QStringLiteral("CollectBoardAddTab"), [this, &text] { ::ShowCollectBoard(this).AddTab(text); });
}

// ---- The page lists' windows ---------------------------------------------------

void MDIFrmMain::ShowPageManager()
{
    SkipOnFailure(QStringLiteral("ShowPageManager"), [this] { ShowDefaultPageManager(this); });
}

void MDIFrmMain::ShowCloseLike(int slot)
{
    SkipOnFailure(QStringLiteral("ShowCloseLike"), [this, slot] {
        // The dialog lives on the stack and is destroyed when the step ends, so its work has to be
        // finished by the time IniMe returns.
        frmCloseLike dialog(this);
        dialog.IniMe(slot, this);
    });
}
