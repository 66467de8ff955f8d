// Menus as the program's windows know them: numbered menu handles holding
// items (type bits, state bits, command id, submenu, item data, caption),
// shown on screen through a QMenu per handle.
//
// The owner window of a shown menu receives the menu's notifications as
// MenuMessageEvent, sent through the normal event path so that an event
// filter on the owner (its subclass procedure) sees them:
//   menu about to open  -> WM_INITMENUPOPUP (wParam = menu, lParam = position)
//   item highlighted    -> WM_MENUSELECT (wParam = MAKELONG(id or position,
//                          flags), lParam = menu; flags 0xFFFF and menu 0
//                          when the menu closes)
//   owner-drawn item    -> WM_MEASUREITEM / WM_DRAWITEM with the structure
//   item chosen         -> WM_COMMAND (posted; wParam = id, menu = source)
#pragma once
#include <QEvent>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QVector>
#include <cstdint>

class QMenu;
class QPainter;
class QWidget;

using UINT = quint32;
using HMENU = quint32;

// Flags of AppendMenuW / InsertMenuW / CheckMenuItem / EnableMenuItem ...
inline constexpr UINT MF_STRING = 0x0;
inline constexpr UINT MF_BYCOMMAND = 0x0;
inline constexpr UINT MF_ENABLED = 0x0;
inline constexpr UINT MF_UNCHECKED = 0x0;
inline constexpr UINT MF_GRAYED = 0x1;
inline constexpr UINT MF_DISABLED = 0x2;
inline constexpr UINT MF_BITMAP = 0x4;
inline constexpr UINT MF_CHECKED = 0x8;
inline constexpr UINT MF_POPUP = 0x10;
inline constexpr UINT MF_MENUBARBREAK = 0x20;
inline constexpr UINT MF_MENUBREAK = 0x40;
inline constexpr UINT MF_HILITE = 0x80;
inline constexpr UINT MF_END = 0x80;
inline constexpr UINT MF_OWNERDRAW = 0x100;
inline constexpr UINT MF_BYPOSITION = 0x400;
inline constexpr UINT MF_SEPARATOR = 0x800;
inline constexpr UINT MF_DEFAULT = 0x1000;
inline constexpr UINT MF_MOUSESELECT = 0x8000;

// Item type bits (fType).
inline constexpr UINT MFT_STRING = 0x0;
inline constexpr UINT MFT_BITMAP = 0x4;
inline constexpr UINT MFT_MENUBARBREAK = 0x20;
inline constexpr UINT MFT_MENUBREAK = 0x40;
inline constexpr UINT MFT_OWNERDRAW = 0x100;
inline constexpr UINT MFT_RADIOCHECK = 0x200;
inline constexpr UINT MFT_SEPARATOR = 0x800;
inline constexpr UINT MFT_RIGHTORDER = 0x2000;
inline constexpr UINT MFT_RIGHTJUSTIFY = 0x4000;

// Item state bits (fState).
inline constexpr UINT MFS_ENABLED = 0x0;
inline constexpr UINT MFS_UNCHECKED = 0x0;
inline constexpr UINT MFS_GRAYED = 0x3;
inline constexpr UINT MFS_DISABLED = 0x3;
inline constexpr UINT MFS_CHECKED = 0x8;
inline constexpr UINT MFS_HILITE = 0x80;
inline constexpr UINT MFS_DEFAULT = 0x1000;

// MENUITEMINFO masks.
inline constexpr UINT MIIM_STATE = 0x1;
inline constexpr UINT MIIM_ID = 0x2;
inline constexpr UINT MIIM_SUBMENU = 0x4;
inline constexpr UINT MIIM_CHECKMARKS = 0x8;
inline constexpr UINT MIIM_TYPE = 0x10;
inline constexpr UINT MIIM_DATA = 0x20;
inline constexpr UINT MIIM_STRING = 0x40;
inline constexpr UINT MIIM_BITMAP = 0x80;
inline constexpr UINT MIIM_FTYPE = 0x100;

// MENUINFO mask.
inline constexpr UINT MIM_MENUDATA = 0x8;

