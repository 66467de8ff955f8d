/*
 * Checks tray mode at two levels. The decision functions are called directly with tables of inputs
 * and need no window; then a main window on the offscreen platform is hidden, shown and closed
 * through ShowMe() and its tray click handler. Settings travel through tarnwick.ini in the
 * fixture's directory: what counts at start is written before start(), what is read at a hide may
 * change afterwards. A test that starts the window twice closes and releases the first one before
 * it calls start() again.
 */
#include "MainWindowTabsFixture.h"
#include "mainwindow/mTrayMode.h"
#include "mainwindow/mWindowRequests.h"
#include "platform/codepage.h"
#include "platform/hotkey.h"
#include "uikit/cTray.h"
#include "support/Wait.h"

#include <QTest>

using namespace tray;

TEST(TrayModeDecisions, BalloonHideModeClicksAndMenu)
{
    struct BalloonCase {
        int msg, icon;
        bool tray, shown;
    };
    // The balloon needs the tray and both settings at exactly 1: the rows with 2 and with -1 show
    // that a value merely other than 0 does not count as switched on.
    for (const BalloonCase& c : {BalloonCase{1, 1, true, true}, BalloonCase{0, 1, true, false},
                                 BalloonCase{1, 0, true, false}, BalloonCase{1, 1, false, false},
                                 BalloonCase{2, 1, true, false}, BalloonCase{-1, -1, true, false}})
        EXPECT_EQ(ShowHideBalloon(c.msg, c.icon, c.tray), c.shown) << c.msg << c.icon << c.tray;

    // One way back is enough to hide the window fully; with neither, a hidden window would be
    // lost, so it is only minimised.
    EXPECT_EQ(HideModeFor(true, true), HideMode::Hide);
    EXPECT_EQ(HideModeFor(true, false), HideMode::Hide);
    EXPECT_EQ(HideModeFor(false, true), HideMode::Hide);
    EXPECT_EQ(HideModeFor(false, false), HideMode::MinimiseOnly);

    struct ClickCase {
        int button;
        bool minimised;
        ClickAction action;
    };
    // Button 1 toggles by the minimised flag, button 2 opens the menu whatever the flag says, and
    // 4 or 0 must leave the window alone.
    for (const ClickCase& c : {ClickCase{1, true, ClickAction::Show}, ClickCase{1, false, ClickAction::Hide},
                               ClickCase{2, true, ClickAction::PopMenu}, ClickCase{2, false, ClickAction::PopMenu},
                               ClickCase{4, true, ClickAction::None}, ClickCase{4, false, ClickAction::None},
                               ClickCase{0, false, ClickAction::None}})
        EXPECT_EQ(ClickActionFor(c.button, c.minimised), c.action) << c.button << c.minimised;

    // 0 and 103, the id just past the last item, must neither show nor end anything.
    EXPECT_EQ(MenuActionFor(101), MenuAction::Show);
    EXPECT_EQ(MenuActionFor(102), MenuAction::Exit);
    EXPECT_EQ(MenuActionFor(0), MenuAction::None);
    EXPECT_EQ(MenuActionFor(103), MenuAction::None);
}

