// The status bar of a real main window on a real display: while a page from
// the local server loads, the progress box is drawn in the right pane, and
// the address of the link under the pointer stands in the text pane. The
// screenshot is kept as tests/StatusBar_gui.png in the build folder. A page
// completing behind it leaves the box to the loading page in front.
#include "app/AppGlobals.h"
#include "mainwindow/MDIFrmMain.h"
#include "mainstate/MainGlobals.h"
#include "pagehost/cLBrowser.h"
#include "pagehost/frmBrowser.h"
#include "platform/cmnctrl_statusbar.h"
#include "support/HttpTestServer.h"
#include "support/ScopedEnv.h"
#include "support/Wait.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QDir>
#include <QGuiApplication>
#include <QMdiArea>
#include <QScreen>
#include <QTemporaryDir>
#include <QWebEngineView>
#include <gtest/gtest.h>

namespace {

// Counts the times the watched widget is hidden.
struct HideCounter : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            ++count;
        return false;
    }
};

} // namespace

TEST(StatusBarGui, LoadingPageShowsProgressAndTheHoveredLink)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    resetMainGlobals();
    resetAppGlobals();
    appGlobals().gAppPath = dir.path() + QLatin1Char('/');
    ScopedEnv env;
    env.set("CORVANE_REGISTRY_DIR", QFile::encodeName(dir.filePath(QStringLiteral("registry"))));
    env.set("CORVANE_FAVORITES_DIR", QFile::encodeName(dir.filePath(QStringLiteral("Favorites"))));
    // The program folder's progress picture.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("inc")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(CORVANE_SOURCE_DIR "/resources/inc/Progress.bmp"),
                            dir.filePath(QStringLiteral("inc/Progress.bmp"))));

    HttpTestServer server;
    ASSERT_TRUE(server.start());
    // A page that never finishes: a big link at the top, then the rest of
    // the document never arrives.
    HttpTestServer::Response slow;
    slow.body = "<!DOCTYPE html><html><head><title>Slow</title></head><body style=\"margin:0\">"
                "<a id=\"l\" href=\"/page/next\" style=\"display:block;width:600px;height:300px;"
                "font-size:40px;background:#ffe\">next page</a>"
                + QByteArray(4096, ' ');
    slow.neverFinish = true;
    server.setResponse("/slow", slow);

    MDIFrmMain main;
    main.MDIForm_Load(QStringLiteral("about:blank"));
    main.setGeometry(20, 20, 1000, 700);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));

    bool back = false;
    const int slot = main.NewWebbrowser(server.url(QStringLiteral("/slow")).toString(), nullptr, back, false, -1, false);
    ASSERT_GT(slot, 0);
    QWidget* box = main.Pct_progress();
    ASSERT_TRUE(WaitFor([&] { return box->isVisible() && !box->property("progressText").toString().isEmpty(); }, 30000));
    frmBrowser* page = mainGlobals().gPages[size_t(slot)]->webForm;
    ASSERT_TRUE(page);
    QWebEngineView* view = page->findChild<QWebEngineView*>();
    ASSERT_TRUE(view);
    ASSERT_TRUE(WaitFor([&] { return page->GetWebTitle() == QStringLiteral("Slow") || view->title() == QStringLiteral("Slow"); }, 30000));

    // The pointer over the link: its address in the text pane.
    const QString link = server.url(QStringLiteral("/page/next")).toString();
    CmnStatusBar* bar = main.StatusBar();
    ASSERT_TRUE(bar);
    // The pointer moves between two points over the link (each move once the
    // pointer got there) until the pane shows it: the page may take a while
    // to see the first moves.
    const auto pointTo = [&](QPoint at) {
        const QPoint global = view->mapToGlobal(at);
        QCursor::setPos(global);
        return WaitFor([&] { return QCursor::pos() == global; }, 2000);
    };
    bool hovered = false;
    QElapsedTimer patience;
    patience.start();
    while (!hovered && !patience.hasExpired(30000)) {
        ASSERT_TRUE(pointTo(QPoint(200, 120)));
        ASSERT_TRUE(pointTo(QPoint(210, 130)));
        hovered = WaitFor([&] { return bar->GetText(0) == link; }, 1000);
    }
    EXPECT_TRUE(hovered) << qPrintable(bar->GetText(0));
    EXPECT_TRUE(box->isVisible());

    // The progress box, drawn from the picture, is blue where its bar is,
    // once its paint has reached the screen.
    const QPoint inShot = box->mapTo(&main, QPoint(2, box->height() / 2)) + (main.geometry().topLeft() - main.frameGeometry().topLeft());
    QPixmap shot;
    QColor c;
    EXPECT_TRUE(WaitFor([&] {
        shot = QGuiApplication::primaryScreen()->grabWindow(0, main.frameGeometry().x(), main.frameGeometry().y(),
                                                            main.frameGeometry().width(), main.frameGeometry().height());
        c = shot.toImage().pixelColor(inShot);
        return c.blue() > c.red() + 60;
    })) << c.name().toStdString();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(QStringLiteral(CORVANE_BINARY_DIR "/tests/StatusBar_gui.png")));

    // A page opened behind it completes: the box still shows the progress
    // of the page in front, which has not finished (the engine reports no
    // further progress for it), and is not hidden on the way (a box hidden
    // and shown again repaints the window twice for each page behind).
    HideCounter hides;
    box->installEventFilter(&hides);
    bool behind = true;
    frmBrowser* other = nullptr;
    const int otherSlot =
        main.NewWebbrowser(server.url(QStringLiteral("/page/behind")).toString(), &other, behind, true, -1, false);
    ASSERT_GT(otherSlot, 0);
    ASSERT_TRUE(behind);
    ASSERT_EQ(mainGlobals().gActivePage, slot);
    frmBrowser* otherPage = mainGlobals().gPages[size_t(otherSlot)]->webForm;
    ASSERT_TRUE(otherPage);
    ASSERT_TRUE(WaitFor([&] { return otherPage->GetWebTitle() == QStringLiteral("Page behind"); }, 30000));
    ASSERT_TRUE(WaitFor([&] { return otherPage->webMe() && otherPage->webMe()->ReadyState() == 4; }, 30000));
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(hides.count, 0);
    box->removeEventFilter(&hides);

    main.gIsUnload = 1;
    main.close();
    resetMainGlobals();
}
