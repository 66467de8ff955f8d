// The menu bar: the toolbar mcTbrMainMenu drops the main menu's pop-ups,
// switches between them with the mouse and with Left and Right (through the
// menu message hook), opens them with Alt and a letter or from its keyboard
// mode, prepares every pop-up before it opens, and shows the help of a
// highlighted item in the status bar. Also the pop-up menus made at load and
// the window's keyboard shortcuts for tabs and focus.
#include "mainwindow/MDIFrmMain.h"
#include "platform/addresstext.h"
#include "app/mSkipStep.h"

#include "favorites/cClosedPages.h"

#include "app/AppGlobals.h"
#include "favorites/mFavorites.h"
#include "mainstate/MainGlobals.h"
#include "mainwindow/mMenuBar.h"
#include "pagehost/cLBrowser.h"
#include "pagehost/frmBrowser.h"
#include "platform/AppError.h"
#include "platform/cmnctrl_toolbar.h"
#include "platform/hook.h"
#include "uikit/UikitGlobals.h"
#include "uikit/cPopMenu.h"
#include "uikit/cShowFilePropertyWindow.h"
#include "uikit/mMenuItemAccess.h"
#include "uikit/mMenuMsgHook.h"
#include "uikit/mMenuResource.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace {

constexpr int kButtonPressedEnabled = Tb::TBSTATE_PRESSED | Tb::TBSTATE_ENABLED;
constexpr int kButtonEnabled = Tb::TBSTATE_ENABLED;

// Works on virtual key codes, where letters and digits share their codes with upper-case ASCII. A
// code of 97, the character 'a', is really the numeric keypad's 1 and is refused.
bool isAcceleratorKey(int key) { return (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'); }

} // namespace

// What the menu message hook calls on this window.
class MDIFrmMain::MenuHookTarget : public IMenuHookTarget {
public:
    explicit MenuHookTarget(MDIFrmMain* w) : m_w(w) {}
    QWidget* MenuOwnerWindow() override { return m_w; }
    void DropMenu_ShowNextMenu(bool nNext) override { m_w->DropMenu_ShowNextMenu(nNext); }
    void DropMenu_MouseMove(int x, int y) override { m_w->DropMenu_MouseMove(x, y); }
    HMENU LastMenuSelect() const override { return HMENU(appGlobals().gLastMenuSelect); }
    QVector<MenuHookFolder> FavoriteFolders() const override;
    void OnFavoriteMenuRButtonUp(int position, HMENU menu) override { m_w->OnFavoriteMenuRButtonUp(position, menu); }
    void DelMoreFavorite(int index) override { m_w->DelMoreFavorite(index); }
    void OpenFolderInShell(const QString& path) override { cShowFilePropertyWindow().ShowProps(path, 1, nullptr); }

private:
    MDIFrmMain* m_w;
};

// The folder count is the highest index, not the number of entries: a count of 2 yields folders 0,
// 1 and 2. The size check stops the loop early when the table is shorter. The order of the table
// is kept, so a position in the result is also the folder's index.
QVector<MenuHookFolder> MDIFrmMain::MenuHookTarget::FavoriteFolders() const
{
    const FavoriteTables& t = favoriteTables();
    QVector<MenuHookFolder> out;
    for (int i = 0; i <= t.gFavFolderCount && i < t.gFavFolders.size(); ++i)
        out.append(MenuHookFolder{t.gFavFolders[i].MenuHandle, t.gFavFolders[i].Path, t.gFavFolders[i].Enumerated});
    return out;
}

// The mouse side of the menu bar: a mouse click anywhere ends the bar's
// keyboard mode (its keys come from the message hook, which calls
// DropMenu_KeyDown and DropMenu_KeyUp).
class MDIFrmMain::MenuBarKeyFilter : public QObject {
public:
    explicit MenuBarKeyFilter(MDIFrmMain* w) : m_w(w) {}

protected:
    // Installed on the application, so it sees the events of every widget and window. It returns
    // true, which swallows the event, in one case: the second delivery of a press that has just
    // closed a menu.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(e);
            if (m_w->mMenuOpen) {
                // A press on the open menu's own button closes the menu;
                // the press is then handed on to the bar again, which must
                // not open the menu anew.
                if (qobject_cast<QMenu*>(watched) && m_w->pointOnDroppedButton(me->globalPosition().toPoint()))
                    m_w->m_closingClickStamp = me->timestamp();
                return false;
            }
            // The repeated press carries the timestamp of the original, which is how it is told
            // from a new click. A press at 5000 on the dropped button stores 5000; the same press
            // arriving at the window once the menu is gone is swallowed and the stamp cleared,
            // while a click at 5400 passes. Checking at the QWindow stops the press before it
            // reaches the widget.
            if (watched->isWindowType() && m_w->m_closingClickStamp != 0 &&
                me->timestamp() == m_w->m_closingClickStamp) {
                m_w->m_closingClickStamp = 0;
                return true;
            }
            // One click passes here at the window and again at the widget it lands on, so Leave()
            // can run more than once for a single press.
            m_w->applyMenuKeys(m_w->m_menuKeys.Leave());
            return false;
        }
        // Presses on the title bar or frame do not arrive as ordinary mouse presses, so they need
        // a case of their own to end the keyboard mode.
        case QEvent::NonClientAreaMouseButtonPress:
            if (!m_w->mMenuOpen)
                m_w->applyMenuKeys(m_w->m_menuKeys.Leave());
            return false;
        case QEvent::WindowDeactivate:
            if (watched == m_w && !m_w->mMenuOpen)
                m_w->applyMenuKeys(m_w->m_menuKeys.Leave());
            return false;
        default: return false;
        }
    }

