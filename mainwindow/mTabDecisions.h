// Decisions of the main window's tab area, free of windows: what a press,
// a move, a release or a double click on the tab strip does, which tab-menu
// items are enabled and which tabs a menu command closes, the tab skin
// switch, and where the strip, the new-tab and the close button and the base
// line stand. The window code (MDIFrmMain_Tabs.cpp) only carries them out.
//
// Mouse buttons and modifier keys are coded as the strip reports them:
// button 1 left, 2 right, 4 middle (a mask of the held buttons for a move);
// shift 1 Shift, 2 Ctrl, 4 Alt.
#pragma once
#include <QString>

namespace tabs {

// The tab-menu ids (menu resource 400, first pop-up).
enum TabMenuId {
    kSendToBack = 1,
    kToggleMark = 2,
    kAddToFavorites = 3,
    kAddToUrlFilter = 4,
    kCloseLeft = 5,
    kCloseRight = 6,
    kCloseSameSite = 7,
    kCloseTab = 8,
    kCloseOthers = 407,
    kSetHomePage = 4005,
    kCloseAll = 40001,
    kRefresh = 40002,
    kDuplicate = 40003,
};

// A press on a tab with the left button and Shift alone marks or unmarks
// that tab for a common close.
bool PressTogglesMark(int button, int shift, bool onTab);

enum class MoveAction { None, BeginDrag, MarkRange };
// A move over the strip. pressed: a tab was under the last press;
// overPressed: the pointer is over that same tab; overTab: over any tab;
// dx, dy: the distance from the press in pixels. The left button alone
// starts a drag after more than 5 pixels in either direction over the
// pressed tab; the right button alone marks the range between the pressed
// tab and the tab under the pointer after more than 5 pixels sideways.
MoveAction DecideTabMove(int buttonMask, bool pressed, bool overPressed, bool overTab, int dx, int dy);

enum class ReleaseAction {
    None,
    CloseClicked,    // close the clicked (current) tab's page: its close box was hit
    Switch,          // make the clicked tab's page current and clear the marks
    SwitchAndClose,  // the same, then close the clicked tab's page (middle button)
    ShowMenu,        // the tab menu for the clicked tab
};
// A release. onPressedTab: pressed and released over the same tab;
// checked: that tab is the current page's; inCloseBox: the point lies in the
// close box where the tab draws it.
ReleaseAction DecideTabRelease(int button, int shift, bool onPressedTab, bool checked, bool inCloseBox);

// A double click closes the tab under it only when the click before it
// pressed that same tab within the double-click time: a double click whose
// first click opened a page with the new-tab button (the strip then grew
// under the pointer) is no double click on a tab.
bool DoubleClickClosesTab(bool onTab, bool sameAsPressed, qint64 msSincePress, int doubleClickMs);

// Whether a tab-menu item is enabled for the tab of page `tabSlot`: "send to
// the back" only on the current page's tab; every other item always.
bool TabMenuItemEnabled(int id, int tabSlot, int activePage);

// A range of tab positions, both ends included; empty when first > last.
struct PositionRange {
    int first = 1;
    int last = 0;
    bool empty() const { return first > last; }
    bool operator==(const PositionRange&) const = default;
};
// The tabs left of position p, and right of it among count tabs.
PositionRange TabsLeftOf(int p);
PositionRange TabsRightOf(int p, int count);

// The question asked before closing every tab but one.
QString CloseOthersQuestion(int pageCount);
// The question asked before making an address the home page.
QString HomePageQuestion(const QString& address);

// The tab position of a blank page opened by a double click on the empty tab
// area: appended (-1) without a current page, else right after its tab.
int BlankPagePosition(int activePage, int currentTabPosition);

// gIsTabCloseVisible after the tab width changed: with [Visual] IsTabCloseVi
// 1 it is 1 exactly for tabs wider than 35 pixels; any other setting leaves
// the current value.
int TabCloseVisibility(int isTabCloseVi, int tabWidth, int current);

// The tab skin switch and tab height from [skin] of tabs/tabs.ini. A height
// below 1 (a value that is not a number reads as 0) would make the tabs
// vanish; it gives the plain height instead.
struct TabSkinSetting {
    bool on = false;
    int height = 20;
};
inline constexpr int kPlainTabHeight = 20;
TabSkinSetting TabSkinFromIni(int enabled, int height);

// The folder the tab skin pictures come from: tabs/tabsDown/ while the tabs
// sit below the pages and that folder holds a file, else tabs/.
QString TabSkinFolder(const QString& appPath, bool tabsAtBottom, bool downFolderHasFiles);

// Twips and pixels (15 twips a pixel), rounded half to even.
int TwipsToPixels(int twips);

// Where the parts of the tab area stand, in pixels of the tab area.
struct TabAreaPlaces {
    int stripTop = 0;      // the frame holding the strip
    int addTop = 0;        // the new-tab button
    int baseTop = 0;       // the base line
    int baseHeight = 0;
};
TabAreaPlaces TabAreaPlacesFor(bool tabsAtBottom);

// The least height of the band that holds the tab area: 30 pixels, or more
// when the tabs (below the frame's top) need it.
int TabBandMinHeight(int tabHeight);

// The tab width and the places of the new-tab and the close button after the
// page count or the tab area's width changed. All in pixels: areaLeft and
// areaWidth of the tab area in the main window, the buttons' widths, the
// window's width. fits: every tab has its natural width of 160; changed:
// false when nothing is to be applied (no page and the tabs do not fit).
struct TabStripLayout {
    bool changed = false;
    int tabWidth = 160;
    int addLeft = 0;
    int closeLeft = 0;
};
inline constexpr int kNaturalTabWidth = 160;
// The least width of the tab area in the bars: a tab of its natural width
// with the new-tab and the close button beside it. The band that holds the
// tab area is never made narrower (another band in its row, a plug-in's
// among them, gives way first), and a saved layout narrower than this is
// repaired when read.
inline constexpr int kTabAreaLeastWidth = kNaturalTabWidth + 40;
TabStripLayout ArrangeTabs(int areaLeft, int areaWidth, int addWidth, int closeWidth, int pageCount,
                           int windowWidth);

} // namespace tabs
