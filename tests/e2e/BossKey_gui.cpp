// The boss key on the real browser under a window manager (openbox) and a
// system tray: F12 (then the 隐藏 button) hides the main window with the
// tool windows open over it, and each road back (the hot key Ctrl+F12, a click on the tray icon, a
// second start of the program) shows the main window as the user left it
// and the tool windows with it, as the window manager sees them.
#include "app/cINIFile.h"
#include "platform/instance.h"
#include "support/FreshDisplay.h"
#include "support/TestFiles.h"
#include "support/HttpTestServer.h"
#include "support/ScopedEnv.h"
#include "support/TrayHost.h"
#include "support/Wait.h"
#include "support/X11Windows.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <gtest/gtest.h>

// A namespace of its own: the e2e files are built as one unit.
namespace bosskey {

QString xdotool(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

enum class Road { HotKey, Tray, SecondStart };

const char* roadName(Road r)
{
    switch (r) {
    case Road::HotKey: return "Ctrl+F12";
    case Road::Tray: return "a click on the tray icon";
    case Road::SecondStart: return "a second start";
    }
    return "";
}

const QString kMainCaption = QStringLiteral("页面A - 澜钧浏览器");

constexpr std::array<Road, 3> kRoads = {Road::HotKey, Road::Tray, Road::SecondStart};

// A tool window of the main window and the key of its command.
struct ToolWindow {
    const char* caption;
    const char* key;
};
const ToolWindow kBoard{"简易收集板", "ctrl+g"};
const ToolWindow kPageManager{"页面管理", "ctrl+F2"};

class BossKeyE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!X11Windows::xdotool({QStringLiteral("version")}))
            GTEST_SKIP() << "needs xdotool";
        ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(copyProgramFolder(folder.path(), true));
        setBrowserEnvironment(env, QDir(folder.path()));
        ASSERT_TRUE(server.start());
        server.setPage("/a.html", "<html><head><meta charset='utf-8'><title>页面A</title></head><body>A</body></html>");
        ASSERT_TRUE(x.connected());
        ASSERT_TRUE(x.startWindowManager()) << "openbox (scripts/install-deps) is needed";
        ASSERT_TRUE(tray.start()) << "the display's system tray is taken";
        // A normal window of 700x500 at (200, 150), the tray icon without
        // its balloon (which stands over the icon for a moment and takes a
        // click), and none of the questions of a first start.
        const QString file = folder.filePath(QStringLiteral("tarnwick.ini"));
        ASSERT_TRUE(QFile::copy(folder.filePath(QStringLiteral("def_tarnwick.ini")), file));
        cINIFile f;
        f.IniFile = file;
        const std::array<std::array<const char*, 3>, 9> keys = {{
            {"Load", "AutoDefault", "0"},
            {"General", "IsShortcut", "0"},
            {"Visual", "IsIconVi", "1"},
            {"Visual", "IsMsgVi", "0"},
            {"WindowState", "State", "0"},
            {"WindowState", "Left", "200"},
            {"WindowState", "Top", "150"},
            {"WindowState", "Width", "700"},
            {"WindowState", "Height", "500"},
        }};
        for (const auto& k : keys)
            f.WriteKey(QString::fromLatin1(k[0]), QString::fromLatin1(k[1]), QString::fromLatin1(k[2]));
    }
    void TearDown() override
    {
        if (browser.state() != QProcess::NotRunning) {
            browser.kill();
            browser.waitForFinished(10000);
        }
    }

    void launch(QProcess& p)
    {
        p.setProgram(folder.filePath(QStringLiteral("CorvaneIE")));
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start();
        ASSERT_TRUE(p.waitForStarted(10000));
    }
    // Starts the browser on page A; the id of its main window.
    xcb_window_t start()
    {
        browser.setArguments({server.url(QStringLiteral("/a.html")).toString()});
        launch(browser);
        EXPECT_TRUE(WaitFor([] { return instance::client::IsRunning(200); }, 30000));
        // The main window is owned by no other (the hide button's window and
        // the tool windows are owned by it, transient for it).
        xcb_window_t id = 0;
        EXPECT_TRUE(WaitFor(
            [&] {
                const QList<xcb_window_t> ids = windowsNamed(kMainCaption);
                const auto own = std::find_if(ids.cbegin(), ids.cend(), [&](xcb_window_t w) {
                    return x.property(w, "WM_TRANSIENT_FOR").isEmpty();
                });
                id = own == ids.cend() ? 0 : *own;
                return id && shownNormal(id);
            },
            30000))
            << described(id);
        return id;
    }
    void closeAndWait()
    {
        ASSERT_TRUE(instance::client::RequestClose());
        ASSERT_TRUE(browser.waitForFinished(30000));
    }

    // The browser's window of exactly this caption (0 when none comes); of
    // several, the largest.
    xcb_window_t windowNamed(const QString& caption) { return windowsNamed(caption).value(0); }
    // All of them, the largest first; all the browser's windows for an
    // empty caption.
    QList<xcb_window_t> windowsNamed(const QString& caption)
    {
        QList<xcb_window_t> ids;
        (void)WaitFor(
            [&] {
                ids.clear();
                // Both the process and the caption: xdotool takes a window
                // that meets either unless told otherwise.
                const QString found = xdotool(
                    {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--pid"),
                     QString::number(browser.processId()), QStringLiteral("--name"),
                     caption.isEmpty() ? QStringLiteral(".*")
                                       : QLatin1Char('^') + QRegularExpression::escape(caption) + QLatin1Char('$')});
                for (const QString& id : found.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                    ids.append(id.toUInt());
                return !ids.isEmpty();
            },
            30000);
        std::sort(ids.begin(), ids.end(), [&](xcb_window_t a, xcb_window_t b) {
            const QRect ra = x.screenGeometry(a), rb = x.screenGeometry(b);
            return ra.width() * ra.height() > rb.width() * rb.height();
        });
        return ids;
    }

    QByteArrayList netStates(xcb_window_t id) const
    {
        QByteArrayList states;
        for (quint32 a : x.property(id, "_NET_WM_STATE"))
            states.append(x.atomName(a));
        return states;
    }
    // On the screen as the user sees it: mapped, WM_STATE Normal (1), not
    // hidden.
    bool shownNormal(xcb_window_t id) const
    {
        return id && x.viewable(id) && x.property(id, "WM_STATE").value(0) == 1
            && !netStates(id).contains("_NET_WM_STATE_HIDDEN");
    }
    bool gone(xcb_window_t id) const { return !x.viewable(id); }
    // The screen's work area, as the window manager gives it.
    QRect workArea() const
    {
        const QList<quint32> area = x.property(x.root(), "_NET_WORKAREA");
        return area.size() >= 4 ? QRect(int(area[0]), int(area[1]), int(area[2]), int(area[3])) : QRect();
    }
    // Maximised as the user sees it: shown, both maximised states, and its
    // frame over the whole work area.
    bool shownMaximised(xcb_window_t id) const
    {
        const QByteArrayList states = netStates(id);
        return shownNormal(id) && states.contains("_NET_WM_STATE_MAXIMIZED_VERT")
            && states.contains("_NET_WM_STATE_MAXIMIZED_HORZ") && x.screenGeometry(x.topOf(id)) == workArea();
    }
    bool active(xcb_window_t id) const { return x.property(x.root(), "_NET_ACTIVE_WINDOW").value(0) == id; }
    std::string described(xcb_window_t id) const
    {
        const QList<quint32> wmState = x.property(id, "WM_STATE");
        const QRect frame = x.screenGeometry(x.topOf(id));
        const QRect area = workArea();
        return QStringLiteral("window %1: viewable %2, WM_STATE %3, _NET_WM_STATE %4, frame %5,%6 %7x%8 "
                              "(work area %9,%10 %11x%12), active %13")
            .arg(id)
            .arg(x.viewable(id))
            .arg(wmState.isEmpty() ? -1 : int(wmState.first()))
            .arg(QString::fromLatin1(netStates(id).join(' ')))
            .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
            .arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height())
            .arg(active(id))
            .toStdString();
    }

    // Gives the main window the keyboard (a click into its page) and
    // presses the key there.
    void keyInMain(xcb_window_t main, const char* key)
    {
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(main)});
        const QRect r = x.screenGeometry(main);
        xdotool({QStringLiteral("mousemove"), QString::number(r.left() + 60), QString::number(r.bottom() - 60),
                 QStringLiteral("click"), QStringLiteral("1")});
        ASSERT_TRUE(WaitFor([&] { return active(main); }, 10000)) << described(main);
        xdotool({QStringLiteral("key"), QString::fromLatin1(key)});
    }
    // Maximises the main window, or makes a maximised one normal again, as
    // a user does: a double click on its caption.
    void toggleMaximisedByTitleBar(xcb_window_t main)
    {
        const QRect frame = x.screenGeometry(x.topOf(main));
        const int titleY = frame.top() + (x.screenGeometry(main).top() - frame.top()) / 2;
        xdotool({QStringLiteral("mousemove"), QString::number(frame.left() + frame.width() / 3),
                 QString::number(titleY), QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                 QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
    }
    // Hides the main window (with F12, or a click on 隐藏 on its title bar)
    // and brings it back by the road.
    void hideAndComeBack(xcb_window_t main, Road road, bool byKey)
    {
        hide(main, byKey);
        if (!HasFatalFailure())
            comeBack(road);
    }
    // Hides the main window with F12 or a click on 隐藏 on its title bar.
    void hide(xcb_window_t main, bool byKey)
    {
        if (byKey) {
            keyInMain(main, "F12");
        } else {
            // The hide button's window stands on the title bar, above the
            // main window's own area.
            QRect button;
            const auto findButton = [&] {
                const QRect frame = x.screenGeometry(x.topOf(main)), client = x.screenGeometry(main);
                for (const xcb_window_t w : windowsNamed(QString())) {
                    const QRect r = x.screenGeometry(w);
                    if (w != main && x.viewable(w) && r.height() >= 8 && frame.contains(r) && r.bottom() < client.top())
                        button = r;
                }
                return !button.isEmpty();
            };
            (void)WaitFor(findButton, 10000);
            ASSERT_FALSE(button.isEmpty()) << "no hide button on the title bar";
            xdotool({QStringLiteral("mousemove"), QString::number(button.center().x()),
                     QString::number(button.center().y()), QStringLiteral("click"), QStringLiteral("1")});
        }
        ASSERT_TRUE(WaitFor([&] { return gone(main); }, 15000))
            << described(main) << ", keyboard in " << xdotool({QStringLiteral("getwindowfocus")}).toStdString() << " "
            << xdotool({QStringLiteral("getwindowfocus"), QStringLiteral("getwindowname")}).toStdString();
        // Settled, as it is when a user reaches for the way back: the window
        // manager has let the window go (a window back before that is still
        // its icon, and coming out of it takes the owned windows along), and
        // the browser has taken that in.
        ASSERT_TRUE(WaitFor([&] { return x.property(main, "WM_STATE").isEmpty(); }, 15000)) << described(main);
        ASSERT_TRUE(x.answersPing(main)) << "the browser does not answer";
    }
    // Brings the hidden main window back by the road.
    void comeBack(Road road)
    {
        switch (road) {
        case Road::HotKey: xdotool({QStringLiteral("key"), QStringLiteral("ctrl+F12")}); break;
        case Road::Tray: {
            QRect icon;
            ASSERT_TRUE(WaitFor([&] { return !(icon = tray.firstIcon()).isEmpty(); }, 30000)) << "no icon docked";
            xdotool({QStringLiteral("mousemove"), QString::number(icon.center().x()),
                     QString::number(icon.center().y()), QStringLiteral("click"), QStringLiteral("1")});
            break;
        }
        case Road::SecondStart: {
            QProcess second;
            launch(second);
            ASSERT_TRUE(second.waitForFinished(30000));
            EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(second.exitCode(), 0);
            break;
        }
        }
    }

    // A display of its own, openbox its first program, as in a user's
    // session: whether the toolkit takes a window the window manager let go
    // as still minimised or not depends on the atoms the window manager
    // says it supports, and so on the order in which the display's programs
    // named their atoms.
    FreshDisplay display;
    QTemporaryDir folder;
    ScopedEnv env;
    HttpTestServer server;
    X11Windows x;
    TrayHost tray;
    QProcess browser;
};

// As a user meets it: the window hidden once and brought back while it is
// normal, then maximised by its title bar and hidden again. Each road brings
// it back maximised over the work area, shown and active (what the toolkit
// learnt of the window on its first way back must not bring it back as an
// icon, nor normal, the second time).
TEST_F(BossKeyE2E, AMaximisedWindowComesBackMaximisedByEachRoad)
{
    const xcb_window_t main = start();
    ASSERT_NE(main, 0u);
    for (const Road road : kRoads) {
        SCOPED_TRACE(roadName(road));
        hideAndComeBack(main, road, true);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(WaitFor([&] { return shownNormal(main) && active(main) && !shownMaximised(main); }, 15000))
            << described(main);
        toggleMaximisedByTitleBar(main);
        ASSERT_TRUE(WaitFor([&] { return shownMaximised(main); }, 10000)) << described(main);
        hideAndComeBack(main, road, road != Road::Tray);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(WaitFor([&] { return shownMaximised(main) && active(main); }, 15000)) << described(main);
        // Normal again for the next road.
        toggleMaximisedByTitleBar(main);
        ASSERT_TRUE(WaitFor([&] { return shownNormal(main) && !shownMaximised(main); }, 10000)) << described(main);
    }
    closeAndWait();
}

// The same by the hot key, the window hidden by F12 and by 隐藏 on its
// title bar.
TEST_F(BossKeyE2E, AMaximisedWindowComesBackMaximisedByTheHotKeyOnceTheHideHasSettled)
{
    const xcb_window_t main = start();
    ASSERT_NE(main, 0u);
    for (const bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "F12" : "隐藏");
        hideAndComeBack(main, Road::HotKey, byKey);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(WaitFor([&] { return shownNormal(main) && active(main) && !shownMaximised(main); }, 15000))
            << described(main);
        toggleMaximisedByTitleBar(main);
        ASSERT_TRUE(WaitFor([&] { return shownMaximised(main); }, 10000)) << described(main);
        hideAndComeBack(main, Road::HotKey, byKey);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(WaitFor([&] { return shownMaximised(main) && active(main); }, 15000)) << described(main);
        toggleMaximisedByTitleBar(main);
        ASSERT_TRUE(WaitFor([&] { return shownNormal(main) && !shownMaximised(main); }, 10000)) << described(main);
    }
    closeAndWait();
}

