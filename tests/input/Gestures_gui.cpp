// Mouse gestures in the real window (Xvfb): the message hook installed as
// the program installs it, gestures and rockers drawn with mouse events on
// the page's own input widget (where the engine takes its input) over pages
// of a local server, and what each does.
#include "mainwindow/CommandsFixture.h"

#include "input/cCallByName.h"
#include "input/cMouseEvent.h"
#include "input/mGetMessage.h"
#include "input/mGlobalInputHook.h"
#include "support/HttpTestServer.h"
#include "support/Wait.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

class GesturesGui : public CommandsFixture {
protected:
    void SetUp() override
    {
        CommandsFixture::SetUp();
        resetGestureObjects();
        resetGestureState();
        ASSERT_TRUE(server.start());
        // The page counts its own context menus and keeps them to itself.
        const QByteArray counting = "<script>var menus = 0, moves = 0; document.addEventListener('contextmenu', function(e) {"
                                    " menus++; e.preventDefault(); });"
                                    " document.addEventListener('mousemove', function() { moves++; });</script>";
        server.setPage("/a", "<html><head><title>a</title></head><body style='margin:0'>a" + counting + "</body></html>");
        server.setPage("/b", "<html><head><title>b</title></head><body style='margin:0'>b" + counting + "</body></html>");
        server.setPage("/framed", "<html><body style='margin:0'><iframe id=f src='/long' style='width:600px;height:300px;"
                                  "border:0'></iframe><div style='height:3000px'>outer</div></body></html>");
        server.setPage("/long", "<html><body style='margin:0'><div style='height:5000px;background:"
                                "linear-gradient(#fff,#00f)'>long</div></body></html>");
        ConnectGestureSettings();
        cMouseEvent& table = gMouseEvent();
        for (auto [dirs, cmd] : {std::pair{GestureDirections{4, 1, 0}, 5}, {GestureDirections{3, 0, 0}, 1}}) {
            table.AddHand();
            table.ChangeHand_ByIndex(table.GetHandCount(), dirs);
            table.GetCallObject_ByIndex(table.GetHandCount())->SetCommandType(0);
            table.GetCallObject_ByIndex(table.GetHandCount())->SetCmdIdx_mnucmd(cmd);
        }
        SetRockerCommand(true, 4);  // left held, right pressed: next tab
        SetRockerCommand(false, 3); // right held, left pressed: previous tab
        appGlobals().gRollmode = 0;
        appGlobals().gScrollRate = 2;
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
        InstallMessageHook();
    }
    void TearDown() override
    {
        RemoveMessageHook();
        CommandsFixture::TearDown();
        resetGestureObjects();
        resetGestureState();
    }

    int openLoaded(const QByteArray& path) { return openLoadedFrom(server, path); }
    static frmBrowser* current() { return page(mainGlobals().gActivePage); }
    static QWidget* proxy()
    {
        frmBrowser* f = current();
        return f && f->webMe() ? f->webMe()->InputWidget() : nullptr;
    }
    bool proxyReady() { return WaitFor([&] { return proxy() && proxy()->isVisible(); }); }
    // Draws a gesture with the right button through the points.
    static void draw(const QList<QPoint>& points)
    {
        QWidget* w = proxy();
        QTest::mousePress(w, Qt::RightButton, {}, points.first());
        for (const QPoint& p : points.mid(1)) {
            // Small steps, as a hand moves.
            QTest::mouseMove(w, p);
        }
        QTest::mouseRelease(w, Qt::RightButton, {}, points.last());
    }
    // Pages /a and /b, the second current and ready for the mouse.
    void openTwo(int& a, int& b)
    {
        a = openLoaded("/a");
        b = openLoaded("/b");
        ASSERT_TRUE(WaitFor([&] { return mainGlobals().gActivePage == b; }));
        ASSERT_TRUE(proxyReady());
    }
    static int menus(frmBrowser* f) { return js(f, QStringLiteral("menus")).toInt(); }
    // A page takes input only once it has shown itself, which on a busy
    // machine can come well after it loaded; a click before that is lost, as
    // it would be for a user who clicked on a page not yet drawn. The pointer
    // moves over it until it hears one.
    static bool hearsTheMouse(frmBrowser* f)
    {
        int nudge = 0;
        return WaitFor([&] {
            QTest::mouseMove(proxy(), QPoint(150 + ++nudge % 2, 150));
            return js(f, QStringLiteral("moves")).toInt() > 0;
        });
    }