// The state the window comes back in: a hidden window as it was before the
// hide (the window system may have forgotten it meanwhile), any other as it
// is now; never minimised. And what the close stores for the next start:
// a window put away by the program as it comes back, a window the user
// minimised as minimised (1; 2 maximised, 0 normal).
TEST(TrayModeDecisions, TheStateAWindowComesBackInAndIsStoredIn)
{
    using S = Qt::WindowStates;
    // The active flag appears in the inputs only: a window maximised and active comes back as
    // plain maximised, so the flag has to be dropped from the result.
    const S none = Qt::WindowNoState, min = Qt::WindowMinimized, max = Qt::WindowMaximized,
            full = Qt::WindowFullScreen, active = Qt::WindowActive;
    // beforeHide is the state remembered when the program put the window away; nullopt means
    // nothing was remembered, which is how a minimise by the user is told apart from one by the
    // program.
    struct Case {
        const char* what;
        S now;
        bool hidden;
        std::optional<S> beforeHide;
        S shown;
        int32_t stored;
    };
    // Compare the rows with now = min | max and hidden = false: with max remembered, 2 is stored,
    // as the program minimised the window; with nullopt, 1 is stored, as the user did. Both come
    // back maximised. In the last row the window is not minimised now, so the remembered max is
    // ignored and the result is normal, 0. Full screen over maximised keeps both flags for showing
    // but is stored as 2.
    const Case cases[] = {
        {"maximised, forgotten over the hide", none, true, max, max, 2},
        {"maximised, still known", min | max, true, max | active, max, 2},
        {"normal, minimised now", min, true, none, none, 0},
        {"full screen", none, true, max | full, max | full, 2},
        {"hidden while minimised from maximised", min, true, min | max, max, 2},
        {"hidden, nothing remembered", min | max, true, std::nullopt, max, 2},
        {"hidden, nothing remembered, normal", min, true, std::nullopt, none, 0},
        {"only minimised by the hide, from maximised", min | max, false, max, max, 2},
        {"only minimised by the hide, from normal", min, false, none, none, 0},
        {"minimised by the user", min | max, false, std::nullopt, max, 1},
        {"minimised by the user, from normal", min, false, std::nullopt, none, 1},
        {"shown again meanwhile: now counts", min | max, false, none, max, 2},
        {"shown", max | active, false, std::nullopt, max, 2},
        {"shown normal", none, false, max, none, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StateToShowIn(c.now, c.hidden, c.beforeHide), c.shown) << c.what;
        EXPECT_EQ(StoredWindowState(c.now, c.hidden, c.beforeHide), c.stored) << c.what;
    }
}

