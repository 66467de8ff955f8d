/*
 * Turns counts, flags and pixel measures of the tab area into an action, a range or a layout, and
 * leaves carrying it out to the caller. Nothing is kept between calls, so the caller must remember
 * the tab, time and place of the last press. The layout functions work in pixels and convert their
 * twip constants through TwipsToPixels.
 */
#include "mainwindow/mTabDecisions.h"

#include <QtGlobal>
#include <cmath>
#include <cstdlib>

namespace tabs {

namespace {
constexpr int kTwipsPerPixel = 15;
constexpr int kDragDistance = 5;
constexpr int kTabBandHeight = 30;

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
int roundHalfEven(double v) { return int(std::nearbyint(v)); }
} // namespace

bool PressTogglesMark(int button, int shift, bool onTab) { return onTab && button == 1 && shift == 1; }

MoveAction DecideTabMove(int buttonMask, bool pressed, bool overPressed, bool overTab, int dx, int dy)
{
    switch (buttonMask) {
    case 1:
        // Exactly 5 pixels is still a click, 6 is a drag. A mask of 3, both buttons held, matches
        // no case.
        if (pressed && overPressed && (std::abs(dx) > kDragDistance || std::abs(dy) > kDragDistance))
            return MoveAction::BeginDrag;
        return MoveAction::None;
    case 2:
        if (pressed && overTab && std::abs(dx) > kDragDistance)
            return MoveAction::MarkRange;
        return MoveAction::None;
    default:
        return MoveAction::None;
    }
}

ReleaseAction DecideTabRelease(int button, int shift, bool onPressedTab, bool checked, bool inCloseBox)
{
    if (!onPressedTab)
        return ReleaseAction::None;
    if ((button == 1 || button == 4) && shift == 0) {
        // On the current tab the left and middle buttons act alike: only the close box does
        // anything. SwitchAndClose is therefore for a tab that is not current.
        if (checked)
            return inCloseBox ? ReleaseAction::CloseClicked : ReleaseAction::None;
        return button == 4 ? ReleaseAction::SwitchAndClose : ReleaseAction::Switch;
    }
    if (button == 2)
        return ReleaseAction::ShowMenu;
    return ReleaseAction::None;
}

bool DoubleClickClosesTab(bool onTab, bool sameAsPressed, qint64 msSincePress, int doubleClickMs)
{
    return onTab && sameAsPressed && msSincePress >= 0 && msSincePress <= doubleClickMs;
}

bool TabMenuItemEnabled(int id, int tabSlot, int activePage)
{
    if (id == kSendToBack)
        return tabSlot == activePage;
    return true;
}

// Position 1 gives {1, 0}, which is empty.
PositionRange TabsLeftOf(int p) { return PositionRange{1, p - 1}; }

PositionRange TabsRightOf(int p, int count) { return PositionRange{p + 1, count}; }

QString CloseOthersQuestion(int pageCount)
{
    return QStringLiteral("确定要关闭除当前标签外的") + QString::number(pageCount - 1) + QStringLiteral("个标签吗?");
}

QString HomePageQuestion(const QString& address)
{
    return QStringLiteral("您是否将 ") + address + QStringLiteral(" 设为首页？");
}

int BlankPagePosition(int activePage, int currentTabPosition)
{
    return activePage < 1 ? -1 : currentTabPosition + 1;
}

int TabCloseVisibility(int isTabCloseVi, int tabWidth, int current)
{
    if (isTabCloseVi != 1)
        return current;
    return tabWidth > 35 ? 1 : 0;
}

TabSkinSetting TabSkinFromIni(int enabled, int height)
{
    TabSkinSetting s;
    if (enabled != 1)
        return s;
    s.on = true;
    s.height = height >= 1 ? height : kPlainTabHeight;
    return s;
}

QString TabSkinFolder(const QString& appPath, bool tabsAtBottom, bool downFolderHasFiles)
{
    if (tabsAtBottom && downFolderHasFiles)
        return appPath + QStringLiteral("tabs/tabsDown/");
    return appPath + QStringLiteral("tabs/");
}

int TwipsToPixels(int twips) { return roundHalfEven(double(twips) / kTwipsPerPixel); }

TabAreaPlaces TabAreaPlacesFor(bool tabsAtBottom)
{
    TabAreaPlaces p;
    p.stripTop = TwipsToPixels(30);
    p.addTop = TwipsToPixels(tabsAtBottom ? 45 : 30);
    p.baseTop = tabsAtBottom ? 0 : TwipsToPixels(400);
    p.baseHeight = TwipsToPixels(45);
    return p;
}

int TabBandMinHeight(int tabHeight)
{
    return qMax(kTabBandHeight, TabAreaPlacesFor(false).stripTop + tabHeight);
}

TabStripLayout ArrangeTabs(int areaLeft, int areaWidth, int addWidth, int closeWidth, int pageCount,
                           int windowWidth)
{
    TabStripLayout l;
    if (areaWidth - closeWidth >= pageCount * kNaturalTabWidth) {
        l.tabWidth = kNaturalTabWidth;
    } else {
        // No page and no room: leaving with changed false also keeps the division below from a
        // zero count.
        if (pageCount < 1)
            return l;
        // With an area of 1000, both buttons 20 wide and 7 pages, 980 < 1120, so 960 / 7 gives
        // tabs of 137 and the new-tab button at 959.
        const int available = areaWidth - closeWidth - addWidth;
        l.tabWidth = roundHalfEven(double(available) / pageCount);
    }
    l.changed = true;
    l.addLeft = pageCount * l.tabWidth;
    // Positions count from the tab area's left edge, so the other branch subtracts areaLeft from
    // the window's width. For 7 pages in an area of 1000 at areaLeft 0, in a window of 1000, it
    // gives 970, and the limit below raises it to 979.
    if (areaLeft > TwipsToPixels(135) && areaLeft + areaWidth + closeWidth < windowWidth)
        l.closeLeft = l.addLeft + addWidth;
    else
        l.closeLeft = windowWidth - closeWidth - areaLeft - addWidth / 2;
    // The close button keeps clear of the new-tab button: near the window's
    // right edge the formula above would put it half over the "+".
    l.closeLeft = qMax(l.closeLeft, l.addLeft + addWidth);
    return l;
}

} // namespace tabs
