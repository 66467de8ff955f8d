// Tray mode on a real X display: the window hides, and Ctrl+F12 pressed
// through the X server (xdotool) brings it back. Xvfb has no tray, so the
// hot key is the only way back here.
#include "MainWindowTabsFixture.h"
#include "program/mMain.h"
#include "platform/webctl.h"
#include "mainwindow/mWindowRequests.h"
#include "platform/hotkey.h"
#include "support/Wait.h"

#include <QProcess>
#include <QTest>

namespace {

bool pressKeys(const char* keys)
{
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(keys)}) == 0;
}

class TrayModeGui : public MainWindowTabsEnv {
protected:
    void SetUp() override
    {
        MainWindowTabsEnv::SetUp();
        if (!hotkey::HotKeysSupported())
            GTEST_SKIP() << "needs the xcb platform";
        if (QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("version")}) != 0)
            GTEST_SKIP() << "needs xdotool";
    }
};

} // namespace

TEST_F(TrayModeGui, CtrlF12BringsTheHiddenWindowBackAndIsLetGo)
{
    start(2);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    const QRect before = main->geometry();

    main->DoMainMenuCommand(31, 0); // 隐藏(&H)
    EXPECT_FALSE(main->isVisible());
    EXPECT_TRUE(main->HotKeyRegistered());

    ASSERT_TRUE(pressKeys("ctrl+F12"));
    ASSERT_TRUE(WaitFor([&] { return main->isVisible() && !main->isMinimized(); }, 10000));
    EXPECT_FALSE(main->HotKeyRegistered());
    EXPECT_EQ(main->geometry().size(), before.size());
    EXPECT_EQ(mainGlobals().gPageCount, 2);

    // Shown, the key belongs to nobody: another program may take it.
    EXPECT_FALSE(hotkey::UnregisterHotKey(main.get(), 1));
}

TEST_F(TrayModeGui, ClosingTheWindowHiddenInTheTrayEndsTheRun)
{
    start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    main->ShowMe(false);
    ASSERT_TRUE(main->HiddenInTray());
    // The tray menu's exit and the updater's close request both end here.
    QTimer::singleShot(0, main.get(), [this] { CloseMainWindowWithoutQuestion(*main); });
    // Were the run not ended, the loop would run on until the guard below.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(15000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(hotkey::UnregisterHotKey(main.get(), 1)); // the shut-down let the key go
    webctl::SetPageBoxesRefused(false);
}
