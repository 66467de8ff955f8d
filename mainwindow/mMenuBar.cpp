/*
 * Holds the menu bar's and the shortcut keys' decisions, apart from the window that carries them
 * out. The free functions judge one event from their arguments alone. MenuBarKeyboard keeps state
 * between events: whether Alt was pressed alone, whether the bar has the keyboard, and which
 * button is hot. KeyDown and KeyUp must both be fed to it, and MenuClosed after a menu closes, or
 * the mode no longer matches what is on screen. Each call returns a Step for the caller to apply.
 */
#include "mainwindow/mMenuBar.h"
#include "mainwindow/mPageTable.h"

#include <Qt>

int NeighbourMenuIndex(int index, int count, bool next)
{
    if (index < 0 || count <= 0)
        return -1;
    // NeighbourTabPosition counts from 1, hence the shift by one on the way in and out.
    return NeighbourTabPosition(next, index + 1, count) - 1;
}

bool MenuKeySwitches(bool next, bool selIsSubmenu, HMENU lastPopupMenu, HMENU droppedMenu)
{
    // Right belongs to the open menu while the selected item has a submenu to open. Left switches
    // only if the last pop-up is the dropped menu itself; otherwise a submenu is open and Left
    // closes that.
    if (next)
        return !selIsSubmenu;
    return lastPopupMenu == droppedMenu;
}

int MenuUnderMouse(bool overBar, int buttonIdUnderMouse, int droppedMenuId)
{
    if (!overBar || buttonIdUnderMouse <= 0 || buttonIdUnderMouse == droppedMenuId)
        return 0;
    return buttonIdUnderMouse;
}

PopupPreparation PreparationOf(quintptr mark, HMENU menu, HMENU downloadControlMenu, HMENU encodingMenu)
{
    if (mark == 1 || mark == 3)
        return PopupPreparation::MainMenuPopup;
    if (mark == 2)
        return PopupPreparation::FavoriteFolder;
    // Without the test for 0, a missing menu would match a handle that is itself 0.
    if (menu != 0 && menu == downloadControlMenu)
        return PopupPreparation::DownloadControl;
    if (menu != 0 && menu == encodingMenu)
        return PopupPreparation::Encoding;
    return PopupPreparation::Nothing;
}

MenuSelectOutcome MenuSelectDecision(quintptr wParam, int favLinkCount)
{
    // For a submenu opener the low word is an item's position, not a command id, so MF_POPUP must
    // be ruled out before id is used. With 5 links, id 10003 gives link 3 and id 10006 gives none.
    const UINT flags = HIWORD(wParam);
    const int id = int(LOWORD(wParam));
    MenuSelectOutcome out;
    // A submenu opener, and the closing notice (flags 0xFFFF, which holds
    // MF_POPUP), empty the text.
    if (!(flags & MF_POPUP) && id - 10000 >= 1 && id - 10000 <= favLinkCount)
        out.favoriteLink = id - 10000;
    // The closing notice also has MF_GRAYED set, so it does not count as a submenu.
    out.selIsSubmenu = (flags & MF_POPUP) && !(flags & MF_GRAYED);
    return out;
}

MenuKeyOutcome MenuBarKeyDecision(bool menuOpen, int key, bool altHeld, int acceleratorId, int closedPageCount)
{
    if (menuOpen || key == vk::Alt || key == vk::Escape)
        return {};
    if (!altHeld)
        return {MenuKeyAction::Shortcut, 0, 0};
    // Tested before D and Z, so a menu with one of these letters as its accelerator takes the key.
    if (acceleratorId > 0)
        return {MenuKeyAction::OpenMenu, 1, acceleratorId};
    if (key == vk::D)
        return {MenuKeyAction::FocusAddress, 1, 0};
    if (key == vk::Z)
        return {closedPageCount >= 1 ? MenuKeyAction::ReopenClosed : MenuKeyAction::None, 1, 0};
    return {MenuKeyAction::ClearHot, 0, 0};
}

