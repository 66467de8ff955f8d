// The tab area's decisions as tables of cases.
#include "mainwindow/mTabDecisions.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

namespace {

using namespace tabs;

TEST(TabDecisions, PressMarksOnlyWithShiftAloneAndTheLeftButton)
{
    const struct {
        int button, shift;
        bool onTab, want;
    } cases[] = {
        {1, 1, true, true},  {1, 0, true, false}, {1, 3, true, false}, // Shift with Ctrl does not mark
        {2, 1, true, false}, {4, 1, true, false}, {1, 1, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PressTogglesMark(c.button, c.shift, c.onTab), c.want) << c.button << " " << c.shift << " " << c.onTab;
}

TEST(TabDecisions, MoveStartsADragOrMarksARangePastFivePixels)
{
    const struct {
        int mask;
        bool pressed, overPressed, overTab;
        int dx, dy;
        MoveAction want;
    } cases[] = {
        {1, true, true, true, 5, 5, MoveAction::None},
        {1, true, true, true, 6, 0, MoveAction::BeginDrag},
        {1, true, true, true, 0, -6, MoveAction::BeginDrag},
        {1, true, true, true, -6, 0, MoveAction::BeginDrag},
        {1, true, false, true, 40, 0, MoveAction::None},  // moved onto another tab: no drag
        {1, false, false, true, 40, 0, MoveAction::None}, // pressed beside every tab
        {2, true, false, true, 6, 0, MoveAction::MarkRange},
        {2, true, true, true, -6, 0, MoveAction::MarkRange},
        {2, true, false, true, 5, 50, MoveAction::None}, // vertical distance does not count
        {2, true, false, false, 60, 0, MoveAction::None}, // not over a tab
        {3, true, true, true, 60, 0, MoveAction::None},   // both buttons
        {4, true, true, true, 60, 0, MoveAction::None},
        {0, true, true, true, 60, 0, MoveAction::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecideTabMove(c.mask, c.pressed, c.overPressed, c.overTab, c.dx, c.dy), c.want)
            << c.mask << " " << c.dx << "," << c.dy;
}

TEST(TabDecisions, ReleaseActsOnlyOnThePressedTab)
{
    using R = ReleaseAction;
    const struct {
        int button, shift;
        bool onPressed, checked, inClose;
        R want;
    } cases[] = {
        {1, 0, false, false, false, R::None},         // pressed on one tab, released on another
        {2, 0, false, false, false, R::None},
        {1, 0, true, false, false, R::Switch},
        {4, 0, true, false, false, R::SwitchAndClose},
        {1, 0, true, true, false, R::None},           // the current tab outside its close box
        {1, 0, true, true, true, R::CloseClicked},
        {4, 0, true, true, false, R::None},
        {4, 0, true, true, true, R::CloseClicked},
        {1, 1, true, false, false, R::None},          // Shift: marking, not switching
        {4, 2, true, false, false, R::None},
        {2, 0, true, false, false, R::ShowMenu},
        {2, 5, true, true, true, R::ShowMenu},         // the right button with any keys
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecideTabRelease(c.button, c.shift, c.onPressed, c.checked, c.inClose), c.want)
            << c.button << " " << c.shift << " " << c.onPressed << c.checked << c.inClose;
}

TEST(TabDecisions, DoubleClickNeedsItsFirstClickOnTheSameTab)
{
    EXPECT_TRUE(DoubleClickClosesTab(true, true, 120, 400));
    EXPECT_TRUE(DoubleClickClosesTab(true, true, 400, 400));
    EXPECT_FALSE(DoubleClickClosesTab(true, true, 401, 400));  // the press was an earlier click
    EXPECT_FALSE(DoubleClickClosesTab(true, false, 120, 400)); // the first click hit the new-tab button
    EXPECT_FALSE(DoubleClickClosesTab(false, false, 120, 400));
    EXPECT_FALSE(DoubleClickClosesTab(true, true, -1, 400));   // never pressed
}

TEST(TabDecisions, MenuEnablingRangesAndQuestions)
{
    EXPECT_TRUE(TabMenuItemEnabled(kSendToBack, 4, 4));
    EXPECT_FALSE(TabMenuItemEnabled(kSendToBack, 3, 4));
    for (int id : {kToggleMark, kCloseTab, kCloseOthers, kSetHomePage, kCloseAll, kRefresh, kDuplicate})
        EXPECT_TRUE(TabMenuItemEnabled(id, 3, 4)) << id;

    EXPECT_TRUE(TabsLeftOf(1).empty());
    EXPECT_EQ(TabsLeftOf(4), (PositionRange{1, 3}));
    EXPECT_TRUE(TabsRightOf(5, 5).empty());
    EXPECT_EQ(TabsRightOf(2, 5), (PositionRange{3, 5}));

    EXPECT_EQ(CloseOthersQuestion(5), QStringLiteral("确定要关闭除当前标签外的4个标签吗?"));
    EXPECT_EQ(HomePageQuestion(QStringLiteral("http://a.cn/")), QStringLiteral("您是否将 http://a.cn/ 设为首页？"));
    EXPECT_EQ(BlankPagePosition(0, 0), -1);
    EXPECT_EQ(BlankPagePosition(7, 3), 4);
}

TEST(TabDecisions, CloseMarkSkinAndFolder)
{
    const struct {
        int setting, width, current, want;
    } marks[] = {{1, 36, 0, 1}, {1, 35, 1, 0}, {0, 160, 1, 1}, {0, 20, 0, 0}, {2, 160, 0, 0}};
    for (const auto& c : marks)
        EXPECT_EQ(TabCloseVisibility(c.setting, c.width, c.current), c.want) << c.setting << " " << c.width;

    const struct {
        int enabled, height;
        bool on;
        int want;
    } skins[] = {{0, 28, false, 20}, {1, 20, true, 20}, {1, 28, true, 28}, {1, 0, true, 20}, {1, -4, true, 20},
                 {2, 28, false, 20}};
    for (const auto& c : skins) {
        const TabSkinSetting s = TabSkinFromIni(c.enabled, c.height);
        EXPECT_EQ(s.on, c.on) << c.enabled << " " << c.height;
        EXPECT_EQ(s.height, c.want) << c.enabled << " " << c.height;
    }

    const QString app = QStringLiteral("/p/");
    EXPECT_EQ(TabSkinFolder(app, true, true), QStringLiteral("/p/tabs/tabsDown/"));
    EXPECT_EQ(TabSkinFolder(app, true, false), QStringLiteral("/p/tabs/"));
    EXPECT_EQ(TabSkinFolder(app, false, true), QStringLiteral("/p/tabs/"));
}

TEST(TabDecisions, PlacesOfTheTabAreaInPixels)
{
    const TabAreaPlaces top = TabAreaPlacesFor(false), bottom = TabAreaPlacesFor(true);
    EXPECT_EQ(top.stripTop, 2);     // 30 twips
    EXPECT_EQ(top.addTop, 2);       // 30 twips
    EXPECT_EQ(bottom.addTop, 3);    // 45 twips
    EXPECT_EQ(top.baseTop, 27);     // 400 twips
    EXPECT_EQ(bottom.baseTop, 0);
    EXPECT_EQ(top.baseHeight, 3);   // 45 twips
    EXPECT_EQ(TwipsToPixels(22), 1);  // 1.47
    EXPECT_EQ(TwipsToPixels(-22), -1);
    EXPECT_EQ(TabBandMinHeight(20), 30);
    EXPECT_EQ(TabBandMinHeight(28), 30);
    EXPECT_EQ(TabBandMinHeight(40), 42);
}

TEST(TabDecisions, ArrangingTheStripKeepsTheCloseButtonClearOfTheNewTabButton)
{
    const struct {
        int areaLeft, areaWidth, add, close, pages, window;
        bool changed;
        int tabWidth, addLeft, closeLeft;
    } cases[] = {
        // Every tab fits at its natural width; the area starts far enough
        // right and ends before the window's edge: close right after "+".
        {100, 700, 24, 24, 3, 1000, true, 160, 480, 504},
        // The area reaches the window's edge: the close button stands near
        // that edge, right of "+".
        {0, 1000, 24, 24, 3, 1000, true, 160, 480, 964},
        // Too many tabs: they share the width left beside both buttons, and
        // the close button, which the formula would put half over "+",
        // stands right after it.
        {0, 1000, 24, 24, 10, 1000, true, 95, 950, 974},
        // Halves round to the even neighbour: 955 / 10 = 95.5 -> 96,
        // 153 / 2 = 76.5 -> 76.
        {0, 1003, 24, 24, 10, 1003, true, 96, 960, 984},
        {0, 201, 24, 24, 2, 300, true, 76, 152, 264},
        {0, 501, 24, 0, 1, 600, true, 160, 160, 588},
        {0, 100, 24, 24, 0, 100, true, 160, 0, 64},
    };
    for (const auto& c : cases) {
        const TabStripLayout l = ArrangeTabs(c.areaLeft, c.areaWidth, c.add, c.close, c.pages, c.window);
        EXPECT_EQ(l.changed, c.changed) << c.areaWidth << " " << c.pages;
        EXPECT_EQ(l.tabWidth, c.tabWidth) << c.areaWidth << " " << c.pages;
        EXPECT_EQ(l.addLeft, c.addLeft) << c.areaWidth << " " << c.pages;
        EXPECT_EQ(l.closeLeft, c.closeLeft) << c.areaWidth << " " << c.pages;
        EXPECT_GE(l.closeLeft, l.addLeft + c.add) << c.areaWidth << " " << c.pages;
    }
    // With no page open and no room beside the close button there is
    // nothing to apply.
    EXPECT_FALSE(ArrangeTabs(0, 10, 24, 24, 0, 100).changed);
}

} // namespace