    HttpTestServer server;
};

TEST_F(GesturesGui, DownRightClosesThePageAndLeftGoesBack)
{
    MainGlobals& g = mainGlobals();
    int a = 0, b = 0;
    ASSERT_NO_FATAL_FAILURE(openTwo(a, b));
    const int pages = g.gPageCount;
    draw({{200, 100}, {200, 110}, {200, 140}, {210, 140}, {260, 140}});
    EXPECT_TRUE(WaitFor([&] { return g.gPageCount == pages - 1 && !page(b); })) << "down-right closes";
    ASSERT_TRUE(WaitFor([&] { return g.gActivePage == a; }));

    // Left: back.
    current()->Navigate(server.url(QStringLiteral("/b")).toString());
    ASSERT_TRUE(WaitFor([&] { return pageUrl(a).endsWith(QStringLiteral("/b")) && !current()->webMe()->Busy(); }));
    ASSERT_TRUE(proxyReady());
    draw({{300, 100}, {290, 100}, {250, 102}});
    EXPECT_TRUE(WaitFor([&] { return pageUrl(a).endsWith(QStringLiteral("/a")); }, 20000)) << "left goes back";
    // No gesture opened the page's context menu.
    ASSERT_TRUE(WaitFor([&] { return current()->webMe()->ReadyState() == 4; }));
    EXPECT_EQ(menus(current()), 0);
}

TEST_F(GesturesGui, APlainRightClickStillOpensThePagesContextMenu)
{
    const int a = openLoaded("/a");
    ASSERT_TRUE(proxyReady());
    ASSERT_TRUE(hearsTheMouse(page(a)));
    // A gesture bound to nothing: no menu.
    draw({{200, 100}, {200, 90}, {200, 50}});
    // A click: the page gets its menu, once.
    QTest::mouseClick(proxy(), Qt::RightButton, {}, QPoint(200, 100));
    EXPECT_TRUE(WaitFor([&] { return menus(page(a)) == 1; })) << menus(page(a));
    // With Ctrl held the click is given back as well.
    QTest::mouseClick(proxy(), Qt::RightButton, Qt::ControlModifier, QPoint(220, 100));
    EXPECT_TRUE(WaitFor([&] { return menus(page(a)) == 2; })) << menus(page(a));
    EXPECT_EQ(gestureState().gMouseReplayCount, 0);

    // Only the page's own input widget counts as a page: not our buttons,
    // not the address box.
    EXPECT_EQ(ClassifyGestureWindow(proxy()), kPageWindowClass);
    EXPECT_EQ(ClassifyGestureWindow(page(a)->cmdInfo()), 0);
    EXPECT_EQ(ClassifyGestureWindow(main->cmbAdd()->lineEdit()), 0);
    EXPECT_EQ(ClassifyGestureWindow(page(a)), 0);
}

