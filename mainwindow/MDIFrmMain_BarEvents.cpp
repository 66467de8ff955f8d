// What the rebar and the address, main, side-panel and small toolbars do
// when they are clicked, dropped down, right-clicked or resized.
#include "mainwindow/MDIFrmMain.h"
#include "app/mSkipStep.h"

#include "favorites/cClosedPages.h"

#include "app/AppGlobals.h"
#include "app/mSettingIO.h"
#include "mainwindow/MainBars.h"
#include "mainstate/MainGlobals.h"
#include "mainwindow/mBarTables.h"
#include "mainwindow/mPanelLayout.h"
#include "pagehost/frmBrowser.h"
#include "platform/AppError.h"
#include "platform/cmnctrl_rebar.h"
#include "platform/cmnctrl_toolbar.h"
#include "platform/webctl_WebBrowserControl.h"
#include "uikit/UikitGlobals.h"
#include "uikit/cPopMenu.h"
#include "uikit/mMenuResource.h"

#include <QComboBox>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>

namespace {

// Looks up a drop-down menu stored among the toolbar's tags under the given key. A missing toolbar
// gives null, and the callers test the result before use. They hold the shared pointer while the
// menu is open, so it stays alive for that time.
std::shared_ptr<cPopMenu> taggedMenu(CmnToolbar* bar, const char* key)
{
    return bar ? bar->Tags().ItemAs<std::shared_ptr<cPopMenu>>(QString::fromLatin1(key)) : nullptr;
}

// Lays a box out over the placeholder button 101 of its toolbar so that it
// fills the band: the placeholder takes what the other buttons leave (at
// least 30 pixels), the box stands 5 pixels in, 6 narrower, centred in the
// toolbar's height.
void fitBoxToPlaceholder(CmnToolbar* bar, QComboBox* box, int cX, int cY, int least = 30)
{
    if (!bar || !box) return;
    // The rectangle is read before SetButtonWidth changes it, because the calculation takes the
    // placeholder's present width along with the bar's ideal width.
    const CmnRect r = bar->GetButtonRect(101);
    const int w = PlaceholderWidth(cX, bar->GetIdealSize().width(), r.Right - r.Left, least);
    bar->SetButtonWidth(101, w);
    // A combo box keeps the height of its edit field: it is centred rather
    // than stretched to the bar's height.
    const int h = qMin(box->sizeHint().height(), cY);
    // h is capped at cY, so the top offset cannot go below zero. With cY 30, h 22 and w 206 the
    // box stands at (5, 4) and is 200 wide.
    box->setGeometry(5, RoundHalfEven((cY - h) / 2.0), w - 6, h);
    box->update();
}

} // namespace

// Wires each toolbar that exists and leaves out the missing ones. Run it once per set of toolbars:
// the slots are lambdas, which Qt cannot recognise as duplicates, so a second run would make every
// handler fire twice.
void MDIFrmMain::connectBarEvents()
{
    // Every handler runs inside the control's event: nothing may escape it.
    if (m_cTbrAddress) {
        connect(m_cTbrAddress, &CmnToolbar::ButtonClick, this,
                [this](int id) { SkipOnFailure(QStringLiteral("m_cTbrAddress_ButtonClick"), [&] { m_cTbrAddress_ButtonClick(id); }); });
        connect(m_cTbrAddress, &CmnToolbar::DropDown, this, [this](int id, int l, int t, int r, int b) {
            SkipOnFailure(QStringLiteral("m_cTbrAddress_DropDown"), [&] { m_cTbrAddress_DropDown(id, l, t, r, b); });
        });
        connect(m_cTbrAddress, &CmnToolbar::OnSize, this,
                [this](int cx, int cy) { SkipOnFailure(QStringLiteral("m_cTbrAddress_OnSize"), [&] { m_cTbrAddress_OnSize(cx, cy); }); });
        connect(m_cTbrAddress, &CmnToolbar::RClick, this, [this] { SkipOnFailure(QStringLiteral("popMenuLockToolBar"), [&] { popMenuLockToolBar(); }); });
    }
    if (mcTbrSearch)
        connect(mcTbrSearch, &CmnToolbar::OnSize, this,
                [this](int cx, int cy) { SkipOnFailure(QStringLiteral("mcTbrSearch_OnSize"), [&] { mcTbrSearch_OnSize(cx, cy); }); });
    // Stands outside the null test, so it runs even when mcTbrSearch is missing.
    connectSearchToolbar();
    if (m_tbrMain) {
        connect(m_tbrMain, &CmnToolbar::ButtonClick, this,
                [this](int id) { SkipOnFailure(QStringLiteral("m_cTbrMain_ButtonClick"), [&] { m_cTbrMain_ButtonClick(id); }); });
        connect(m_tbrMain, &CmnToolbar::DropDown, this, [this](int id, int l, int t, int r, int b) {
            SkipOnFailure(QStringLiteral("m_cTbrMain_DropDown"), [&] { m_cTbrMain_DropDown(id, l, t, r, b); });
        });
        connect(m_tbrMain, &CmnToolbar::RClick, this, [this] { SkipOnFailure(QStringLiteral("popMenuLockToolBar"), [&] { popMenuLockToolBar(); }); });
    }
    if (m_cTbrSidebar)
        connect(m_cTbrSidebar, &CmnToolbar::ButtonClick, this,
                [this](int id) { SkipOnFailure(QStringLiteral("m_cTbrSidebar_ButtonClick"), [&] { m_cTbrSidebar_ButtonClick(id); }); });
    if (m_tbrSmall) {
        connect(m_tbrSmall, &CmnToolbar::ButtonClick, this,
                [this](int id) { SkipOnFailure(QStringLiteral("m_cTbrSmall_ButtonClick"), [&] { m_cTbrSmall_ButtonClick(id); }); });
        connect(m_tbrSmall, &CmnToolbar::DropDown, this, [this](int id, int l, int t, int r, int b) {
            SkipOnFailure(QStringLiteral("m_cTbrSmall_DropDown"), [&] { m_cTbrSmall_DropDown(id, l, t, r, b); });
        });
        connect(m_tbrSmall, &CmnToolbar::RClick, this, [this] { SkipOnFailure(QStringLiteral("popMenuLockToolBar"), [&] { popMenuLockToolBar(); }); });
    }
}