// The main window on the offscreen platform: no tray and no global keys.
class TrayMode : public MainWindowTabsEnv {
protected:
    QStringList hotKeyLogLines() const
    {
        // A log that cannot be opened, as when nothing was written yet, gives an empty list, so a
        // test expecting one line fails on the count.
        QFile f(dir.filePath(QStringLiteral("Error.Log")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = codepage::fromAnsi(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // Other messages may stand in the same log; only those about the hot key are counted.
        lines.removeIf([](const QString& l) { return !l.contains(QStringLiteral("hot key")); });
        return lines;
    }
    // Needs a tray object: Tray() is null when the icon was switched off at start.
    QString balloon() const { return main->Tray()->LastBalloon().text; }
    // Chooses the item with that mnemonic in the tray menu once it opens.
    static void chooseInMenu(Qt::Key mnemonic)
    {
        // Call this before the click that opens the menu: the click handler returns only when the
        // menu is done, so the choice has to run from the event loop while it is open. The timer
        // may fire before the popup shows, hence the wait.
        QTimer::singleShot(0, [mnemonic] {
            QWidget* popup = nullptr;
            ASSERT_TRUE(WaitFor([&] { return (popup = QApplication::activePopupWidget()) != nullptr; }, 5000));
            QTest::keyClick(popup, mnemonic);
        });
    }
};

TEST_F(TrayMode, TheTrayIconExistsOnlyWhenSwitchedOnAtStart)
{
    writeIni(QStringLiteral("tarnwick.ini"), QStringLiteral("Visual"), QStringLiteral("IsIconVi"), QStringLiteral("0"));
    start();
    // Switched off, there is no tray object at all, not just an icon out of sight.
    EXPECT_EQ(main->Tray(), nullptr);
    main->gIsUnload = 1;
    main->close();
    main.reset();

    writeIni(QStringLiteral("tarnwick.ini"), QStringLiteral("Visual"), QStringLiteral("IsIconVi"), QStringLiteral("1"));
    start();
    ASSERT_NE(main->Tray(), nullptr);
    EXPECT_TRUE(main->Tray()->Added());
    ASSERT_NE(main->Tray()->Icon(), nullptr);
    EXPECT_EQ(main->Tray()->Icon()->toolTip(), QStringLiteral("澜钧浏览器"));
}

TEST_F(TrayMode, WithNothingToBringItBackTheWindowIsOnlyMinimised)
{
    // With global keys the hide would be a full one and the expectations below would not hold.
    ASSERT_FALSE(hotkey::HotKeysSupported());
    start();
    main->ShowMe(false);
    // No tray on this desktop and no global keys: hidden, the window could
    // not come back, so it stays in the task bar minimised.
    EXPECT_TRUE(main->isMinimized());
    // Qt counts a minimised window as visible; this tells it from a window that was really hidden.
    EXPECT_TRUE(main->isVisible());
    EXPECT_FALSE(main->HotKeyRegistered());
    EXPECT_EQ(balloon(), QStringLiteral("澜钧浏览器已经最小化到托盘，您可以单击还原"));
    EXPECT_EQ(main->Tray()->LastBalloon().iconFlags, NIIF_NONE);
    EXPECT_EQ(main->Tray()->LastBalloon().timeoutMs, 2000);

    main->ShowMe(true);
    EXPECT_FALSE(main->isMinimized());
    // A second hide meets the missing key again, so logging at each hide would leave two lines.
    main->ShowMe(false);
    // The missing hot key is logged once.
    const QStringList lines = hotKeyLogLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Ctrl+F12")));
    EXPECT_TRUE(lines[0].contains(QStringLiteral("offscreen")));
}

TEST_F(TrayMode, NoBalloonWhenSwitchedOff)
{
    // The second key differs from the one written at start only in the case of its first letter;
    // it must silence the balloon too.
    for (const char* key : {"IsMsgVi", "isIconVi"}) {
        // Both settings go back to 1 in each round, or the 0 left by the first round would keep
        // the balloon away in the second and prove nothing about its key.
        writeIni(QStringLiteral("tarnwick.ini"), QStringLiteral("Visual"), QStringLiteral("IsMsgVi"),
                 QStringLiteral("1"));
        writeIni(QStringLiteral("tarnwick.ini"), QStringLiteral("Visual"), QStringLiteral("IsIconVi"),
                 QStringLiteral("1"));
        start();
        // Switched off after the start: read at each hide.
        writeIni(QStringLiteral("tarnwick.ini"), QStringLiteral("Visual"), QString::fromLatin1(key),
                 QStringLiteral("0"));
        main->ShowMe(false);
        // The tray made at start is still there although its setting is now 0, so the balloon can
        // be asked for.
        EXPECT_TRUE(balloon().isEmpty()) << key;
        main->gIsUnload = 1;
        main->close();
        main.reset();
    }
}

TEST_F(TrayMode, LeftClicksHideAndShowRightClickOffersTheMenu)
{
    start();
    main->mcTray_MouseClick(1, false);
    EXPECT_TRUE(main->isMinimized());
    main->mcTray_MouseClick(1, true); // the double-click flag does not count
    EXPECT_FALSE(main->isMinimized());
    main->mcTray_MouseClick(4, false);
    EXPECT_FALSE(main->isMinimized());

    // Put away first, so that the menu item has a window to bring back.
    main->ShowMe(false);
    chooseInMenu(Qt::Key_S); // 返回主窗体(&S)
    main->mcTray_MouseClick(2, false);
    EXPECT_FALSE(main->isMinimized());
    EXPECT_TRUE(main->isVisible());
}

TEST_F(TrayMode, ExitFromTheTrayMenuAsksNothing)
{
    writeIni(QStringLiteral("tarnwick.ini"), QStringLiteral("Unload"), QStringLiteral("IsUnload"), QStringLiteral("0"));
    // Three pages are open, so the page count of 0 below shows that the exit closed them.
    start(3);
    // Maximised when put away: the next start shows it maximised again.
    main->showMaximized();
    ASSERT_TRUE(main->isMaximized());
    main->ShowMe(false);
    ASSERT_TRUE(main->isMinimized());
    chooseInMenu(Qt::Key_X); // 退出(&X)
    main->mcTray_MouseClick(2, false);
    // No wait is needed: the whole shut-down has run by the time the click handler returns.
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(main->Tray(), nullptr); // removed by the shut-down
    EXPECT_EQ(mainGlobals().gPageCount, 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // Read back from the file after the shut-down. The default of -1 makes a missing entry fail
    // instead of passing for a stored 0. State is 2 although the window was minimised at the exit,
    // because the hide remembered it as maximised.
    cINIFile ini;
    ini.IniFile = dir.filePath(QStringLiteral("tarnwick.ini"));
    EXPECT_EQ(ini.ReadInt(QStringLiteral("General"), QStringLiteral("IsNormal"), -1), 0);
    EXPECT_EQ(ini.ReadInt(QStringLiteral("WindowState"), QStringLiteral("State"), -1), 2);
}