private:
    MDIFrmMain* m_w;
};

// Meant to run once per window: the null check guards the event filter against a second
// installation, but the toolbar connections have no such check. The hook target has to exist
// before the first menu drops, because PopMainMenu hands it to the message hook.
void MDIFrmMain::IniMenuBar()
{
    m_menuHookTarget = std::make_unique<MenuHookTarget>(this);
    if (mcTbrMainMenu) {
        connect(mcTbrMainMenu, &CmnToolbar::DropDown, this, [this](int id, int l, int t, int r, int b) {
            SkipOnFailure(QStringLiteral("IniMenuBar"), [&] {
                mcTbrMainMenu_DropDown(id, l, t, r, b);
            });
        });
        // mcTbrMainMenu_RClick: the menu of the toolbars.
        connect(mcTbrMainMenu, &CmnToolbar::RClick, this, [this] {
            SkipOnFailure(QStringLiteral("IniMenuBar"), [&] {
                popMenuLockToolBar();
            });
        });
    }
    if (!m_menuKeyFilter) {
        m_menuKeyFilter = new MenuBarKeyFilter(this);
        m_menuKeyFilter->setParent(this);
        qApp->installEventFilter(m_menuKeyFilter);
    }
}

// The left and bottom edges of the button become the menu's top left corner, so the menu hangs
// directly below its button. Clearing the stamp keeps an old closing click from affecting this new
// menu.
void MDIFrmMain::mcTbrMainMenu_DropDown(int id, int bLeft, int bTop, int bRight, int bBottom)
{
    Q_UNUSED(bTop);
    Q_UNUSED(bRight);
    m_closingClickStamp = 0;
    PopMainMenu(id, bLeft, bBottom);
}