// TrackPopupMenu flags.
inline constexpr UINT TPM_LEFTALIGN = 0x0;
inline constexpr UINT TPM_TOPALIGN = 0x0;
inline constexpr UINT TPM_RECURSE = 0x1;
inline constexpr UINT TPM_RIGHTBUTTON = 0x2;
inline constexpr UINT TPM_CENTERALIGN = 0x4;
inline constexpr UINT TPM_RIGHTALIGN = 0x8;
inline constexpr UINT TPM_VCENTERALIGN = 0x10;
inline constexpr UINT TPM_BOTTOMALIGN = 0x20;
inline constexpr UINT TPM_NONOTIFY = 0x80;
inline constexpr UINT TPM_RETURNCMD = 0x100;

// Owner-draw control type and item states.
inline constexpr UINT ODT_MENU = 1;
inline constexpr UINT ODA_DRAWENTIRE = 0x1;
inline constexpr UINT ODA_SELECT = 0x2;
inline constexpr UINT ODS_SELECTED = 0x1;
inline constexpr UINT ODS_GRAYED = 0x2;
inline constexpr UINT ODS_DISABLED = 0x4;
inline constexpr UINT ODS_CHECKED = 0x8;
inline constexpr UINT ODS_FOCUS = 0x10;
inline constexpr UINT ODS_DEFAULT = 0x20;

struct MENUITEMINFO {
    UINT fMask = 0;
    UINT fType = 0;
    UINT fState = 0;
    UINT wID = 0;
    HMENU hSubMenu = 0;
    quintptr dwItemData = 0;
    QString dwTypeData; // the caption (MIIM_STRING / MIIM_TYPE)
};

struct MENUINFO {
    UINT fMask = 0;
    quintptr dwMenuData = 0;
};

struct MEASUREITEMSTRUCT {
    UINT CtlType = ODT_MENU;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemWidth = 0;
    UINT itemHeight = 0;
    quintptr itemData = 0;
};

struct DRAWITEMSTRUCT {
    UINT CtlType = ODT_MENU;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemAction = ODA_DRAWENTIRE;
    UINT itemState = 0;
    HMENU hwndItem = 0;      // the menu that holds the item
    QPainter* hDC = nullptr; // paints onto the shown menu
    QRect rcItem;
    quintptr itemData = 0;
    const QWidget* widget = nullptr; // the menu window (palette, style)
};

// A menu notification for the owner window. Handlers that answer set
// `handled` (measure and draw requests nobody answers fall back to the
// standard look of a menu item).
class MenuMessageEvent : public QEvent {
public:
    enum : UINT {
        WM_DRAWITEM = 0x2B,
        WM_MEASUREITEM = 0x2C,
        WM_COMMAND = 0x111,
        WM_INITMENUPOPUP = 0x117,
        WM_MENUSELECT = 0x11F,
    };
    static QEvent::Type eventType();

    MenuMessageEvent(UINT message, quintptr wParam, qintptr lParam, HMENU menu = 0);

    UINT message;
    quintptr wParam;
    qintptr lParam;
    HMENU menu;          // WM_COMMAND: the menu the chosen item belongs to
    bool handled = false;

    MEASUREITEMSTRUCT* measure() const { return reinterpret_cast<MEASUREITEMSTRUCT*>(lParam); }
    DRAWITEMSTRUCT* draw() const { return reinterpret_cast<DRAWITEMSTRUCT*>(lParam); }
};

inline constexpr quintptr MAKELONG(UINT low, UINT high) { return (low & 0xFFFF) | ((quintptr)(high & 0xFFFF) << 16); }
inline constexpr UINT LOWORD(quintptr v) { return UINT(v & 0xFFFF); }
inline constexpr UINT HIWORD(quintptr v) { return UINT((v >> 16) & 0xFFFF); }

// ---- handles --------------------------------------------------------------
HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys the menu and, as a menu does, every submenu it holds.
bool DestroyMenu(HMENU menu);
bool IsMenu(HMENU menu);

