// The hide button on the main window's title bar, under a window manager
// (openbox on the test's display): whatever the user does to the window
// (hides it with 隐藏 and brings it back with Ctrl+F12, hides and shows it
// from the tray, maximises it and makes it normal again on the title bar,
// drags it elsewhere) the button stands above the window's frame on its
// title bar, and a real click there hides the window.
#include "MainWindowTabsFixture.h"
#include "platform/hotkey.h"
#include "support/X11Windows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QProcess>
#include <QTest>
#include <functional>

namespace {

// The height of the text drawn on a button's picture: the rows holding a
// pixel much darker than the background, inside the button's edges (a
// raised button draws a frame there).
int inkHeight(const QImage& picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    if (image.width() < 8 || image.height() < 6)
        return 0;
    const int background = qGray(image.pixel(2, 2));
    int top = -1, bottom = -1;
    for (int y = 2; y < image.height() - 2; ++y)
        for (int x = 3; x < image.width() - 3; ++x)
            if (qGray(image.pixel(x, y)) < background - 60) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
    return top < 0 ? 0 : bottom - top + 1;
}

class TitleButtonGui : public MainWindowTabsEnv {
protected:
    void SetUp() override
    {
        MainWindowTabsEnv::SetUp();
        if (!hotkey::HotKeysSupported())
            GTEST_SKIP() << "needs the xcb platform";
        if (!X11Windows::xdotool({QStringLiteral("version")}))
            GTEST_SKIP() << "needs xdotool";
        ASSERT_TRUE(x.connected());
        ASSERT_TRUE(x.startWindowManager()) << "openbox (scripts/install-deps) is needed";
    }

    static bool xdotool(const QStringList& arguments) { return X11Windows::xdotool(arguments); }
    static QString n(int v) { return QString::number(v); }

    QWidget* button() const { return main->fraTitleButton(); }
    xcb_window_t frame() const { return x.topOf(X11Windows::id(*main)); }
    // The window's frame and the window inside it, on the screen.
    QRect frameRect() const { return x.screenGeometry(frame()); }
    QRect clientRect() const { return x.screenGeometry(X11Windows::id(*main)); }
    QRect buttonRect() const { return x.screenGeometry(X11Windows::id(*button())); }

    // The button shows over the window's title bar: taken in by the window
    // manager (until then it stands, unmapped, where it was last put, and the
    // window manager still moves it into a frame of its own), inside the
    // window's frame, above the window's own area, and stacked above the
    // frame.
    bool onTitleBar() const
    {
        if (!main->isVisible() || !button() || !button()->isVisible() || !x.managed(X11Windows::id(*button())))
            return false;
        const QRect b = buttonRect(), f = frameRect();
        return !b.isEmpty() && f.contains(b) && b.bottom() < clientRect().top() && x.stackedAbove(*button(), *main);
    }
    // The button stands on the title bar, and the program has taken in what
    // the window manager did to both windows until now (a real click or drag
    // that follows meets them where the test saw them).
    bool settledOnTitleBar()
    {
        return WaitFor([&] { return onTitleBar(); }, 10000) && x.answersPing(X11Windows::id(*main))
            && onTitleBar();
    }
    std::string described() const
    {
        const QRect b = button() ? buttonRect() : QRect(), f = frameRect(), c = clientRect();
        return QStringLiteral("button %1,%2 %3x%4 visible %5 managed %12, frame %6,%7 %8x%9, window top %10, above %11")
            .arg(b.x()).arg(b.y()).arg(b.width()).arg(b.height())
            .arg(button() && button()->isVisible())
            .arg(f.x()).arg(f.y()).arg(f.width()).arg(f.height())
            .arg(c.y())
            .arg(button() && x.stackedAbove(*button(), *main))
            .arg(button() && x.managed(X11Windows::id(*button())))
            .toStdString();
    }

    // On the screen in the window manager's frame, in the normal state.
    bool shown() const
    {
        return main->isVisible() && !main->isMinimized() && x.managed(X11Windows::id(*main));
    }
    // Gone from the screen: the window manager let the window go.
    bool hidden() const
    {
        const xcb_window_t id = X11Windows::id(*main);
        return !main->isVisible() && x.topOf(id) == id;
    }
    // Ctrl+F12 through the X server brings the hidden window back.
    bool backByHotKey()
    {
        return xdotool({QStringLiteral("key"), QStringLiteral("ctrl+F12")}) && WaitFor([&] { return shown(); }, 10000);
    }