// Runs one menu from opening to closing. TrackPopupMenu returns when the menu has closed, so the
// state set before it holds exactly while the menu is up, and the lines after it undo that state.
// Button ids count up from kMenuBarFirstId: the id two above it opens the sub-menu at position 2.
// If there is no such sub-menu, nothing is shown but the clean-up still runs.
void MDIFrmMain::PopMainMenu(int id, int x, int y)
{
    MainGlobals& g = mainGlobals();
    const HMENU popup = GetSubMenu(uikitGlobals().gMainMenu, id - kMenuBarFirstId);
    // Read and cleared together, so the flag counts for this opening alone and a later mouse click
    // is not taken for a keyboard one.
    const bool byKeyboard = m_openByKeyboard;
    m_openByKeyboard = false;
    if (mcTbrMainMenu) {
        mcTbrMainMenu->SetButtonState(id, kButtonPressedEnabled);
        mcTbrMainMenu->SetHotItem(-1);
    }
    mDroppedMenuId = id;
    const int focusState = g.gFocusState;
    g.gFocusState = 0;
    InstallMenuMessageHook(m_menuHookTarget.get());
    mMenuOpen = true;
    mDroppedMenu = popup;

    bool chosen = false;
    QMetaObject::Connection trigger;
    if (QMenu* view = popup ? MenuWidget(popup) : nullptr) {
        // The lambda writes to a local variable, so the connection must be cut before this method
        // returns; the disconnect after tracking does that.
        trigger = connect(view, &QMenu::triggered, this, [&chosen] { chosen = true; });
        if (byKeyboard) {
            // Opened from the keyboard, the menu starts on its first item,
            // as menus do.
            QPointer<QMenu> v(view);
            // Queued before tracking starts, because TrackPopupMenu blocks; the timer then fires
            // inside the menu's own event loop, when the menu is visible. The guarded pointer
            // covers a menu destroyed before that.
            QTimer::singleShot(0, view, [v] {
                // Down on a menu without a highlight highlights its first
                // item and, unlike choosing the item outright, opens no
                // submenu.
                if (!v || !v->isVisible() || v->activeAction())
                    return;
                QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
                QCoreApplication::sendEvent(v, &down);
            });
        }
    }
    if (popup)
        TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_TOPALIGN, x, y, this);
    disconnect(trigger);

    mDroppedMenu = 0;
    mMenuOpen = false;
    RemoveMenuMessageHook();
    g.gFocusState = focusState;
    mDroppedMenuId = -1;
    if (mcTbrMainMenu)
        mcTbrMainMenu->SetButtonState(id, kButtonEnabled);

    // Set by DropMenu_MouseMove or DropMenu_ShowNextMenu while the menu was up. It is cleared here
    // so that the next menu to close does not switch again. With -1, or with the id of the menu
    // just closed, no switch takes place.
    const int next = mNextMenuId;
    mNextMenuId = -1;
    const bool switching = next > 0 && next != id;
    // FindButton with true turns an id into a button index; with false it turns an index into an
    // id. The keyboard mode gets the index, or -1 without a toolbar.
    applyMenuKeys(m_menuKeys.MenuClosed(byKeyboard, chosen, switching,
                                        mcTbrMainMenu ? mcTbrMainMenu->FindButton(id, true) : -1));
    // The next menu is opened by a posted press, so it starts after this call has returned to the
    // event loop instead of nesting inside it. The keyboard flag is set after applyMenuKeys, which
    // may change it too.
    if (switching) {
        m_openByKeyboard = m_nextByKeyboard;
        DropNextMainMenu(next);
    }
}

// Takes global coordinates. With no menu open mDroppedMenuId is -1, and the answer is false.
bool MDIFrmMain::pointOnDroppedButton(QPoint global) const
{
    if (!mcTbrMainMenu || mDroppedMenuId <= 0)
        return false;
    const int index = mcTbrMainMenu->HitTest(global.x(), global.y());
    return index >= 0 && mcTbrMainMenu->FindButton(index, false) == mDroppedMenuId;
}

// Called by the message hook with global coordinates while a menu is up. Off the bar the index
// becomes -1 and the id 0; MenuUnderMouse then compares the id with the dropped menu's, and a
// result of 0 or less leaves the open menu alone.
void MDIFrmMain::DropMenu_MouseMove(int x, int y)
{
    if (!mcTbrMainMenu)
        return;
    // The bar's window is under the point: the bar's own top-level window
    // is the one there, and the point lies on the bar.
    const QPoint p(x, y);
    const bool overBar = mcTbrMainMenu->isVisible() && QApplication::topLevelAt(p) == mcTbrMainMenu->window() &&
                         mcTbrMainMenu->rect().contains(mcTbrMainMenu->mapFromGlobal(p));
    const int index = overBar ? mcTbrMainMenu->HitTest(x, y) : -1;
    const int id = index >= 0 ? mcTbrMainMenu->FindButton(index, false) : 0;
    const int next = MenuUnderMouse(overBar, id, mDroppedMenuId);
    if (next <= 0)
        return;
    // The successor must be stored before the cancel is posted: closing the menu lets PopMainMenu
    // continue, and it reads these two fields there.
    mNextMenuId = next;
    m_nextByKeyboard = false;
    PostCancelMode(this);
}

void MDIFrmMain::DropMenu_ShowNextMenu(bool nNext)
{
    if (!mcTbrMainMenu)
        return;
    const int index = mcTbrMainMenu->FindButton(mDroppedMenuId, true);
    if (index < 0)
        return;
    // mSelIsSubmenu and mLastPopupMenu are kept up to date by SubCls_MENUSELECT and
    // SubCls_INITMENUPOPUP, so the decision depends on the menu last opened or highlighted, not
    // just on the dropped one.
    if (!MenuKeySwitches(nNext, mSelIsSubmenu, mLastPopupMenu, mDroppedMenu))
        return;
    const int to = NeighbourMenuIndex(index, mcTbrMainMenu->ButtonCount(), nNext);
    mNextMenuId = mcTbrMainMenu->FindButton(to, false);
    // Makes the next menu open with its first item highlighted, unlike a switch made with the
    // mouse.
    m_nextByKeyboard = true;
    PostCancelMode(this);
}

