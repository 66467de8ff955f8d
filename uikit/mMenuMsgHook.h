// The menu message hook: while a drop-down menu of the main window's menu
// bar is open, an application-wide event filter watches the input of that
// menu's loop (the events the open menus receive) and adds what a real menu
// bar needs: Left and Right move to the neighbouring menu of the bar, moving
// the mouse over another button of the bar switches to its menu, a
// double-click on a favourites folder opens the folder, and a right-click on
// an item of a favourites menu or of the recently visited list offers a
// context menu for that item.
//
// The hook passes every event on to the menu afterwards, with one
// exception: the release of the right button over a menu that the hook gave
// a context menu for, or over any menu of the bar (menus of the bar are
// chosen with the left button), is kept from the menu, so that the
// right-click does not also choose the item.
#pragma once
#include "platform/menu.h"

#include <QPoint>
#include <QString>
#include <QVector>

class QEvent;
class QObject;
class QWidget;

// One entry of the favourites folder table as the hook reads it (entry 0 is
// the Favourites menu itself).
struct MenuHookFolder {
    HMENU menu = 0;
    QString path;
    bool filled = false;
};

// What the hook calls on the main window.
class IMenuHookTarget {
public:
    virtual ~IMenuHookTarget() = default;
    virtual QWidget* MenuOwnerWindow() = 0;
    virtual void DropMenu_ShowNextMenu(bool nNext) = 0;
    virtual void DropMenu_MouseMove(int x, int y) = 0;
    // The menu that holds the last highlighted item (gLastMenuSelect).
    virtual HMENU LastMenuSelect() const = 0;
    // Entries 0..gFavFolderCount of the favourites folder table.
    virtual QVector<MenuHookFolder> FavoriteFolders() const = 0;
    virtual void OnFavoriteMenuRButtonUp(int position, HMENU menu) = 0;
    virtual void DelMoreFavorite(int index) = 0;
    // Opens a folder in the file manager (the shell verb "open").
    virtual void OpenFolderInShell(const QString& path) = 0;
};

// Installs the hook for the target, unless one is installed; the first mouse
// move after installation is ignored (the mouse may rest over another
// button of the bar when the menu opens).
void InstallMenuMessageHook(IMenuHookTarget* target);
void RemoveMenuMessageHook();
bool MenuMessageHookInstalled();

// The hook's work on one event of the menu loop (receiver: an open menu).
// Returns true when the event is kept from the menu (see above).
bool MenuMessageHookProc(QObject* receiver, QEvent* event);

void OnMenuRButtonUp(QPoint point);
void OnMenuDblClick(QPoint point);
void OpenFolderOfMenuItem(HMENU menu, int position);
// The context menu of an item of the recently visited list; true when it
// was shown.
bool ShowRecentVisitItemMenu(QPoint point);