    // A real click on the button's place hides the window (the click reaches
    // the button, not the title bar under it); Ctrl+F12 brings it back, and
    // the button with it, before the next step acts on the window.
    void clickTheButtonAndComeBack()
    {
        // The pointer comes from inside the window, as a user's hand does.
        const QRect b = buttonRect();
        ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), n(b.center().x()), n(clientRect().center().y())}));
        ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), n(b.center().x()), n(b.center().y()), QStringLiteral("click"),
                             QStringLiteral("1")}));
        ASSERT_TRUE(WaitFor([&] { return hidden(); }, 10000)) << "the click did not reach the button; "
                                                                         << described();
        ASSERT_TRUE(backByHotKey());
        ASSERT_TRUE(settledOnTitleBar()) << "not back after Ctrl+F12; " << described();
    }

    // A press on the title bar, left of the middle (on the caption's text,
    // away from the buttons of the window manager and of the program).
    QPoint onTheTitle() const
    {
        const QRect f = frameRect();
        return QPoint(f.left() + f.width() / 3, f.top() + (clientRect().top() - f.top()) / 2);
    }
    // A double click on the title bar, as openbox maximises and restores,
    // until the window is as wanted (on a busy machine the window manager
    // may take two clicks for single ones, as it would a user's).
    bool doubleClickTheTitle(const std::function<bool()>& done)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const QPoint p = onTheTitle();
            xdotool({QStringLiteral("mousemove"), n(p.x()), n(p.y()), QStringLiteral("click"), QStringLiteral("--repeat"),
                     QStringLiteral("2"), QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
            if (WaitFor(done, 4000))
                return true;
        }
        return false;
    }

    X11Windows x;
};

} // namespace

TEST_F(TitleButtonGui, StaysOnTheTitleBarThroughHidesShowsMaximisesAndMoves)
{
    start(1, QSize(800, 500));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    ASSERT_TRUE(WaitFor([&] { return x.topOf(X11Windows::id(*main)) != X11Windows::id(*main); }, 10000));
    ASSERT_NE(button(), nullptr);

    const struct {
        const char* what;
        std::function<void()> act;
    } steps[] = {
        {"at start", [] {}},
        {"hidden by 查看 > 隐藏 (F12), back by Ctrl+F12",
         [&] {
             main->DoMainMenuCommand(31, 0);
             ASSERT_TRUE(WaitFor([&] { return hidden(); }, 10000));
             ASSERT_TRUE(backByHotKey());
         }},
        {"hidden and shown by tray clicks",
         [&] {
             main->mcTray_MouseClick(1, false);
             ASSERT_TRUE(WaitFor([&] { return hidden(); }, 10000));
             main->mcTray_MouseClick(1, false);
             ASSERT_TRUE(WaitFor([&] { return shown(); }, 10000));
         }},
        {"maximised on the title bar",
         [&] {
             ASSERT_TRUE(doubleClickTheTitle([&] { return main->isMaximized() && frameRect().width() == 1280; }));
         }},
        {"made normal again on the title bar",
         [&] {
             ASSERT_TRUE(doubleClickTheTitle([&] { return !main->isMaximized() && frameRect().width() < 1280; }));
         }},
        {"moved by its title bar",
         [&] {
             const QPoint from = onTheTitle();
             const QRect before = frameRect();
             ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), n(from.x()), n(from.y()), QStringLiteral("mousedown"),
                                  QStringLiteral("1")}));
             for (int step = 1; step <= 5; ++step)
                 xdotool({QStringLiteral("mousemove"), n(from.x() + 30 * step), n(from.y() + 20 * step)});
             ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
             ASSERT_TRUE(WaitFor([&] { return frameRect().topLeft() == before.topLeft() + QPoint(150, 100); }, 10000))
                 << "from " << before.x() << "," << before.y() << " to " << frameRect().x() << "," << frameRect().y();
         }},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(settledOnTitleBar()) << described();
        // Its text is read whole, not cut by the narrow button.
        const auto* hide = button()->findChild<QAbstractButton*>(QStringLiteral("cmdTray"));
        ASSERT_NE(hide, nullptr);
        EXPECT_LE(QFontMetrics(hide->font()).horizontalAdvance(hide->text()), hide->width() - 4);
        // Drawn at the caption's size: its characters stand about as tall
        // as the application font's, not shrunk to the narrow button.
        const int capPixels = QFontInfo(QApplication::font()).pixelSize();
        EXPECT_GE(inkHeight(button()->grab().toImage()), capPixels * 3 / 4) << "font " << capPixels << " px";
        clickTheButtonAndComeBack();
        if (HasFatalFailure())
            return;
    }
}