ShortcutOutcome ShortcutKeyDecision(int key, bool ctrl, bool shift, bool pageOpen, bool fullScreen)
{
    switch (key) {
    case vk::Tab:
        // Used up: the page windows' area would otherwise take Ctrl+Tab as
        // well and move to yet another page.
        if (ctrl)
            return {shift ? ShortcutAction::PreviousTab : ShortcutAction::NextTab, 1, false};
        return {shift ? ShortcutAction::CycleBackward : ShortcutAction::CycleForward, 0, true};
    case vk::Key1:
        if (ctrl && pageOpen)
            return {ShortcutAction::CloseInfoBar, 1, false};
        break;
    case vk::F2:
        if (ctrl)
            return {ShortcutAction::PageManager, 0, false};
        break;
    case vk::F6:
        // In full screen F6 falls through to the empty outcome.
        if (!fullScreen)
            return {ctrl ? ShortcutAction::FocusSearch : ShortcutAction::FocusAddress, 1, false};
        break;
    default: break;
    }
    return {};
}

int FocusCycleTarget(int focusState, bool forward, bool pageOpen)
{
    // With a page open, forward runs 1, 2, 101 and backward 2, 1, 101; without one the focus swaps
    // between 1 and 2. Any other state, 101 included, gives 0.
    switch (focusState) {
    case 1: return forward ? 2 : (pageOpen ? 101 : 2);
    case 2: return forward ? (pageOpen ? 101 : 1) : 1;
    default: return 0;
    }
}

MenuBarKeyboard::Step MenuBarKeyboard::KeyDown(int key, bool altHeld, bool autoRepeat, int buttonCount,
                                               int acceleratorId)
{
    Step s;
    if (key == vk::Alt) {
        // Alt held down repeats; only its first press starts "Alt alone".
        if (!autoRepeat)
            m_altAlone = true;
        return s;
    }
    // Cleared even while the bar is inactive, so that releasing Alt after Alt+F does not enter the
    // mode.
    m_altAlone = false;
    if (!m_active)
        return s;
    if (buttonCount <= 0)
        return Leave();
    if (altHeld)
        return Leave(); // Alt+key: the bar's own Alt handling takes it
    switch (key) {
    case vk::Left:
    case vk::Right:
        m_hot = NeighbourMenuIndex(m_hot < 0 ? 0 : m_hot, buttonCount, key == vk::Right);
        s.hot = m_hot;
        s.result = 1;
        return s;
    case vk::Return:
    case vk::Up:
    case vk::Down:
    case vk::Space:
        // The mode stays active while the menu is open; MenuClosed settles it afterwards.
        s.openIndex = m_hot < 0 ? 0 : m_hot;
        s.result = 1;
        return s;
    case vk::Escape:
        // Leave builds a new Step, so the result is set after it.
        s = Leave();
        s.result = 1;
        return s;
    case vk::Shift:
    case vk::Control:
        s.result = 1;
        return s;
    default:
        if (acceleratorId > 0) {
            s.openId = acceleratorId;
            s.result = 1;
            return s;
        }
        // A letter no button has stays with the bar, as menus do; other
        // keys leave the mode and go where they were going.
        if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) {
            s.result = 1;
            return s;
        }
        return Leave();
    }
}

MenuBarKeyboard::Step MenuBarKeyboard::KeyUp(int key, int buttonCount)
{
    Step s;
    if (key != vk::Alt)
        return s;
    // Read and cleared at once, so one press of Alt counts for one release at most. That release
    // enters the mode, or leaves it if it is active.
    const bool alone = m_altAlone;
    m_altAlone = false;
    if (!alone)
        return s;
    if (m_active)
        return Leave();
    if (buttonCount <= 0)
        return s;
    m_active = true;
    m_hot = 0;
    s.hot = 0;
    return s;
}

MenuBarKeyboard::Step MenuBarKeyboard::Leave()
{
    Step s;
    m_altAlone = false;
    // With nothing to clear, hot keeps its default and the caller gets an untouched Step.
    if (m_active || m_hot >= 0) {
        m_active = false;
        m_hot = -1;
        s.hot = -1;
    }
    return s;
}

MenuBarKeyboard::Step MenuBarKeyboard::MenuClosed(bool openedByKeyboard, bool commandChosen, bool switching,
                                                  int buttonIndex)
{
    Step s;
    m_altAlone = false;
    // Another menu is about to open, so mode and hot button are kept as they are.
    if (switching)
        return s;
    // A menu opened by key and closed without a choice hands the keyboard back to its button;
    // other closings end the mode.
    if (openedByKeyboard && !commandChosen && buttonIndex >= 0) {
        m_active = true;
        m_hot = buttonIndex;
        s.hot = buttonIndex;
        return s;
    }
    return Leave();
}
