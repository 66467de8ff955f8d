// Decisions of the main window's menu bar (a toolbar with one drop-down
// button per top-level pop-up of the main menu, id 100 + position), kept
// free of windows so that tables of cases can check them:
// which menu opens next on Left and Right or under the mouse, what a key
// does while no menu is open, the bar's keyboard mode (Alt pressed and
// released alone), how a pop-up is prepared before it opens, and the status
// text of a highlighted item.
#pragma once
#include "platform/hook.h"
#include "platform/menu.h"

#include <QString>

// Virtual-key codes of the keys the menu bar and the shortcut keys know.
namespace vk {
inline constexpr int Tab = 0x09;
inline constexpr int Return = 0x0D;
inline constexpr int Shift = 0x10;
inline constexpr int Control = 0x11;
inline constexpr int Alt = 0x12;
inline constexpr int Escape = 0x1B;
inline constexpr int Space = 0x20;
inline constexpr int Left = 0x25;
inline constexpr int Up = 0x26;
inline constexpr int Right = 0x27;
inline constexpr int Down = 0x28;
inline constexpr int Key1 = 0x31;
inline constexpr int D = 0x44;
inline constexpr int Z = 0x5A;
inline constexpr int F2 = 0x71;
inline constexpr int F6 = 0x75;
} // namespace vk

// Bit 29 of a key message's data: Alt was held.
inline constexpr qint64 kKeyDataAltDown = qint64(1) << 29;

// The first command id of the bar's buttons: button id = this + position of
// the main menu's top-level pop-up.
inline constexpr int kMenuBarFirstId = 100;

// The virtual-key code of a Qt key code, 0 for a key without one.
using hook::VirtualKeyOfQtKey;

// Index of the neighbouring button: next (Right) after the last wraps to
// the first, previous (Left) before the first wraps to the last. -1 when
// index is below 0 or the bar has no buttons.
int NeighbourMenuIndex(int index, int count, bool next);

// Whether Left or Right moves to the neighbouring menu of the bar: Right
// not while the highlighted item opens an enabled submenu (Right opens it),
// Left only while the dropped menu itself has the highlight (inside a nested
// submenu Left closes that submenu).
bool MenuKeySwitches(bool next, bool selIsSubmenu, HMENU lastPopupMenu, HMENU droppedMenu);

// The id of the bar button whose menu the mouse asks for: the button under
// the mouse (id 0 or below: none) when the mouse is over the bar and it is
// not the button of the open menu; 0 when nothing is to switch.
int MenuUnderMouse(bool overBar, int buttonIdUnderMouse, int droppedMenuId);

// How a pop-up is prepared right before it opens, by its mark (menu data)
// and whether it is one of the program's wrapped pop-ups.
enum class PopupPreparation {
    MainMenuPopup,   // marks 1 and 3: a top-level pop-up of the main menu
    FavoriteFolder,  // mark 2: a favourites folder, filled on first opening
    DownloadControl, // the download-control pop-up: check marks of the page
    Encoding,        // the encoding pop-up: copied from the page
    Nothing,
};
PopupPreparation PreparationOf(quintptr mark, HMENU menu, HMENU downloadControlMenu, HMENU encodingMenu);

// What a highlighted menu item (WM_MENUSELECT) does to the status bar.
struct MenuSelectOutcome {
    int favoriteLink = 0;      // 1..count: show the address of that favourite link; 0: empty text
    bool selIsSubmenu = false; // the item opens an enabled submenu
};
MenuSelectOutcome MenuSelectDecision(quintptr wParam, int favLinkCount);

// What a key pressed while the main window is in front does (no menu of
// the bar open unless menuOpen).
enum class MenuKeyAction {
    None,
    OpenMenu,     // open the menu of button `id`
    ClearHot,     // the bar keeps no hot button
    FocusAddress, // Alt+D
    ReopenClosed, // Alt+Z
    Shortcut,     // no Alt: the shortcut keys decide
};
struct MenuKeyOutcome {
    MenuKeyAction action = MenuKeyAction::None;
    int result = 0; // 1: the key is used up
    int id = 0;
};
// acceleratorId: the id of the bar button whose caption has the key as its
// accelerator letter ("&F"), 0 when none.
MenuKeyOutcome MenuBarKeyDecision(bool menuOpen, int key, bool altHeld, int acceleratorId,
                                  int closedPageCount);

// The shortcut keys of the main window (no Alt held).
enum class ShortcutAction {
    None,
    NextTab,       // Ctrl+Tab (with Shift: the previous tab); used up, so that
                   // the page windows' area does not switch a second time
    PreviousTab,
    CycleForward,  // Tab: address box -> search box -> page
    CycleBackward, // Shift+Tab
    CloseInfoBar,  // Ctrl+1: the page's notice bar
    PageManager,   // Ctrl+F2
    FocusSearch,   // Ctrl+F6
    FocusAddress,  // F6
};
struct ShortcutOutcome {
    ShortcutAction action = ShortcutAction::None;
    int result = 0;            // 1: the key is used up
    bool resultOfCycle = false; // the focus cycle's own result decides
};
ShortcutOutcome ShortcutKeyDecision(int key, bool ctrl, bool shift, bool pageOpen, bool fullScreen);

// The focus state the Tab cycle moves to from focusState (1 address box,
// 2 search box, 101 a page), 0 when the key is left to whoever has the
// focus.
int FocusCycleTarget(int focusState, bool forward, bool pageOpen);

// The bar's keyboard mode: Alt pressed and released alone makes the first
// button hot; Left and Right move the hot button, Enter, Up, Down or Space
// open its menu, a letter opens the menu it names, Esc or Alt again leaves.
// A menu opened from the keyboard that closes without a command or a switch
// (Esc) gives the hot button back to this mode.
class MenuBarKeyboard {
public:
    struct Step {
        int result = 0;    // 1: the key is used up
        int hot = -2;      // new hot button index (-1 none); -2 unchanged
        int openIndex = -1; // open the menu of the button at this index
        int openId = 0;    // open the menu of the button with this id
    };

    bool active() const { return m_active; }
    int hot() const { return m_hot; }

    // A key went down; buttonCount and acceleratorId describe the bar
    // (acceleratorId: the button the key names as a letter, 0 none).
    Step KeyDown(int key, bool altHeld, bool autoRepeat, int buttonCount, int acceleratorId);
    // A key went up.
    Step KeyUp(int key, int buttonCount);
    // A mouse button went down anywhere, or the window lost the focus.
    Step Leave();
    // A menu of the bar closed: from the keyboard with no command chosen
    // and no switch to another menu, the bar goes back to keyboard mode on
    // that button.
    Step MenuClosed(bool openedByKeyboard, bool commandChosen, bool switching, int buttonIndex);

private:
    bool m_active = false;
    bool m_altAlone = false;
    int m_hot = -1;
};