// ---- Rebar ----------------------------------------------------------------

void MDIFrmMain::m_cRebar_ChevronPushed(int id, int index, int cLeft, int cTop, int cRight, int cBottom)
{
    Q_UNUSED(index);
    Q_UNUSED(cTop);
    Q_UNUSED(cRight);
    // The left and bottom edges place the menu directly under the chevron. They end up in
    // QMenu::exec for the search band, so they have to be screen coordinates. Bands other than
    // these two do nothing here.
    if (id == BandId::MenuBar) PopChevronMenu(cLeft, cBottom);
    if (id == BandId::Search) PopSearchChevronMenu(cLeft, cBottom);
}

void MDIFrmMain::PopSearchChevronMenu(int x, int y)
{
    // The buttons the narrow band cuts off, as menu items.
    if (!mcTbrSearch) return;
    QMenu menu(this);
    for (int i = 0; i < mcTbrSearch->ButtonCount(); ++i) {
        const int id = mcTbrSearch->FindButton(i, false);
        const CmnRect r = mcTbrSearch->GetButtonRect(id);
        // Leaves out the placeholder under the search box, buttons that fit entirely, and buttons
        // of zero width. A button only partly cut off is listed: in a bar 200 wide, one spanning
        // 190 to 214 gets an item, while one ending at exactly 200 does not.
        if (id == 101 || r.Right <= mcTbrSearch->Width() || r.Right == r.Left) continue;
        QString text = mcTbrSearch->GetButtonText(id);
        // A button without a caption borrows its tooltip text, as its menu item would otherwise be
        // blank.
        if (text.isEmpty()) mcTbrSearch_OnToolTipText(id, text);
        menu.addAction(text)->setData(id);
    }
    if (menu.isEmpty()) return;
    // exec returns null when the menu is dismissed. A choice goes through the same handler as a
    // click on the button, with the button id carried in the action's data.
    if (QAction* chosen = menu.exec(QPoint(x, y)))
        SkipOnFailure(QStringLiteral("mcTbrSearch_ButtonClick"), [&] { mcTbrSearch_ButtonClick(chosen->data().toInt()); });
}