// ---- items ----------------------------------------------------------------
// With MF_POPUP, idNewItem is the submenu handle.
bool AppendMenuW(HMENU menu, UINT flags, quintptr idNewItem, const QString& text);
bool InsertMenuW(HMENU menu, UINT item, UINT flags, quintptr idNewItem, const QString& text);
// Deletes the item and destroys the submenu it opens.
bool DeleteMenu(HMENU menu, UINT item, UINT flags);
// Removes the item; its submenu stays alive.
bool RemoveMenu(HMENU menu, UINT item, UINT flags);
int GetMenuItemCount(HMENU menu); // -1 for no menu
// Tells the menu how many items it is about to hold (it may be filled a part
// at a time while it is shown): a menu of very many items shows a window of
// them, as many as one column on the screen holds, moved by the keys and the
// mouse wheel, and takes that form and the room for them before its items
// come. False for no menu.
bool ExpectMenuItems(HMENU menu, int count);
// The command id of the item at pos; 0xFFFFFFFF for a submenu opener or no item.
UINT GetMenuItemID(HMENU menu, int pos);
HMENU GetSubMenu(HMENU menu, int pos);
// Previous check state (MF_CHECKED or 0), 0xFFFFFFFF when there is no item.
UINT CheckMenuItem(HMENU menu, UINT item, UINT flags);
bool CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags);
// Previous state (MF_GRAYED/MF_DISABLED bits), 0xFFFFFFFF when there is no item.
UINT EnableMenuItem(HMENU menu, UINT item, UINT flags);
// State and type flags of the item; for a submenu opener the submenu's item
// count is in the high byte. 0xFFFFFFFF when there is no item.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
bool SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition);
// Id (or position) of the default item, 0xFFFFFFFF when none.
UINT GetMenuDefaultItem(HMENU menu, UINT byPosition, UINT flags);
bool GetMenuItemInfoW(HMENU menu, UINT item, bool byPosition, MENUITEMINFO* info);
bool SetMenuItemInfoW(HMENU menu, UINT item, bool byPosition, const MENUITEMINFO& info);
// Length of the caption when buffer is null; else copies at most
// maxCount - 1 characters into *buffer and returns how many. 0 when there is
// no item.
int GetMenuStringW(HMENU menu, UINT item, QString* buffer, int maxCount, UINT flags);
bool GetMenuInfo(HMENU menu, MENUINFO* info);
bool SetMenuInfo(HMENU menu, const MENUINFO& info);

// A number that stays with one item for its whole life (never reused in a
// run); 0 when there is no such item. Lets holders of item objects notice
// that "their" item was deleted and another one took its id.
quint64 GetMenuItemSerial(HMENU menu, UINT item, bool byPosition);
// True while the menu holds the item with that serial.
bool MenuHoldsItemSerial(HMENU menu, quint64 serial);

// ---- templates (menu resources) -------------------------------------------
struct MenuTemplateItem {
    UINT flags = 0;  // MF_POPUP, MF_SEPARATOR, MF_GRAYED, MF_CHECKED, ...
    UINT id = 0;
    QString caption;
    QVector<MenuTemplateItem> children; // for MF_POPUP
};
using MenuTemplate = QVector<MenuTemplateItem>;

// Reads our menu-template text (see resources/menus/README). Throws AppError
// naming the line when the text is malformed.
MenuTemplate ParseMenuTemplate(const QString& text);
// Creates a menu bar holding the template's items; the caller owns it.
HMENU LoadMenuIndirect(const MenuTemplate& tmpl);

// ---- showing --------------------------------------------------------------
// Shows the menu at (x, y) on the screen and runs its loop until it closes.
// With TPM_RETURNCMD returns the chosen id (0 when dismissed), otherwise
// non-zero and posts WM_COMMAND to the owner when an item was chosen. Fails
// (0) for no menu, and while another menu is open unless TPM_RECURSE is set.
int TrackPopupMenu(HMENU menu, UINT flags, int x, int y, QWidget* owner);
// Position of the item under the screen point in the shown menu, -1 when
// none or when the menu is not shown.
int MenuItemFromPoint(QWidget* owner, HMENU menu, QPoint screenPoint);
// Closes the open menus (WM_CANCELMODE).
bool EndMenu();
// Closes the open menus once the handlers running now have returned (a
// WM_CANCELMODE posted to owner); nothing when owner is gone by then.
void PostCancelMode(QWidget* owner);
// The widget that shows the menu (for embedding it in a bar); null when none.
QMenu* MenuWidget(HMENU menu);
// The owner of the menu loop that is running, null when no menu is open.
QWidget* CurrentMenuOwner();

// ---- system look ----------------------------------------------------------
// The font of menus (the non-client metrics' menu font).
QFont MenuFont();
// Height of a menu bar line (SM_CYMENU).
int MenuLineHeight();
