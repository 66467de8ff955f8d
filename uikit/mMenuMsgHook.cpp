/*
 * Turns input sent to open menus into calls on the main window, which it knows only as an
 * IMenuHookTarget. Installing puts one event filter on the application; it hands events to
 * MenuMessageHookProc, which sorts them by type and calls the functions for right-click and
 * double-click. These find the item under the mouse from the handles the target reports. The
 * target pointer is shared by all of them and is set only between installing and removing, so each
 * checks it first.
 */
#include "uikit/mMenuMsgHook.h"
#include "uikit/UikitGlobals.h"
#include "uikit/cPopMenu.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>

namespace {

constexpr UINT kRecentVisitClearId = 36;
// The greyed "(空)" of an empty list.
constexpr UINT kRecentVisitEmptyId = 35;
constexpr UINT kDeleteItemId = 101;
// Items of the recently visited list have ids from 200 on: id 203 stands for index 3.
constexpr int kRecentVisitFirstId = 200;

// Not owned; the target must remove the hook before it is destroyed.
IMenuHookTarget* g_target = nullptr;

class MenuMessageFilter : public QObject {
public:
    bool eventFilter(QObject* receiver, QEvent* event) override { return MenuMessageHookProc(receiver, event); }
};

QWidget* ownerWindow() { return g_target ? g_target->MenuOwnerWindow() : nullptr; }

} // namespace

void InstallMenuMessageHook(IMenuHookTarget* target)
{
    UikitGlobals& g = uikitGlobals();
    // A second call changes nothing, even with another target: the first one stays in use until
    // the hook is removed.
    if (g.gMenuMsgHook || !target || !qApp)
        return;
    g.gMenuMsgHookFirst = true;
    g_target = target;
    auto* filter = new MenuMessageFilter;
    filter->setParent(qApp);
    qApp->installEventFilter(filter);
    g.gMenuMsgHook = filter;
}

void RemoveMenuMessageHook()
{
    UikitGlobals& g = uikitGlobals();
    if (g.gMenuMsgHook) {
        if (qApp)
            qApp->removeEventFilter(g.gMenuMsgHook);
        // Deleted later rather than at once, because the removal may be called from inside this
        // filter's own eventFilter.
        g.gMenuMsgHook->deleteLater();
    }
    g.gMenuMsgHook = nullptr;
    g_target = nullptr;
}

bool MenuMessageHookInstalled() { return uikitGlobals().gMenuMsgHook != nullptr; }

bool MenuMessageHookProc(QObject* receiver, QEvent* event)
{
    // Only the input of the menu loop: while a menu is open, the open menus
    // receive all keys and mouse input (the mouse also where it is outside
    // them).
    if (!g_target || !qobject_cast<QMenu*>(receiver))
        return false;
    UikitGlobals& g = uikitGlobals();
    switch (event->type()) {
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Left)
            g_target->DropMenu_ShowNextMenu(false);
        else if (key == Qt::Key_Right)
            g_target->DropMenu_ShowNextMenu(true);
        // The key still reaches the menu, which handles it in its own way too.
        return false;
    }
    case QEvent::MouseMove: {
        // Swallows one move per installation for the bar switch only; the menu itself still
        // receives it.
        if (g.gMenuMsgHookFirst) {
            g.gMenuMsgHookFirst = false;
            return false;
        }
        const QPoint p = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        g_target->DropMenu_MouseMove(p.x(), p.y());
        return false;
    }
    case QEvent::MouseButtonDblClick: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton)
            OnMenuDblClick(me->globalPosition().toPoint());
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() != Qt::RightButton)
            return false;
        OnMenuRButtonUp(me->globalPosition().toPoint());
        // Menus of the bar are chosen with the left button: the right
        // button's release must not also choose the item under it.
        return true;
    }
    default: return false;
    }
}

void OnMenuRButtonUp(QPoint point)
{
    if (!g_target)
        return;
    const HMENU last = g_target->LastMenuSelect();
    const cPopMenu* recent = uikitGlobals().gRecentVisitMenu.get();
    // The recently visited list is tested first, and its branch returns even when no context menu
    // was shown, so the folders are not searched for it.
    if (recent && recent->hwnd() != 0 && last == recent->hwnd()) {
        ShowRecentVisitItemMenu(point);
        return;
    }
    for (const MenuHookFolder& f : g_target->FavoriteFolders()) {
        // Only the folder menu holding the last highlighted item counts, since several open menus
        // may overlap at the point.
        if (!f.filled || f.menu == 0 || f.menu != last)
            continue;
        const int pos = MenuItemFromPoint(ownerWindow(), f.menu, point);
        if (pos >= 0) {
            g_target->OnFavoriteMenuRButtonUp(pos, f.menu);
            return;
        }
    }
}

void OnMenuDblClick(QPoint point)
{
    if (!g_target)
        return;
    // Unlike the right-click, this does not ask for the last highlighted menu: the first filled
    // folder with an item under the point decides.
    for (const MenuHookFolder& f : g_target->FavoriteFolders()) {
        if (!f.filled || f.menu == 0)
            continue;
        const int pos = MenuItemFromPoint(ownerWindow(), f.menu, point);
        if (pos >= 0) {
            OpenFolderOfMenuItem(f.menu, pos);
            return;
        }
    }
}

void OpenFolderOfMenuItem(HMENU menu, int position)
{
    // GetMenuItemID gives 0xFFFFFFFF for an item that opens a submenu; ordinary items have their
    // own id and are left alone.
    if (!g_target || GetMenuItemID(menu, position) != 0xFFFFFFFFu)
        return;
    const HMENU sub = GetSubMenu(menu, position);
    if (sub == 0)
        return;
    const QVector<MenuHookFolder> folders = g_target->FavoriteFolders();
    // Starts at 1 because entry 0 is the Favourites menu itself, not a folder inside it.
    for (int i = 1; i < folders.size(); ++i) {
        if (folders[i].menu != sub)
            continue;
        // Ends the menu loop before the folder opens, so that no menu is left open over it.
        PostCancelMode(ownerWindow());
        g_target->OpenFolderInShell(folders[i].path);
        return;
    }
}

bool ShowRecentVisitItemMenu(QPoint point)
{
    const cPopMenu* recent = uikitGlobals().gRecentVisitMenu.get();
    if (!g_target || !recent || recent->hwnd() == 0)
        return false;
    // An item position of -1 (no item under the point) reads as id -1 and
    // still gets the menu; its deletion then finds no entry and removes
    // nothing.
    const int pos = MenuItemFromPoint(ownerWindow(), recent->hwnd(), point);
    const UINT id = GetMenuItemID(recent->hwnd(), pos);
    if (id == kRecentVisitClearId || id == kRecentVisitEmptyId || id == 0)
        return false;
    // The target may go while the nested menu is open.
    IMenuHookTarget* target = g_target;
    // Becomes null by itself if the window is destroyed, so no dangling pointer is kept.
    QPointer<QWidget> owner = ownerWindow();
    cPopMenu menu;
    menu.Create(0);
    menu.Add(QStringLiteral("删除(&D)"), MF_STRING, kDeleteItemId);
    // TPM_RETURNCMD makes the choice come back as the result, 0 when the menu is dismissed, and
    // TPM_RECURSE allows this menu while another is open. The target is compared afterwards
    // because the hook may have been removed meanwhile.
    const int chosen = menu.Popup2(owner, true, 0, 0, int(TPM_RETURNCMD | TPM_RECURSE));
    if (chosen != 0 && g_target == target)
        target->DelMoreFavorite(int(id) - kRecentVisitFirstId);
    return true;
}