void MDIFrmMain::PopChevronMenu(int x, int y)
{
    if (!mcTbrMainMenu) return;
    const int n = mcTbrMainMenu->ButtonCount();
    QVector<int> rights;
    // Right edges are collected in the order of the buttons, because the index found from them is
    // used below as a position in the main menu. The bar's buttons and the main menu's entries
    // must therefore keep the same order.
    for (int i = 0; i < n; ++i) rights.append(mcTbrMainMenu->GetButtonRect(mcTbrMainMenu->FindButton(i, false)).Right);
    const int first = FirstHiddenButton(rights, mcTbrMainMenu->Width());
    // An index at or past the button count means that no button is cut off, so there is nothing to
    // show.
    if (first >= n) return;
    const HMENU mainMenu = uikitGlobals().gMainMenu;
    const HMENU temp = CreatePopupMenu();
    // Borrows the main menu's own sub-menus instead of copying them, so their items and states are
    // the ones the main menu has. With first equal to 4, entries 4 up to the last are added.
    for (int pos = first; pos < GetMenuItemCount(mainMenu); ++pos)
        AppendMenuW(temp, MF_POPUP, GetSubMenu(mainMenu, pos), GetMenuItemText(mainMenu, pos, true));
    TrackPopupMenu(temp, 0, x, y, this);
    // The sub-menus belong to the main menu: take them out before the
    // temporary menu goes.
    while (GetMenuItemCount(temp) > 0) RemoveMenu(temp, 0, MF_BYPOSITION);
    // In Win32, destroying a menu also destroys the sub-menus still attached to it, which would
    // leave gMainMenu holding dead handles. The temporary menu has to be empty by this point.
    DestroyMenu(temp);
}

void MDIFrmMain::m_cRebar_HeightChange(int cY)
{
    if (!m_pctReBar) return;
    // Where the holder still arranges the boxes itself (their toolbars are
    // missing) the rebar keeps its height within it.
    // The rebar's own height follows in both cases: a height fixed while
    // the holder still arranged the boxes would otherwise keep the rebar
    // from growing when a band grows later (the tab band, for one).
    m_rebar->setFixedHeight(cY);
    if (!m_pctReBar->layout())
        m_pctReBar->setFixedHeight(cY);
}

void MDIFrmMain::m_cRebar_NotifyMessage(const CmnNotify& notify)
{
    try {
        // Only a change in a band child's size matters here. It leads to the same layout functions
        // as the toolbars' own OnSize, so a box may be laid out twice for one change; each pass
        // works from the sizes then current.
        if (notify.code != Rb::RBN_CHILDSIZE) return;
        const int w = notify.child.Right - notify.child.Left;
        const int h = notify.child.Bottom - notify.child.Top;
        if (notify.bandId == BandId::Address)
            m_cTbrAddress_OnSize(w, h);
        else if (notify.bandId == BandId::Search)
            mcTbrSearch_OnSize(w, h);
    } catch (...) {
        // Not skipped: the failure is told to the user.
        QMessageBox::information(this, QStringLiteral("澜钧浏览器"), CurrentFailure().description, QMessageBox::Ok);
    }
}

// ---- Address toolbar --------------------------------------------------------

void MDIFrmMain::m_cTbrAddress_ButtonClick(int id)
{
    // Uses the mode set for plain Enter, whatever modifier keys are held during the click.
    if (id == 102) OpenAddressByMode(appGlobals().gAddbarKeyEnter);
}

void MDIFrmMain::m_cTbrAddress_DropDown(int id, int bLeft, int bTop, int bRight, int bBottom)
{
    Q_UNUSED(bTop);
    Q_UNUSED(bRight);
    if (id != 102) return;
    // The go menu under the box's left edge.
    if (!mTurnToMenu) return;
    // Popup returns the chosen command, and GoAddress ignores numbers it has no case for, such as
    // 0. Command 203, for example, opens search address 3.
    GoAddress(mTurnToMenu->Popup(false, bLeft, bBottom, TPM_RETURNCMD));
}

void MDIFrmMain::m_cTbrAddress_OnSize(int cX, int cY) { fitBoxToPlaceholder(m_cTbrAddress, m_cmbAdd, cX, cY); }

void MDIFrmMain::mcTbrSearch_OnSize(int cX, int cY)
{
    // The search box has its own least width in place of the default 30 pixels that the address
    // box uses.
    fitBoxToPlaceholder(mcTbrSearch, m_cmbSearch, cX, cY, kSearchPlaceholderLeast);
}

void MDIFrmMain::popMenuLockToolBar()
{
    // Shared by the right-click of the address, main and small toolbars. TPM_RETURNCMD is not
    // passed and no result is read, so the choice is not acted on here.
    if (cPopMenu* menu = uikitGlobals().gToolbarsMenu.get()) menu->Popup2(this, true, 0, 0, 0);
}

// ---- Main toolbar -----------------------------------------------------------