TEST_F(GesturesGui, RockersSwitchTabs)
{
    MainGlobals& g = mainGlobals();
    int a = 0, b = 0;
    ASSERT_NO_FATAL_FAILURE(openTwo(a, b));
    const int pages = g.gPageCount;
    // Right held, left pressed: the previous tab.
    QWidget* w = proxy();
    QTest::mousePress(w, Qt::RightButton, {}, QPoint(200, 100));
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(200, 100));
    QTest::mouseRelease(w, Qt::RightButton, {}, QPoint(200, 100));
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(200, 100));
    EXPECT_TRUE(WaitFor([&] { return g.gActivePage == a; })) << "right-left";
    ASSERT_TRUE(proxyReady());
    // Left held, right pressed: the next tab.
    w = proxy();
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(200, 100));
    QTest::mousePress(w, Qt::RightButton, {}, QPoint(200, 100));
    QTest::mouseRelease(w, Qt::RightButton, {}, QPoint(200, 100));
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(200, 100));
    EXPECT_TRUE(WaitFor([&] { return g.gActivePage == b; })) << "left-right";
    EXPECT_EQ(g.gPageCount, pages);
    // The left presses were clicks in the page: their time is kept.
    EXPECT_GT(page(a)->nTimer, 0);
}

TEST_F(GesturesGui, MiddleButtonDragScrollsALongPage)
{
    const int slot = openLoaded("/long");
    ASSERT_TRUE(proxyReady());
    QWidget* w = proxy();
    const auto scrollY = [&] { return js(page(slot), QStringLiteral("window.scrollY")).toDouble(); };
    ASSERT_EQ(scrollY(), 0);
    QTest::mousePress(w, Qt::MiddleButton, {}, QPoint(300, 200));
    ASSERT_TRUE(WaitFor([] { return !gestureState().gScrollFrame.empty(); }));
    QTest::mouseMove(w, QPoint(300, 230));
    QTest::mouseMove(w, QPoint(300, 250));
    EXPECT_TRUE(WaitFor([&] { return scrollY() == 100; })) << scrollY();
    QTest::mouseRelease(w, Qt::MiddleButton, {}, QPoint(300, 250));
    // Scrolling has ended: later moves have no frame to scroll.
    EXPECT_FALSE(gestureState().gDragScrolling);
    EXPECT_TRUE(gestureState().gScrollFrame.empty());
    QTest::mouseMove(w, QPoint(300, 100));

    // Toggled by a middle click: moving scrolls until a left press.
    appGlobals().gRollmode = 1;
    QTest::mouseClick(w, Qt::MiddleButton, {}, QPoint(300, 100));
    ASSERT_TRUE(WaitFor([] { return !gestureState().gScrollFrame.empty(); }));
    QTest::mouseMove(w, QPoint(300, 110));
    EXPECT_TRUE(WaitFor([&] { return scrollY() == 120; })) << scrollY();
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(300, 110));
    EXPECT_FALSE(gestureState().gClickScrolling);
    EXPECT_EQ(scrollY(), 120);
}

// Over a frame, the frame scrolls, not the page around it.
TEST_F(GesturesGui, MiddleButtonDragScrollsTheFrameUnderThePointer)
{
    const int slot = openLoaded("/framed");
    ASSERT_TRUE(proxyReady());
    QWidget* w = proxy();
    const auto inner = [&] {
        return js(page(slot), QStringLiteral("document.getElementById('f').contentWindow.scrollY")).toDouble();
    };
    ASSERT_TRUE(WaitFor([&] { return js(page(slot), QStringLiteral(
                                         "document.getElementById('f').contentDocument.readyState")) == "complete"; }));
    QTest::mousePress(w, Qt::MiddleButton, {}, QPoint(200, 100));
    ASSERT_TRUE(WaitFor([] { return !gestureState().gScrollFrame.empty(); }));
    // The frame is named by its path and its document.
    EXPECT_EQ(gestureState().gScrollFrame.path.section(QLatin1Char('#'), 0, 0), QStringLiteral("0"));
    EXPECT_NE(gestureState().gScrollFrame.path.section(QLatin1Char('#'), 1), QString());
    QTest::mouseMove(w, QPoint(200, 140));
    EXPECT_TRUE(WaitFor([&] { return inner() == 80; })) << inner();
    QTest::mouseRelease(w, Qt::MiddleButton, {}, QPoint(200, 140));
    EXPECT_EQ(js(page(slot), QStringLiteral("window.scrollY")).toDouble(), 0);
}

} // namespace
