// The quick-options menu: a drop-down of the most used switches (the seven
// download-control switches, pop-up filtering, the URL filter, the page
// rules one by one and all together, drag links) and a command that saves
// every setting at once. The menu is built once when the main window is
// created; the main window refreshes it before each showing and hands the
// chosen id to DoQuickOptionCommand.
#pragma once
#include <memory>

class cPopMenu;

// The shown menu, its download-control submenu and its page-rule submenu
// (empty until the first showing). They live until the end of the run.
struct QuickOptionMenus {
    QuickOptionMenus();
    ~QuickOptionMenus();
    std::unique_ptr<cPopMenu> gQuickOptionMenu;
    std::unique_ptr<cPopMenu> gQuickDlctlMenu;
    std::unique_ptr<cPopMenu> gQuickPageRuleMenu;
};
QuickOptionMenus& quickOptionMenus();
// Drops the three menus (tests).
void resetQuickOptionMenus();

// Command ids of the menu.
enum : int {
    kQuickAutoFilter = 1,      // pop-up filtering
    kQuickUrlFilter = 2,       // the URL filter
    kQuickDragLink = 3,        // drag actions
    kQuickSaveNow = 10,        // save all settings now
    kQuickDlctlFirst = 101,    // 101..107: Image, BgSound, Video, Script,
    kQuickDlctlLast = 107,     //   ActiveX, JavaApplet, DlActiveX
    kQuickPageRulesOn = 201,   // page rules as a whole
    kQuickPageRuleBase = 1000, // 1000 + i: page rule i
};

// Builds the three menus (called once, after the settings are loaded).
void BuildOptionsPopupMenu();
// Sets the check marks from the settings and refills the page-rule submenu
// with the rules as they are now.
void RefreshOptionsPopupMenu();
// Acts on a chosen id, in memory only: nothing is written until the next
// save; "立即保存" (10) saves every setting at once, whatever SaveWhenExit
// says. 0 (nothing chosen) and unknown ids do nothing.
void DoQuickOptionCommand(int id);