// Returns before the menu opens, since the press is only queued. An empty rectangle means there is
// no button to press, and nothing is posted. The press goes to the bar itself and still passes
// MenuBarKeyFilter, which ends the keyboard mode as for a real click.
void MDIFrmMain::postMenuBarClick(int id)
{
    if (!mcTbrMainMenu)
        return;
    const CmnRect r = mcTbrMainMenu->GetButtonRect(id);
    if (r.Right <= r.Left)
        return;
    // The bar raises its drop-down event for this press as for a click. One
    // press is enough here: nothing swallows it on its way to the bar.
    const QPointF local(r.Left, r.Top);
    QCoreApplication::postEvent(mcTbrMainMenu,
                                new QMouseEvent(QEvent::MouseButtonPress, local, mcTbrMainMenu->mapToGlobal(local),
                                                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
}

void MDIFrmMain::DropNextMainMenu(int id) { postMenuBarClick(id); }

void MDIFrmMain::DropMainMenuById(int id) { postMenuBarClick(id); }

// The positions count from 0: the Favourites menu is the third pop-up, and the other two are its
// third and fourth entries. Inserting an entry ahead of them in the menu resource shifts these
// numbers. The first lookup must come first, as the others search in its result.
void MDIFrmMain::GetMainSubMenus()
{
    hMnuFavorite = GetSubMenu(mhMainMenu, 2);
    hMnuMoreFav = GetSubMenu(hMnuFavorite, 2);
    hMnuReopen = GetSubMenu(hMnuFavorite, 3);
}

// The order of the take calls must match the order of the pop-ups in the resource, since each call
// takes whatever is first at that moment. A default item of 0 means that none is set.
void MDIFrmMain::CreatePopMenus()
{
    const HMENU res = LoadMenuFromResource(400);
    // Each pop-up of the resource is taken out of it (without being
    // destroyed) before the next one, which is then the first.
    auto take = [this, res](std::unique_ptr<cPopMenu>& into, int defaultItem) {
        into = std::make_unique<cPopMenu>();
        into->Create(GetSubMenu(res, 0));
        into->setParent(this);
        if (defaultItem)
            into->SetDefault(UINT(defaultItem), true);
        RemoveMenu(res, 0, MF_BYPOSITION);
    };
    take(mTabMenu, 0);
    take(mTrayMenu, 101);
    take(mTurnToMenu, 101);
    // Destroying a menu also destroys the sub-menus still attached to it. The three taken above
    // were detached by RemoveMenu and so survive.
    DestroyMenu(res);
}

// Runs just before a pop-up shows, and chooses the preparation from the menu's stored data and its
// handle. The download and encoding handles are 0 while those menus do not exist.
void MDIFrmMain::SubCls_INITMENUPOPUP(HMENU menu)
{
    UikitGlobals& u = uikitGlobals();
    const HMENU dl = u.gDlctlMenu ? u.gDlctlMenu->hwnd() : 0;
    const HMENU enc = u.gEncodingMenu ? u.gEncodingMenu->hwnd() : 0;
    // Whatever the preparation does, the menu that opens is the one the
    // arrow keys work in from now on.
    struct Last {
        MDIFrmMain* w;
        HMENU menu;
        ~Last()
        {
            w->mSelIsSubmenu = false;
            w->mLastPopupMenu = menu;
        }
    } last{this, menu};
    switch (PreparationOf(GetMenuData(menu), menu, dl, enc)) {
    case PopupPreparation::MainMenuPopup: {
        // The Favourites menu's own level is read the first time it opens.
        if (FavFolderOfMenu(menu) == 0)
            EnumerateFavFolderForMenu(0);
        const HMENU mm = u.gMainMenu;
        // Finds the pop-up's position in the main menu, because InitMainMenuPopup works by
        // position and not by handle.
        for (int pos = 0; pos < GetMenuItemCount(mm); ++pos)
            if (GetSubMenu(mm, pos) == menu) {
                InitMainMenuPopup(pos);
                break;
            }
        break;
    }
    case PopupPreparation::FavoriteFolder:
        // A folder's submenu is read the first time it opens.
        EnumerateFavFolderForMenu(FavFolderOfMenu(menu));
        break;
    case PopupPreparation::DownloadControl:
        CheckDownloadControlItems();
        break;
    case PopupPreparation::Encoding: {
        FillEncodingMenu();
        break;
    }
    case PopupPreparation::Nothing: break;
    }
}

void MDIFrmMain::CheckDownloadControlItems()
{
    frmBrowser* page = pageForm(mainGlobals().gActivePage);
    cPopMenu* menu = uikitGlobals().gDlctlMenu.get();
    if (!page || !menu)
        return;
    // The order here is the order of the menu's items, as the index serves as the item position:
    // DL_Script, at index 3, sets the check mark of the fourth item. A change to either side needs
    // the same change in the other, and in the loop's limit of 7.
    const bool states[] = {page->DL_Image(),  page->DL_BgSound(),     page->DL_Video(),    page->DL_Script(),
                           page->DL_ActiveX(), page->DL_JavaApplet(), page->Dl_DlActiveX()};
    for (int pos = 0; pos < 7; ++pos)
        menu->CheckItem(UINT(pos), states[pos], false);
}

// Favourite links are numbered from 1. For any other item the text is empty, which also clears the
// address left by the link highlighted before. The two fields stored at the end feed
// DropMenu_ShowNextMenu.
void MDIFrmMain::SubCls_MENUSELECT(quintptr wParam, qintptr lParam)
{
    const MenuSelectOutcome o = MenuSelectDecision(wParam, FavoriteLinkCount());
    ChangeStatusText(o.favoriteLink > 0 ? addresstext::ForDisplay(FavoriteLinkUrl(o.favoriteLink)) : QString(), 0);
    mLastPopupMenu = HMENU(lParam);
    mSelIsSubmenu = o.selIsSubmenu;
}

// Carries out a step of the keyboard mode. A hot value of -2 leaves the highlight as it is, and -1
// removes it. An openId above 0 wins over openIndex: with openId 0 and openIndex 2, the third
// button's id is looked up and its menu opened.
void MDIFrmMain::applyMenuKeys(const MenuBarKeyboard::Step& s)
{
    if (!mcTbrMainMenu)
        return;
    if (s.hot != -2)
        mcTbrMainMenu->SetHotItem(s.hot);
    int open = s.openId;
    if (open <= 0 && s.openIndex >= 0)
        open = mcTbrMainMenu->FindButton(s.openIndex, false);
    if (open > 0) {
        // Set before the press is posted, because PopMainMenu reads it only when that press is
        // handled.
        m_openByKeyboard = true;
        DropMainMenuById(open);
    }
}

// Decides on a key in two stages. With no menu open, the bar's keyboard mode gets the key first
// and, if it uses it, 1 is returned and nothing else sees it. Otherwise MenuBarKeyDecision
// chooses, and may pass the key on to HandleShortcutKey.
int MDIFrmMain::DropMenu_KeyDown(int KeyCode, qint64 lParam)
{
    const bool alt = lParam & kKeyDataAltDown;
    const int buttons = mcTbrMainMenu ? mcTbrMainMenu->ButtonCount() : 0;
    if (!mMenuOpen) {
        // The bar's keyboard mode first (Alt pressed and released alone).
        const int letter = (mcTbrMainMenu && isAcceleratorKey(KeyCode)) ? mcTbrMainMenu->MapAccelerator(KeyCode) : 0;
        const bool autoRepeat = lParam & hook::KF_REPEAT;
        const MenuBarKeyboard::Step s = m_menuKeys.KeyDown(KeyCode, alt, autoRepeat, buttons, letter);
        applyMenuKeys(s);
        if (s.result)
            return 1;
    }
    // Here a letter or digit counts only together with Alt, whereas the keyboard mode above is
    // also given plain ones.
    const int accel = (alt && mcTbrMainMenu && isAcceleratorKey(KeyCode)) ? mcTbrMainMenu->MapAccelerator(KeyCode) : 0;
    const MenuKeyOutcome o = MenuBarKeyDecision(mMenuOpen, KeyCode, alt, accel, gClosedPages().count());
    switch (o.action) {
    case MenuKeyAction::OpenMenu:
        m_openByKeyboard = true;
        DropMainMenuById(o.id);
        break;
    case MenuKeyAction::ClearHot:
        if (mcTbrMainMenu)
            mcTbrMainMenu->SetHotItem(-1);
        break;
    case MenuKeyAction::FocusAddress:
        m_cmbAdd->setFocus(Qt::ShortcutFocusReason);
        m_cmbAdd->lineEdit()->selectAll();
        // The focus state is recorded by hand: 1 stands for the address box and 2 for the search
        // box. CycleInputFocus works out its next stop from this number, so it has to change along
        // with the focus.
        mainGlobals().gFocusState = 1;
        break;
    case MenuKeyAction::ReopenClosed: {
        bool newtab = false;
        QString url = gClosedPages().GetLastUrl();
        OpenAddressUrl(newtab, false, url);
        break;
    }
    // The result of the shortcut replaces o.result, since only HandleShortcutKey knows whether the
    // key was used.
    case MenuKeyAction::Shortcut: return HandleShortcutKey(KeyCode, lParam);
    case MenuKeyAction::None: break;
    }
    return o.result;
}

// Key releases matter only to the bar's keyboard mode, which is left untouched while a menu is
// open. The result is 0 in every case.
int MDIFrmMain::DropMenu_KeyUp(int KeyCode, qint64 lParam)
{
    Q_UNUSED(lParam);
    if (!mMenuOpen)
        applyMenuKeys(m_menuKeys.KeyUp(KeyCode, mcTbrMainMenu ? mcTbrMainMenu->ButtonCount() : 0));
    return 0;
}

// Ctrl and Shift are read from the keyboard at this moment, as lParam does not supply them here.
// The two cycling actions return 1 only if a target was found, overriding the outcome's own
// result.
int MDIFrmMain::HandleShortcutKey(int KeyCode, qint64 lParam)
{
    Q_UNUSED(lParam);
    MainGlobals& g = mainGlobals();
    const ShortcutOutcome o = ShortcutKeyDecision(KeyCode, hook::IsKeyDown(hook::VK_CONTROL),
                                                  hook::IsKeyDown(hook::VK_SHIFT), g.gPageCount > 0, g.gFullScreen);
    switch (o.action) {
    case ShortcutAction::NextTab: NextLastTab(true); break;
    case ShortcutAction::PreviousTab: NextLastTab(false); break;
    case ShortcutAction::CycleForward: return CycleInputFocus(true) ? 1 : 0;
    case ShortcutAction::CycleBackward: return CycleInputFocus(false) ? 1 : 0;
    case ShortcutAction::CloseInfoBar:
        if (frmBrowser* page = pageForm(g.gActivePage))
            page->cmdInfo_Click();
        break;
    case ShortcutAction::PageManager: ShowPageManager(); break;
    case ShortcutAction::FocusSearch:
        m_cmbSearch->setFocus(Qt::ShortcutFocusReason);
        g.gFocusState = 2;
        break;
    case ShortcutAction::FocusAddress:
        m_cmbAdd->setFocus(Qt::ShortcutFocusReason);
        m_cmbAdd->lineEdit()->selectAll();
        g.gFocusState = 1;
        break;
    case ShortcutAction::None: break;
    }
    return o.result;
}

// Moves the focus one stop among the address box (1), the search box (2) and the current page
// (101). The page count is passed along so that the choice can take account of having no page. Any
// other target moves nothing and returns false.
bool MDIFrmMain::CycleInputFocus(bool forward)
{
    MainGlobals& g = mainGlobals();
    switch (FocusCycleTarget(g.gFocusState, forward, g.gPageCount > 0)) {
    case 1:
        m_cmbAdd->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        g.gFocusState = 1;
        return true;
    case 2:
        m_cmbSearch->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        g.gFocusState = 2;
        return true;
    case 101:
        FocusCurrentPage();
        return true;
    default: return false;
    }
}

// Returns false, with the focus unchanged, when no page is open or the active one has no form.
bool MDIFrmMain::FocusCurrentPage()
{
    MainGlobals& g = mainGlobals();
    frmBrowser* page = g.gPageCount > 0 ? pageForm(g.gActivePage) : nullptr;
    if (!page)
        return false;
    page->ActiveMe(true);
    return true;
}

// Deactivates the current page only while the recorded focus is in the address or search box. In
// any other state, or without pages, it does nothing, so gFocusState must be set before this is
// called.
void MDIFrmMain::ReleasePageFocus()
{
    MainGlobals& g = mainGlobals();
    if ((g.gFocusState != 1 && g.gFocusState != 2) || g.gPageCount <= 0)
        return;
    if (frmBrowser* page = pageForm(g.gActivePage))
        page->ActiveMe(false);
}
