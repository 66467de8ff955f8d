// The menu bar's decisions: switching menus, keys, preparation of pop-ups,
// status text, shortcut keys, the focus cycle and the keyboard mode.
#include "mainwindow/mMenuBar.h"

#include <gtest/gtest.h>

namespace {

TEST(MenuBarSwitch, NeighbourWrapsAtBothEnds)
{
    const struct {
        int index, count;
        bool next;
        int want;
    } cases[] = {
        {6, 7, true, 0},  // Right on the last menu opens the first
        {0, 7, false, 6}, // Left on the first opens the last
        {2, 7, true, 3},
        {2, 7, false, 1},
        {0, 1, true, 0},
        {0, 1, false, 0},
        {-1, 7, true, -1}, // the open menu's button is not on the bar
        {0, 0, true, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NeighbourMenuIndex(c.index, c.count, c.next), c.want) << c.index << " " << c.count << " " << c.next;
}

TEST(MenuBarSwitch, ArrowKeysOnlyWhereTheMenuDoesNotUseThem)
{
    const HMENU dropped = 0x100, nested = 0x200;
    const struct {
        bool next, selIsSubmenu;
        HMENU last;
        bool want;
    } cases[] = {
        {true, false, dropped, true},  // Right on a plain item
        {true, true, dropped, false},  // Right on an item with an enabled submenu opens it
        {true, false, nested, true},   // Right on a plain item of a nested menu still switches
        {false, false, dropped, true}, // Left in the dropped menu
        {false, true, dropped, true},  // Left on a submenu opener of the dropped menu
        {false, false, nested, false}, // Left inside a nested submenu closes that submenu
    };
    for (const auto& c : cases)
        EXPECT_EQ(MenuKeySwitches(c.next, c.selIsSubmenu, c.last, dropped), c.want)
            << c.next << " " << c.selIsSubmenu << " " << c.last;
}

TEST(MenuBarSwitch, MouseOverAnotherButtonOnly)
{
    EXPECT_EQ(MenuUnderMouse(true, 103, 101), 103);
    EXPECT_EQ(MenuUnderMouse(true, 101, 101), 0); // its own button does not reopen it
    EXPECT_EQ(MenuUnderMouse(false, 103, 101), 0);
    EXPECT_EQ(MenuUnderMouse(true, -1, 101), 0); // between buttons
    EXPECT_EQ(MenuUnderMouse(true, 0, 101), 0);
}

TEST(MenuBarPopups, PreparationByMarkAndMenu)
{
    const HMENU dl = 0x30, enc = 0x40, other = 0x50;
    const struct {
        quintptr mark;
        HMENU menu;
        PopupPreparation want;
    } cases[] = {
        {1, other, PopupPreparation::MainMenuPopup},
        {3, other, PopupPreparation::MainMenuPopup},
        {2, other, PopupPreparation::FavoriteFolder},
        {0, dl, PopupPreparation::DownloadControl},
        {0, enc, PopupPreparation::Encoding},
        {101, enc, PopupPreparation::Encoding}, // the copied encoding menu keeps its mark 101
        {101, other, PopupPreparation::Nothing},
        {0, other, PopupPreparation::Nothing},
        {1, dl, PopupPreparation::MainMenuPopup},
        {0, 0, PopupPreparation::Nothing}, // no wrapped menu (0) is not every menu
    };
    for (const auto& c : cases) {
        const HMENU dlMenu = c.menu == 0 ? 0 : dl;
        const HMENU encMenu = c.menu == 0 ? 0 : enc;
        EXPECT_EQ(PreparationOf(c.mark, c.menu, dlMenu, encMenu), c.want) << c.mark << " " << c.menu;
    }
}

TEST(MenuBarStatus, HighlightedItemText)
{
    const struct {
        UINT id, flags;
        int links;
        int wantLink;
        bool wantSub;
    } cases[] = {
        {10003, MF_HILITE, 5, 3, false},              // a favourite link: its address
        {10005, MF_HILITE, 5, 5, false},
        {10006, MF_HILITE, 5, 0, false},              // beyond the links
        {10000, MF_HILITE, 5, 0, false},              // 10000 itself is no link
        {2, MF_HILITE | MF_POPUP, 5, 0, true},        // a folder (position 2): empty text
        {2, MF_HILITE | MF_POPUP | MF_GRAYED, 5, 0, false},
        {0, 0xFFFF, 5, 0, false},                     // the menu closed
        {10002, MF_HILITE | MF_POPUP, 5, 0, true},    // an opener whose position looks like a link
        {1, MF_HILITE, 5, 0, false},
    };
    for (const auto& c : cases) {
        const MenuSelectOutcome o = MenuSelectDecision(MAKELONG(c.id, c.flags), c.links);
        EXPECT_EQ(o.favoriteLink, c.wantLink) << c.id << " " << c.flags;
        EXPECT_EQ(o.selIsSubmenu, c.wantSub) << c.id << " " << c.flags;
    }
}

TEST(MenuBarKeys, KeyDownTable)
{
    using A = MenuKeyAction;
    const struct {
        bool menuOpen;
        int key;
        bool alt;
        int accel, closed;
        A action;
        int result, id;
    } cases[] = {
        {true, 'F', true, 100, 0, A::None, 0, 0},   // a menu is open: the menu loop has the keys
        {false, vk::Alt, true, 0, 0, A::None, 0, 0},
        {false, vk::Escape, false, 0, 0, A::None, 0, 0},
        {false, 'F', true, 100, 0, A::OpenMenu, 1, 100}, // Alt+F: 文件(&F)
        {false, 'H', true, 106, 0, A::OpenMenu, 1, 106},
        {false, 'D', true, 0, 0, A::FocusAddress, 1, 0}, // no button has D
        {false, 'Z', true, 0, 2, A::ReopenClosed, 1, 0},
        {false, 'Z', true, 0, 0, A::None, 1, 0},         // empty list: used up, nothing done
        {false, 'Q', true, 0, 0, A::ClearHot, 0, 0},
        {false, 'F', false, 100, 0, A::Shortcut, 0, 0},  // no Alt: shortcut keys
        {false, vk::Tab, false, 0, 0, A::Shortcut, 0, 0},
    };
    for (const auto& c : cases) {
        const MenuKeyOutcome o = MenuBarKeyDecision(c.menuOpen, c.key, c.alt, c.accel, c.closed);
        EXPECT_EQ(o.action, c.action) << c.key << " alt " << c.alt;
        EXPECT_EQ(o.result, c.result) << c.key << " alt " << c.alt;
        EXPECT_EQ(o.id, c.id) << c.key << " alt " << c.alt;
    }
}

TEST(MenuBarKeys, ShortcutTable)
{
    using S = ShortcutAction;
    const struct {
        int key;
        bool ctrl, shift, page, full;
        S action;
        int result;
        bool cycle;
    } cases[] = {
        {vk::Tab, true, false, true, false, S::NextTab, 1, false}, // used up: one switch only
        {vk::Tab, true, true, true, false, S::PreviousTab, 1, false},
        {vk::Tab, false, false, true, false, S::CycleForward, 0, true},
        {vk::Tab, false, true, true, false, S::CycleBackward, 0, true},
        {vk::Key1, true, false, true, false, S::CloseInfoBar, 1, false},
        {vk::Key1, true, false, false, false, S::None, 0, false}, // no page
        {vk::Key1, false, false, true, false, S::None, 0, false},
        {vk::F2, true, false, true, false, S::PageManager, 0, false},
        {vk::F2, false, false, true, false, S::None, 0, false},
        {vk::F6, false, false, true, false, S::FocusAddress, 1, false},
        {vk::F6, true, false, true, false, S::FocusSearch, 1, false},
        {vk::F6, false, false, true, true, S::None, 0, false}, // full screen: not used up
        {'A', true, false, true, false, S::None, 0, false},
    };
    for (const auto& c : cases) {
        const ShortcutOutcome o = ShortcutKeyDecision(c.key, c.ctrl, c.shift, c.page, c.full);
        EXPECT_EQ(o.action, c.action) << c.key << " ctrl " << c.ctrl << " shift " << c.shift;
        EXPECT_EQ(o.result, c.result) << c.key;
        EXPECT_EQ(o.resultOfCycle, c.cycle) << c.key;
    }
}

TEST(MenuBarKeys, FocusCycle)
{
    const struct {
        int state;
        bool forward, page;
        int want;
    } cases[] = {
        {1, true, true, 2},    {1, true, false, 2},   {2, true, true, 101},
        {2, true, false, 1},   // the search box with no page open: the address box
        {1, false, true, 101}, {1, false, false, 2},  {2, false, true, 1},
        {2, false, false, 1},  {101, true, true, 0},  // inside a page: the page keeps Tab
        {0, true, true, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FocusCycleTarget(c.state, c.forward, c.page), c.want) << c.state << " " << c.forward << " " << c.page;
}

TEST(MenuBarKeys, QtKeysToVirtualKeys)
{
    EXPECT_EQ(VirtualKeyOfQtKey(Qt::Key_F), 'F');
    EXPECT_EQ(VirtualKeyOfQtKey(Qt::Key_1), vk::Key1);
    EXPECT_EQ(VirtualKeyOfQtKey(Qt::Key_Backtab), vk::Tab);
    EXPECT_EQ(VirtualKeyOfQtKey(Qt::Key_F6), vk::F6);
    EXPECT_EQ(VirtualKeyOfQtKey(Qt::Key_F2), vk::F2);
    EXPECT_EQ(VirtualKeyOfQtKey(Qt::Key_Alt), vk::Alt);
    EXPECT_EQ(VirtualKeyOfQtKey(Qt::Key_Enter), vk::Return);
    EXPECT_EQ(VirtualKeyOfQtKey(Qt::Key_Left), vk::Left);
    EXPECT_EQ(VirtualKeyOfQtKey(Qt::Key_Right), vk::Right);
    EXPECT_EQ(VirtualKeyOfQtKey(Qt::Key_unknown), 0);
}

// The keyboard mode, as sequences of keys with what the bar shows after
// each step.
TEST(MenuBarKeyboardMode, Sequences)
{
    constexpr int n = 7;
    struct Key {
        char kind; // 'd' down, 'u' up, 'l' leave (mouse), 'c' menu closed
        int key;
        bool alt;
        int accel;
        // expectations
        int result, hot, openIndex, openId;
        bool active;
    };
    const struct {
        const char* name;
        std::vector<Key> steps;
    } cases[] = {
        {"Alt alone enters, Alt again leaves",
         {{'d', vk::Alt, true, 0, 0, -2, -1, 0, false},
          {'u', vk::Alt, false, 0, 0, 0, -1, 0, true},
          {'d', vk::Alt, true, 0, 0, -2, -1, 0, true},
          {'u', vk::Alt, false, 0, 0, -1, -1, 0, false}}},
        {"Alt with a key is no Alt alone",
         {{'d', vk::Alt, true, 0, 0, -2, -1, 0, false},
          {'d', 'Q', true, 0, 0, -2, -1, 0, false},
          {'u', vk::Alt, false, 0, 0, -2, -1, 0, false}}},
        {"arrows move the hot button and wrap; Down opens it",
         {{'d', vk::Alt, true, 0, 0, -2, -1, 0, false},
          {'u', vk::Alt, false, 0, 0, 0, -1, 0, true},
          {'d', vk::Left, false, 0, 1, 6, -1, 0, true},
          {'d', vk::Right, false, 0, 1, 0, -1, 0, true},
          {'d', vk::Right, false, 0, 1, 1, -1, 0, true},
          {'d', vk::Down, false, 0, 1, -2, 1, 0, true}}},
        {"a letter opens its menu; Esc leaves",
         {{'d', vk::Alt, true, 0, 0, -2, -1, 0, false},
          {'u', vk::Alt, false, 0, 0, 0, -1, 0, true},
          {'d', 'V', false, 101, 1, -2, -1, 101, true},
          {'d', 'Q', false, 0, 1, -2, -1, 0, true}, // no button has Q: kept by the bar
          {'d', vk::Escape, false, 0, 1, -1, -1, 0, false}}},
        {"a mouse click leaves; keys then go on",
         {{'d', vk::Alt, true, 0, 0, -2, -1, 0, false},
          {'u', vk::Alt, false, 0, 0, 0, -1, 0, true},
          {'l', 0, false, 0, 0, -1, -1, 0, false},
          {'d', vk::Left, false, 0, 0, -2, -1, 0, false}}},
        {"another key leaves the mode and goes on",
         {{'d', vk::Alt, true, 0, 0, -2, -1, 0, false},
          {'u', vk::Alt, false, 0, 0, 0, -1, 0, true},
          {'d', vk::Tab, false, 0, 0, -1, -1, 0, false}}},
    };
    for (const auto& c : cases) {
        MenuBarKeyboard kb;
        int i = 0;
        for (const Key& k : c.steps) {
            MenuBarKeyboard::Step s;
            if (k.kind == 'd')
                s = kb.KeyDown(k.key, k.alt, false, n, k.accel);
            else if (k.kind == 'u')
                s = kb.KeyUp(k.key, n);
            else
                s = kb.Leave();
            EXPECT_EQ(s.result, k.result) << c.name << " step " << i;
            EXPECT_EQ(s.hot, k.hot) << c.name << " step " << i;
            EXPECT_EQ(s.openIndex, k.openIndex) << c.name << " step " << i;
            EXPECT_EQ(s.openId, k.openId) << c.name << " step " << i;
            EXPECT_EQ(kb.active(), k.active) << c.name << " step " << i;
            ++i;
        }
    }
}

TEST(MenuBarKeyboardMode, MenuClosedReturnsToTheBarOnlyAfterEsc)
{
    const struct {
        bool byKeyboard, chosen, switching;
        int hot;
        bool active;
    } cases[] = {
        {true, false, false, 3, true},   // Esc in a menu opened from the keyboard
        {true, true, false, -1, false},  // a command was chosen
        {false, false, false, -1, false}, // opened with the mouse
        {true, false, true, -2, false},  // switching to the next menu: nothing yet
    };
    for (const auto& c : cases) {
        MenuBarKeyboard kb;
        kb.KeyDown(vk::Alt, true, false, 7, 0);
        kb.KeyUp(vk::Alt, 7); // active, hot 0
        kb.KeyDown(vk::Down, false, false, 7, 0);
        const MenuBarKeyboard::Step s = kb.MenuClosed(c.byKeyboard, c.chosen, c.switching, 3);
        if (c.hot != -2)
            EXPECT_EQ(kb.hot(), c.hot) << c.byKeyboard << c.chosen << c.switching;
        if (!c.switching)
            EXPECT_EQ(kb.active(), c.active) << c.byKeyboard << c.chosen << c.switching;
        EXPECT_EQ(s.result, 0);
    }
}

TEST(MenuBarKeyboardMode, AltRepeatKeepsAltAlone)
{
    MenuBarKeyboard kb;
    kb.KeyDown(vk::Alt, true, false, 7, 0);
    kb.KeyDown(vk::Alt, true, true, 7, 0); // held: repeats
    kb.KeyUp(vk::Alt, 7);
    EXPECT_TRUE(kb.active());
    EXPECT_EQ(kb.hot(), 0);
    MenuBarKeyboard empty;
    empty.KeyDown(vk::Alt, true, false, 0, 0);
    empty.KeyUp(vk::Alt, 0); // a bar without buttons has no keyboard mode
    EXPECT_FALSE(empty.active());
}

} // namespace