// The collection board and the page manager, open when the window hid,
// come back with it by each road, shown as they were.
TEST_F(BossKeyE2E, ToolWindowsOpenAtTheBossKeyComeBackWithTheWindow)
{
    const xcb_window_t main = start();
    ASSERT_NE(main, 0u);
    std::array<xcb_window_t, 2> tools{};
    const std::array<ToolWindow, 2> kinds = {kBoard, kPageManager};
    for (size_t i = 0; i < kinds.size(); ++i) {
        keyInMain(main, kinds[i].key);
        tools[i] = windowNamed(QString::fromUtf8(kinds[i].caption));
        ASSERT_NE(tools[i], 0u) << kinds[i].caption;
        ASSERT_TRUE(WaitFor([&] { return shownNormal(tools[i]); }, 15000)) << described(tools[i]);
    }
    for (const Road road : kRoads) {
        SCOPED_TRACE(roadName(road));
        hideAndComeBack(main, road, road == kRoads.front());
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(WaitFor([&] { return shownNormal(main) && active(main); }, 15000)) << described(main);
        for (size_t i = 0; i < tools.size(); ++i)
            EXPECT_TRUE(WaitFor([&] { return shownNormal(tools[i]); }, 15000))
                << kinds[i].caption << ": " << described(tools[i]);
    }
    // Their commands still bring them forward.
    for (size_t i = 0; i < kinds.size(); ++i) {
        keyInMain(main, kinds[i].key);
        EXPECT_TRUE(WaitFor([&] { return shownNormal(tools[i]) && active(tools[i]); }, 15000))
            << kinds[i].caption << ": " << described(tools[i]);
    }
    closeAndWait();
}

} // namespace bosskey
