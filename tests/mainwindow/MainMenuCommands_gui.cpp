// Commands chosen with the mouse in the main menu's pop-ups of a real main
// window: a new blank page, closing the current page, bringing a page
// forward from the Window menu, and a switch of the quick-options menu.
#include "CommandsFixture.h"

#include "platform/cmnctrl_toolbar.h"
#include "uikit/cButtonBar.h"

#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTimer>

namespace {

class MainMenuCommandsGui : public CommandsFixture {
protected:
    void SetUp() override
    {
        CommandsFixture::SetUp();
        main->move(20, 20);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get(), 10000));
    }
    // Shows `menu` below the window's top-left corner (as the menu bar
    // does, owned by the main window) and clicks the item at `position`.
    void choose(HMENU menu, int position, bool returnCommand = false)
    {
        clickWhenShown(menu, position);
        const QPoint at = main->mapToGlobal(QPoint(40, 40));
        if (returnCommand)
            main->PopPageRuleMenu(at.x(), at.y());
        else
            TrackPopupMenu(menu, 0, at.x(), at.y(), main.get());
    }
    HMENU mainPopup(int position) const { return GetSubMenu(uikitGlobals().gMainMenu, position); }
};

// Positions of the File menu: 新建空白页 0, 关闭当前页 7.
constexpr int kFileNewBlank = 0;
constexpr int kFileClosePage = 7;

TEST_F(MainMenuCommandsGui, NewPageAndClosePageFromTheFileMenu)
{
    MainGlobals& g = mainGlobals();
    ASSERT_EQ(g.gPageCount, 1);
    ASSERT_EQ(GetMenuItemID(mainPopup(0), kFileNewBlank), 1u);
    ASSERT_EQ(GetMenuItemID(mainPopup(0), kFileClosePage), 6u);

    choose(mainPopup(0), kFileNewBlank);
    ASSERT_TRUE(WaitFor([&] { return g.gPageCount == 2; }));
    EXPECT_EQ(main->TabBar()->count(), 2);
    const int blank = main->SlotAtPosition(2);
    EXPECT_TRUE(WaitFor([&] { return g.gActivePage == blank; }));
    // The command came from the File menu.
    EXPECT_EQ(appGlobals().gLastMenuSelect, mainPopup(0));

    choose(mainPopup(0), kFileClosePage);
    ASSERT_TRUE(WaitFor([&] { return g.gPageCount == 1; }));
    EXPECT_EQ(main->TabBar()->count(), 1);
    EXPECT_FALSE(g.gPages[size_t(blank)]);
}

TEST_F(MainMenuCommandsGui, WindowMenuBringsAPageForward)
{
    MainGlobals& g = mainGlobals();
    const int first = g.gActivePage;
    const int second = open(QStringLiteral("about:blank#second"));
    ASSERT_TRUE(WaitFor([&] { return g.gActivePage == second; }));
    main->InitMainMenuPopup(5);
    const HMENU window = mainPopup(5);
    ASSERT_EQ(GetMenuItemID(window, 7), UINT(200 + first));
    choose(window, 7);
    EXPECT_TRUE(WaitFor([&] { return g.gActivePage == first; }));
    EXPECT_TRUE(WaitFor([&] { return main->TabBar()->count() == 2; }));

    QDir().mkpath(QStringLiteral(CORVANE_BINARY_DIR "/tests/screens"));
    main->screen()
        ->grabWindow(0, main->frameGeometry().x(), main->frameGeometry().y(), main->frameGeometry().width(),
                     main->frameGeometry().height())
        .save(QStringLiteral(CORVANE_BINARY_DIR "/tests/screens/main-window-menu-command.png"));
}

TEST_F(MainMenuCommandsGui, ToolbarsMenuHidesAndShowsTheMainToolbar)
{
    CmnToolbar* bar = main->TbrMain();
    ASSERT_TRUE(bar);
    ASSERT_TRUE(WaitFor([&] { return bar->isVisible(); }));
    // View > Toolbars > 标准按钮: its band goes, and comes back.
    const HMENU toolbars = uikitGlobals().gToolbarsMenu->hwnd();
    ASSERT_EQ(GetMenuItemID(toolbars, 0), 14u);
    choose(toolbars, 0);
    EXPECT_TRUE(WaitFor([&] { return !bar->isVisible(); }));
    EXPECT_EQ(appGlobals().gShowMainToolbar, 0);
    choose(toolbars, 0);
    EXPECT_TRUE(WaitFor([&] { return bar->isVisible(); }));
    EXPECT_TRUE(GetMenuState(toolbars, 14, MF_BYCOMMAND) & MF_CHECKED);
}

TEST_F(MainMenuCommandsGui, QuickOptionsSwitchChosenWithTheMouse)
{
    appGlobals().gPreventPopWindow = 3;
    appGlobals().gEnableDragLink = 1;
    // Position 2: "自动过滤"; position 7: "开启拖拽".
    choose(quickOptionMenus().gQuickOptionMenu->hwnd(), 2, true);
    EXPECT_EQ(appGlobals().gPreventPopWindow, 0);
    choose(quickOptionMenus().gQuickOptionMenu->hwnd(), 7, true);
    EXPECT_EQ(appGlobals().gEnableDragLink, 0);
    // Its check marks were set from the settings before it showed.
    EXPECT_FALSE(GetMenuState(quickOptionMenus().gQuickOptionMenu->hwnd(), 1, MF_BYCOMMAND) & MF_CHECKED);
}

} // namespace