void MDIFrmMain::m_cTbrMain_ButtonClick(int id)
{
    MainGlobals& g = mainGlobals();
    frmBrowser* page = pageForm(g.gActivePage);
    // Stays null when there is no active page. The cases that need a page or its control test for
    // it, so those buttons then do nothing.
    webctl::WebBrowserControl* web = page ? page->webMe() : nullptr;
    switch (id) {
    case 102:
        if (web) SkipOnFailure(QStringLiteral("GoBack"), [&] { web->GoBack(); });
        break;
    case 103:
        if (web) SkipOnFailure(QStringLiteral("GoForward"), [&] { web->GoForward(); });
        break;
    case 104:
        if (web) SkipOnFailure(QStringLiteral("Stop"), [&] { web->Stop(); });
        break;
    case 105:
        if (page) SkipOnFailure(QStringLiteral("RefreshWeb"), [&] { page->RefreshWeb(); });
        break;
    case 110:
        SkipOnFailure(QStringLiteral("m_cTbrMain_ButtonClick"), [&] {
            // This return leaves only the lambda; the switch still reaches its break.
            if (gClosedPages().count() < 1) return;
            bool back = false;
            NewWebbrowser(gClosedPages().GetLastUrl(), nullptr, back, false, -1, false);
        });
        break;
    case 119:
        SkipOnFailure(QStringLiteral("m_cTbrMain_ButtonClick"), [&] {
            // Starts as the current page, but OpenAddressUrl switches to a new one when no page is
            // open or gIsNew is 1. The false passed as its second argument keeps the home page out
            // of the typed-address history.
            bool newtab = false;
            QString home = appGlobals().gIndexPage;
            // The address must not be empty: OpenAddressUrl takes an empty one to mean the text in
            // the address box, and the home button would open that instead.
            if (home.isEmpty()) home = BuiltInHomePage();
            OpenAddressUrl(newtab, false, home);
        });
        break;
    default:
        break;
    }
}

void MDIFrmMain::m_cTbrMain_DropDown(int id, int bLeft, int bTop, int bRight, int bBottom)
{
    Q_UNUSED(bTop);
    Q_UNUSED(bRight);
    UikitGlobals& u = uikitGlobals();
    // For menus whose choice is not handled in this function: no TPM_RETURNCMD is passed and the
    // result is dropped. The menu opens under the button's left edge, and a null menu is passed
    // over.
    const auto post = [&](cPopMenu* menu) {
        if (menu) TrackPopupMenu(menu->hwnd(), 0, bLeft, bBottom, this);
    };
    switch (id) {
    case 102:
    case 103: {
        frmBrowser* page = pageForm(mainGlobals().gActivePage);
        if (!page) return;
        const std::shared_ptr<cPopMenu> menu = taggedMenu(m_tbrMain, id == 102 ? "back" : "forward");
        if (!menu) return;
        // The page gets the menu before it is shown, with 16 for back and 32 for forward, so this
        // call has to stay ahead of Popup2.
        page->SetHistoryButton(id == 102 ? 16 : 32, *menu);
        const int chosen = menu->Popup2(this, false, bLeft, bBottom, int(TPM_RETURNCMD));
        // The command number is the distance to travel, negative for back: choice 3 in the back
        // menu gives WebGo(-3), in the forward menu WebGo(3). Anything below 1 leaves the page
        // where it is.
        if (chosen >= 1) page->WebGo(id == 102 ? -chosen : chosen);
        break;
    }
    case 110: post(u.gRecentClosedMenu.get()); break;
    case 121: post(u.gSiteToolsMenu.get()); break;
    case 122: post(u.gSiteMailsMenu.get()); break;
    case 123: post(u.gSiteShopsMenu.get()); break;
    case 124: post(u.gSiteCoolsMenu.get()); break;
    default: break;
    }
}

// ---- Side-panel toolbar -----------------------------------------------------

void MDIFrmMain::m_cTbrSidebar_ButtonClick(int id)
{
    switch (id) {
    case 101:
        AddPageToFavorites(0);
        break;
    case 102:
        OrganizeFavorites();
        break;
    case 104: {
        // Docked while the toggle is on, floating in its own window else.
        const int state = m_cTbrSidebar ? m_cTbrSidebar->GetButtonState(104) : 0;
        // The argument is true for floating. The sign test comes first because a negative state
        // such as -1 has every bit set and would otherwise pass for checked; here it counts as
        // unchecked, as does a missing toolbar.
        DockOrFloatSidebar(!(state >= 0 && (state & Tb::TBSTATE_CHECKED)));
        break;
    }
    case 105:
        setShowFavorite(0);
        break;
    default:
        break;
    }
}

// ---- Small toolbar ----------------------------------------------------------

void MDIFrmMain::m_cTbrSmall_ButtonClick(int id)
{
    MainGlobals& g = mainGlobals();
    frmBrowser* page = pageForm(g.gActivePage);
    QWidget* frame = page ? page->FrameWindow() : nullptr;
    switch (id) {
    case 101: SkipOnFailure(QStringLiteral("NextLastTab"), [&] { NextLastTab(false); }); break;
    case 102: SkipOnFailure(QStringLiteral("NextLastTab"), [&] { NextLastTab(true); }); break;
    case 103:
        if (frame) {
            // The button toggles: a minimized page is restored, any other is minimized.
            if (frame->isMinimized())
                frame->showNormal();
            else
                frame->showMinimized();
        }
        break;
    case 104:
        if (frame) {
            // Only a page in its normal size is maximized. A minimized page returns to normal
            // first, so it takes a second click to fill the area.
            if (frame->isMinimized() || frame->isMaximized())
                frame->showNormal();
            else
                frame->showMaximized();
        }
        break;
    case 105: SkipOnFailure(QStringLiteral("ClosePage"), [&] { ClosePage(0); }); break;
    case 107: {
        const int state = m_tbrSmall ? m_tbrSmall->GetButtonState(107) : -1;
        // The lock is one setting for the whole program, unlike button 108 below, which writes to
        // the active page alone. An unreadable state, given as a negative number, counts as off.
        appGlobals().gLockPresentWeb = (state >= 0 && (state & Tb::TBSTATE_CHECKED)) ? 1 : 0;
        break;
    }
    case 108:
        if (page) page->IsAllOpenNew = m_tbrSmall && m_tbrSmall->IsButtonChecked(108) ? 1 : 0;
        break;
    default:
        break;
    }
}

void MDIFrmMain::m_cTbrSmall_DropDown(int id, int bLeft, int bTop, int bRight, int bBottom)
{
    Q_UNUSED(bTop);
    Q_UNUSED(bRight);
    MainGlobals& g = mainGlobals();
    if (id == 104) {
        const std::shared_ptr<cPopMenu> menu = taggedMenu(m_tbrSmall, "max");
        if (!menu) return;
        // 102 maximizes all pages and 101 restores them; any other result, including a dismissed
        // menu, changes nothing.
        const int chosen = menu->Popup2(this, false, bLeft, bBottom, int(TPM_RETURNCMD));
        if (chosen == 101 || chosen == 102) arrangeAllPages(chosen == 102);
        return;
    }
    if (id != 105) return;
    const std::shared_ptr<cPopMenu> menu = taggedMenu(m_tbrSmall, "close");
    if (!menu) return;
    switch (menu->Popup2(this, false, bLeft, bBottom, int(TPM_RETURNCMD))) {
    case 101:
        // Every page but the current one, or those whose tabs are not selected.
        if (g.gPageCount <= 1) return;
        if (g.gSelectedTabCount <= 0) {
            // Closes the pages before the current one, which moves it to position 1; the next call
            // then closes from position 2 on. With five pages and the third current, the ranges
            // are 1 to 2, then 2 to 3. The order matters because gPageCount is read again after
            // the first call. A current page already in first place gives the empty range 1 to 0.
            unloadBrowsers(1, PositionOfSlot(g.gActivePage) - 1);
            unloadBrowsers(2, g.gPageCount);
        } else {
            CloseSelectedTabs(true);
        }
        break;
    case 102:
        if (g.gPageCount > 0) ShowCloseLike(g.gActivePage);
        break;
    case 103: CloseAllTabs(); break;
    case 104: ClosePage(0); break;
    default: break;
    }
}

void MDIFrmMain::arrangeAllPages(bool maximise)
{
    MainGlobals& g = mainGlobals();
    // Raised for the whole run, since showing and raising windows can activate each in turn, and
    // lowered only after the final activation below.
    g.gNoPageActivate = true;
    // The current page and those below it, top to bottom, handled from the
    // bottom up: the current page ends in front.
    const QList<QMdiSubWindow*> windows = ListPageWindows();
    m_mdi->setUpdatesEnabled(false);
    // The index is signed so that it can fall to -1 and end the loop. An empty list starts at -1
    // and skips it.
    for (qsizetype i = windows.size() - 1; i >= 0; --i) {
        QMdiSubWindow* w = windows[i];
        if (maximise) {
            w->raise();
            w->showMaximized();
        } else {
            w->showNormal();
        }
    }
    // The list begins with the current page, so activating its first window keeps the user on the
    // same page after all the others have been shown.
    if (!windows.isEmpty())
        m_mdi->setActiveSubWindow(windows.first());
    // Painting was held back while the windows changed one by one; the area is now drawn once in
    // its final arrangement.
    m_mdi->setUpdatesEnabled(true);
    m_mdi->update();
    g.gNoPageActivate = false;
}
