// Drag actions in the real window (Xvfb): links, selected text and pictures
// dragged out of a page with the X server's own mouse (xdotool), so that the
// engine starts a real drag, and what the slot bound to the direction did.
#include "mainwindow/CommandsFixture.h"

#include "app/AppGlobals.h"
#include "input/DragGlobals.h"
#include "input/mGlobalInputHook.h"
#include "platform/codepage.h"
#include "support/HttpTestServer.h"
#include "support/QStringPrinter.h"
#include "support/Wait.h"

#include <QBuffer>
#include <QComboBox>
#include <QDrag>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QWebEngineView>
#include <QProcess>
#include <QRegularExpression>
#include <QStyleHints>
#include <QTimer>
#include <algorithm>
#include <optional>

namespace {

bool xdotool(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

QByteArray pictureBytes()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class DragActionsGui : public CommandsFixture {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the xcb platform";
        if (!xdotool({QStringLiteral("version")}))
            GTEST_SKIP() << "needs xdotool";
        resetDragGlobals();
        CreateDragActionObjects();
        CommandsFixture::SetUp();
        // The engine counts a press near the one before it within the
        // double-click time as a further click, and a double click selects
        // instead of dragging. Whether the second drag of a test came within
        // that time hung on the machine's speed (on an idle one it always
        // did); with a time longer than any test, a press always counts so
        // unless drag() keeps it apart.
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(60000);
        ASSERT_TRUE(server.start());
        // Each thing to drag sits alone in a wide row of its own, so that a
        // drag in any direction ends on the page.
        server.setPage("/drag", "<html><head><meta charset=utf-8></head><body style='margin:0'>"
                                "<div style='height:160px'></div>"
                                "<div style='padding-left:300px;height:60px'>"
                                "<a id=link href='/target' style='font-size:30px'>LINKLINK</a></div>"
                                "<div style='padding-left:300px;height:60px'>"
                                "<a id=bad href='javascript:document.title=1' style='font-size:30px'>BADLINK</a></div>"
                                "<div style='padding-left:300px;height:60px'><span id=text style='font-size:30px'>"
                                "拖拽的文字</span></div>"
                                "<div style='padding-left:300px;height:60px'><img id=pic src='/pic.png' "
                                "width=40 height=30></div>"
                                "<div style='padding-left:300px;height:60px'><input id=field></div>"
                                "<div style='padding-left:300px;height:60px'><img id=gone src='/gone.png' "
                                "width=40 height=30 alt=gone><img id=html src='/target' width=40 height=30 alt=html>"
                                "</div>"
                                // A title that names no address.
                                "<div style='padding-left:300px;height:60px'>"
                                "<a id=named href='/target' style='font-size:30px'>打开 目标页</a></div>"
                                "<div style='height:400px'></div><script>"
                                // Moves with the button held far from where it
                                // went down (beyond the engine's largest drag
                                // distance, a link's) reach the page only while
                                // the engine has not started a drag.
                                "var downAt = null, farMoves = 0, dragStarted = false, moves = 0, clicks = 0, up = false;"
                                "addEventListener('mousedown', function (e) {"
                                " downAt = [e.screenX, e.screenY]; farMoves = 0; dragStarted = false; clicks = e.detail; up = false; }, true);"
                                "addEventListener('mouseup', function () { up = true; }, true);"
                                "addEventListener('mousemove', function (e) { moves++;"
                                " if ((e.buttons & 1) && downAt && Math.abs(e.screenX - downAt[0])"
                                " + Math.abs(e.screenY - downAt[1]) > 60) farMoves++; }, true);"
                                "addEventListener('dragstart', function () { dragStarted = true; }, true);"
                                "</script></body></html>");
        server.setPage("/target", "<html><body>target</body></html>");
        server.setPage("/search", "<html><body>search</body></html>");
        HttpTestServer::Response png;
        png.contentType = "image/png";
        png.body = pictureBytes();
        server.setResponse("/pic.png", png);

        AppGlobals& a = appGlobals();
        SearchEngineEntry engine;
        engine.Title = QStringLiteral("本地");
        engine.Url = server.url(QStringLiteral("/search")).toString() + QStringLiteral("?q={keyword}");
        a.gSearchEngines.append(engine);
        a.gSearchEngineCount = 1;
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("saved"))));
        a.gDragDropSaveImageFolder = dir.filePath(QStringLiteral("saved"));
        a.gDragDropSaveTextFolder = dir.filePath(QStringLiteral("saved"));

        main->move(0, 0);
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
        source = openLoadedFrom(server, "/drag");
        ASSERT_TRUE(WaitFor([&] { return proxy() && proxy()->isVisible(); }));
    }
    void TearDown() override
    {
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(doubleClickInterval);
        CommandsFixture::TearDown();
        resetDragGlobals();
    }

    static void bind(int dragType, int direction, int action, int engine = 0)
    {
        cDragDropEvent* slot = DragEvent(dragType, direction);
        slot->SetInsideIndex(action);
        if (engine)
            slot->SetReplaceItemIndex(engine);
    }
    QWidget* proxy() const
    {
        frmBrowser* f = page(source);
        return f && f->webMe() ? f->webMe()->InputWidget() : nullptr;
    }
    // The centre of an element of the page, on the screen.
    QPoint centreOf(const char* id, bool scroll = true)
    {
        // Scrolled into the middle of the view first: the lower rows lie
        // below a small window.
        const QString rect = js(page(source), QStringLiteral("var e = document.getElementById('%1');"
                                                             " if (%2) e.scrollIntoView({block: 'center'});"
                                                             " var r = e.getBoundingClientRect();"
                                                             " (r.left + r.width / 2) + ',' + (r.top + r.height / 2)")
                                                  .arg(QLatin1String(id), scroll ? QStringLiteral("true") : QStringLiteral("false")));
        const QStringList xy = rect.split(u',');
        return proxy()->mapToGlobal(QPoint(int(xy.value(0).toDouble()), int(xy.value(1).toDouble())));
    }
    // Presses the left button on `from` and moves in steps toward `step`
    // until the engine's drag has entered the page, then on to `end` (150
    // pixels from the start when not given), and lets go.
    // Returns whether the drag entered the page (the engine started one
    // within `patienceMs`; with `watchPage`, before the page saw the pointer
    // move far with the button held and no drag start: then the engine will
    // start none).
    // With `cancel`, Escape ends the drag before the button is let go.
    // Either way the record no longer says a drag is under way once it has
    // ended.
    // A press within the drag distance of the last one is taken by the
    // engine as a further click (see SetUp): it goes down beside `from`,
    // just beyond that distance (each thing to drag here is wider than
    // twice it).
    bool drag(QPoint from, QPoint step, std::optional<QPoint> to = std::nullopt, int patienceMs = 45000,
              bool cancel = false)
    {
        const int joined = QGuiApplication::styleHints()->startDragDistance();
        if (lastPress && (from - *lastPress).manhattanLength() <= joined)
            from += QPoint(joined + 1, 0);
        lastPress = from;
        cSelfDrag& record = dragGlobals().gSelfDrag;
        record.Reset();
        const auto move = [](QPoint p) {
            return xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
        };
        if (!move(from) || !WaitFor([&] { return QCursor::pos() == from; })) {
            ADD_FAILURE() << "xdotool failed";
            return false;
        }
        // A page takes input only once it has shown itself: on a busy
        // machine that can come after it loaded, and a press before it is
        // lost. The pointer nudges until the page hears it move.
        const auto movesSeen = [&] { return js(page(source), QStringLiteral("moves")).toInt(); };
        const int movesBefore = movesSeen();
        int nudge = 0;
        if (!WaitFor([&] {
                move(from + QPoint(++nudge % 2, 0));
                return movesSeen() > movesBefore;
            })) {
            ADD_FAILURE() << "the page never heard the pointer at " << from.x() << "," << from.y() << " view "
                          << proxy()->mapToGlobal(QPoint(0, 0)).y() << "+" << proxy()->height();
            return false;
        }
        if (!move(from) || !WaitFor([&] { return QCursor::pos() == from; })
            || !xdotool({QStringLiteral("mousedown"), QStringLiteral("1")})) {
            ADD_FAILURE() << "xdotool failed";
            return false;
        }
        // The steps run from a timer: once the drag has started, its own
        // loop runs until the button is let go.
        // Until the drag starts (a busy machine may take a while: over 15 s
        // was seen), the pointer goes on moving: up to 30 steps away, then
        // to and fro between the last two points.
        int steps = 0;
        bool entered = false;
        bool released = false;
        bool asking = false;  // a question to the page is under way
        bool refused = false; // the page saw far moves and no drag start
        bool late = false;    // the drag started only after the button went up
        QElapsedTimer clock;
        clock.start();
        QTimer tick;
        tick.setInterval(30);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            if (released) {
                // On a busy machine the engine may start the drag only after
                // the button went up: nothing would let go of that one, and
                // its loop would hold the test. Escape ends it.
                if (!entered && !late && page(source)->webMe()->findChild<QDrag*>()) {
                    late = true;
                    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
                }
                return;
            }
            entered = entered || record.SelfDraging;
            if (watchPage && !entered && !refused && !asking) {
                asking = true;
                page(source)->webMe()->ExecScript(QStringLiteral("[farMoves, dragStarted]"), [&](const QVariant& v) {
                    const QVariantList answer = v.toList();
                    refused = answer.value(0).toInt() >= 3 && !answer.value(1).toBool();
                    asking = false;
                });
            }
            if (!entered && !refused && clock.elapsed() < patienceMs) {
                ++steps;
                move(from + step * (steps <= 30 ? steps : 29 + steps % 2));
                return;
            }
            const QPoint end = to.value_or(from + step * 50);
            move(end - step);
            move(end);
            if (cancel)
                xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
            xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
            released = true;
        });
        tick.start();
        const bool done = WaitFor([&] { return released; }, patienceMs + 5000);
        EXPECT_TRUE(done) << "the button was not let go";
        EXPECT_TRUE(WaitFor([&] { return !asking; })) << "the page did not answer";
        EXPECT_TRUE(WaitFor([&] { return !record.SelfDraging; })) << "the drag is still taken as under way";
        // Without a drag, the wait goes on until the page has seen the
        // button go up: a drag the engine asked for before that has started
        // by then (and was ended above).
        if (!entered)
            EXPECT_TRUE(WaitFor([&] { return late || js(page(source), QStringLiteral("up")) == QLatin1String("true"); }))
                << "the page did not see the button go up";
        tick.stop();
        EXPECT_FALSE(late) << "the drag started only after the button was let go";
        // A drag starts only from a single click.
        EXPECT_EQ(js(page(source), QStringLiteral("clicks")).toInt(), 1)
            << "the page did not take the press as a first click";
        return entered;
    }

    HttpTestServer server;
    int source = 0;
    bool watchPage = false; // see drag()
    const int doubleClickInterval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    std::optional<QPoint> lastPress; // see drag()
};

} // namespace

TEST_F(DragActionsGui, LinkOpensInFrontOrBehindByDirection)
{
    bind(0, 0, 1); // right: new page in front
    bind(0, 1, 2); // up: new page behind
    MainGlobals& g = mainGlobals();
    const QString target = server.url(QStringLiteral("/target")).toString();
    struct Case {
        const char* name;
        QPoint step;
        bool front;
    } cases[] = {{"right", QPoint(3, 0), true}, {"up", QPoint(0, -3), false}};
    for (const Case& c : cases) {
        const int pages = g.gPageCount;
        ASSERT_TRUE(drag(centreOf("link"), c.step)) << c.name;
        ASSERT_TRUE(WaitFor([&] { return g.gPageCount == pages + 1; })) << c.name;
        int opened = 0;
        for (int slot = 1; slot <= kMaxPages; ++slot)
            if (page(slot) && slot != source && page(slot)->webMe()->RequestedURL() == target
                && g.gPages[size_t(slot)]->TabBtn->index == g.gPages[size_t(source)]->TabBtn->index + 1)
                opened = slot;
        ASSERT_GT(opened, 0) << c.name << ": no page of the link right after the source tab";
        EXPECT_EQ(g.gActivePage == opened, c.front) << c.name;
        main->UnloadBrowser(opened);
        main->SwitchTabs(source, 0);
        ASSERT_TRUE(WaitFor([&] { return g.gActivePage == source && proxy() && proxy()->isVisible(); }));
    }
}

TEST_F(DragActionsGui, ScriptLinkOpensNothingAndIsLogged)
{
    bind(0, 0, 1);
    MainGlobals& g = mainGlobals();
    const int pages = g.gPageCount;
    const QString log = dir.filePath(QStringLiteral("Error.Log"));
    appGlobals().gErrorLog.setLogFile(log);
    ASSERT_TRUE(drag(centreOf("bad"), QPoint(3, 0)));
    EXPECT_TRUE(WaitFor([&] {
        return codepage::fromAnsi(readFile(log)).contains(QStringLiteral("javascript:document.title=1"));
    })) << "no line in the error log";
    EXPECT_EQ(g.gPageCount, pages);
    EXPECT_NE(js(page(source), QStringLiteral("document.title")), QStringLiteral("1"));
}

TEST_F(DragActionsGui, CancelledDragRunsNoActionAndFreesTheRocker)
{
    bind(0, 0, 1); // right: would open the link in front
    MainGlobals& g = mainGlobals();
    const int pages = g.gPageCount;
    ASSERT_TRUE(drag(centreOf("link"), QPoint(3, 0), std::nullopt, 45000, true));
    EXPECT_FALSE(ProgramGestureEnv().selfDragging());
    // An action would have been queued by the drop; none was.
    QCoreApplication::processEvents();
    EXPECT_EQ(g.gPageCount, pages);
}

TEST_F(DragActionsGui, SelectedTextIsSearchedOrSaved)
{
    bind(2, 0, 10, 1); // right: search with the first engine
    bind(2, 3, 5);     // down: saved into the text folder
    MainGlobals& g = mainGlobals();
    const auto selectText = [&] {
        js(page(source), QStringLiteral("var r = document.createRange(); r.selectNodeContents("
                                        "document.getElementById('text')); getSelection().removeAllRanges();"
                                        " getSelection().addRange(r); 1"));
    };

    selectText();
    ASSERT_TRUE(drag(centreOf("text"), QPoint(3, 0)));
    ASSERT_TRUE(WaitFor([&] { return server.wasRequested("/search"); })) << "not searched";
    const QByteArray query = server.requestsFor("/search").first().path;
    // Search words go out in the engines' code page.
    EXPECT_EQ(codepage::fromAnsi(QByteArray::fromPercentEncoding(query.mid(query.indexOf("q=") + 2))),
              QStringLiteral("拖拽的文字"));

    main->SwitchTabs(source, 0);
    ASSERT_TRUE(WaitFor([&] { return g.gActivePage == source && proxy() && proxy()->isVisible(); }));
    selectText();
    ASSERT_TRUE(drag(centreOf("text"), QPoint(0, 3)));
    const QDir saved(dir.filePath(QStringLiteral("saved")));
    ASSERT_TRUE(WaitFor([&] { return saved.entryList(QDir::Files).size() == 1; })) << "not saved";
    const QString name = saved.entryList(QDir::Files).first();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{8}_\\d{6}\\.txt$")).match(name).hasMatch()) << name.toStdString();
    EXPECT_EQ(readFile(saved.filePath(name)), codepage::toAnsi(QStringLiteral("拖拽的文字")));
}

TEST_F(DragActionsGui, TextDroppedIntoAFieldGoesThereAndRunsNoAction)
{
    bind(2, 3, 5); // down: would save the text
    js(page(source), QStringLiteral("var r = document.createRange(); r.selectNodeContents("
                                    "document.getElementById('text')); getSelection().removeAllRanges();"
                                    " getSelection().addRange(r); 1"));
    // Both on the screen together: the field, just below, is not scrolled to.
    const QPoint from = centreOf("text");
    const QPoint to = centreOf("field", false);
    ASSERT_TRUE(drag(from, QPoint(0, 3), to));
    EXPECT_TRUE(WaitFor([&] {
        return js(page(source), QStringLiteral("document.getElementById('field').value")) == QStringLiteral("拖拽的文字");
    })) << "the field did not take the text";
    ASSERT_TRUE(WaitForPostedEvents());
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("saved"))).entryList(QDir::Files).isEmpty());
}

TEST_F(DragActionsGui, PictureIsSavedWithItsBytes)
{
    bind(1, 2, 5); // left: saved into the picture folder
    ASSERT_TRUE(drag(centreOf("pic"), QPoint(-3, 0)));
    const QDir saved(dir.filePath(QStringLiteral("saved")));
    ASSERT_TRUE(WaitFor([&] { return saved.entryList(QDir::Files).size() == 1; })) << "not saved";
    const QString name = saved.entryList(QDir::Files).first();
    EXPECT_EQ(readFile(saved.filePath(name)), pictureBytes()) << name.toStdString();
    EXPECT_EQ(dragGlobals().gSelfDrag.SrcStr, server.url(QStringLiteral("/pic.png")).toString());
}

TEST_F(DragActionsGui, DropFromAnotherProgramOpensItsAddressButNoScriptOrData)
{
    bind(0, 0, 1);
    QWidget* view = page(source)->webMe()->findChild<QWebEngineView*>();
    ASSERT_TRUE(view);
    const QString log = dir.filePath(QStringLiteral("Error.Log"));
    appGlobals().gErrorLog.setLogFile(log);
    // Events with no source, as a drop from another program comes.
    const auto dropText = [&](const QString& text) {
        QMimeData data;
        data.setText(text);
        const QPoint at(600, 500);
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, {});
        QApplication::sendEvent(view, &enter);
        QDragMoveEvent move(at, actions, &data, Qt::LeftButton, {});
        QApplication::sendEvent(view, &move);
        QDropEvent drop(QPointF(at), actions, &data, Qt::LeftButton, {});
        QApplication::sendEvent(view, &drop);
    };
    const int pages = mainGlobals().gPageCount;
    dropText(QStringLiteral("  data:text/html,<title>dropped</title>  "));
    EXPECT_TRUE(WaitFor([&] { return codepage::fromAnsi(readFile(log)).contains(QStringLiteral("data:text/html")); }));
    const QString target = server.url(QStringLiteral("/target")).toString();
    dropText(QStringLiteral("  ") + target + QStringLiteral("\n"));
    EXPECT_TRUE(WaitFor([&] { return page(source)->webMe()->LocationURL() == target; })) << "not opened in the page";
    EXPECT_EQ(mainGlobals().gPageCount, pages);
    EXPECT_FALSE(dragGlobals().gSelfDrag.SelfDraging);
}

TEST_F(DragActionsGui, DropOnTheFrameOpensFilesOrTextOnlyWhenLinkingIsOffered)
{
    MainGlobals& g = mainGlobals();
    const QString a = dir.filePath(QStringLiteral("a.html"));
    const QString b = dir.filePath(QStringLiteral("b.html"));
    writeFile(a, "<html><body>a</body></html>");
    writeFile(b, "<html><body>b</body></html>");
    const QString log = dir.filePath(QStringLiteral("Error.Log"));
    appGlobals().gErrorLog.setLogFile(log);
    const auto dropOnFrame = [&](QMimeData& data, Qt::DropActions actions) {
        const QPoint at(10, main->height() - 5);
        QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, {});
        QApplication::sendEvent(main.get(), &enter);
        QDropEvent drop(QPointF(at), actions, &data, Qt::LeftButton, {});
        QApplication::sendEvent(main.get(), &drop);
        return enter.isAccepted();
    };
    const QString target = server.url(QStringLiteral("/target")).toString();
    const int pages = g.gPageCount;
    QMimeData copyOnly;
    copyOnly.setText(target);
    EXPECT_FALSE(dropOnFrame(copyOnly, Qt::CopyAction | Qt::MoveAction));
    QMimeData script;
    script.setText(QStringLiteral("javascript:document.title=2"));
    dropOnFrame(script, Qt::CopyAction | Qt::LinkAction);
    EXPECT_EQ(g.gPageCount, pages);
    EXPECT_TRUE(codepage::fromAnsi(readFile(log)).contains(QStringLiteral("javascript:document.title=2")));

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
    EXPECT_TRUE(dropOnFrame(files, Qt::CopyAction | Qt::LinkAction));
    ASSERT_TRUE(WaitFor([&] { return g.gPageCount == pages + 2; }));
    QStringList opened;
    for (int position = 1; position <= g.gPageCount; ++position)
        for (int slot = 1; slot <= kMaxPages; ++slot)
            if (page(slot) && g.gPages[size_t(slot)]->TabBtn->index == position)
                opened << page(slot)->webMe()->RequestedURL();
    EXPECT_EQ(opened.mid(opened.size() - 2),
              (QStringList{QUrl::fromLocalFile(a).toString(), QUrl::fromLocalFile(b).toString()}));
}

TEST_F(DragActionsGui, PictureThatDidNotLoadSavesNothing)
{
    bind(1, 2, 5); // left: save the picture
    bind(0, 2, 5); // a link is never saved either
    // The engine does not drag a picture it could not show.
    watchPage = true;
    for (const char* id : {"gone", "html"}) {
        EXPECT_FALSE(drag(centreOf(id), QPoint(-3, 0))) << id;
        ASSERT_TRUE(WaitForPostedEvents());
        EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("saved"))).entryList(QDir::Files).isEmpty()) << id;
        EXPECT_TRUE(dragGlobals().gSelfDrag.SrcFilePath.isEmpty()) << id;
    }
}

// A link let go over the tab area beside the last tab opens its address in a
// new page, as any drop on the frame outside a page does: not its title (one
// that names no address left a blank page), and the drag's press and release
// are no double click there that opens a blank page.
TEST_F(DragActionsGui, LinkDroppedBesideTheTabsOpensTheLink)
{
    bind(0, 0, 1); // a drop back on the page would open it too: it must not be the page's
    MainGlobals& g = mainGlobals();
    QWidget* area = main->findChild<QWidget*>(QStringLiteral("pctTabs"));
    QWidget* strip = main->findChild<QWidget*>(QStringLiteral("TabBar"));
    QWidget* add = main->findChild<QWidget*>(QStringLiteral("Pct_add"));
    QWidget* close = main->findChild<QWidget*>(QStringLiteral("Pct_close"));
    ASSERT_TRUE(area && strip && add && close);
    // Beside the last tab and the new-tab button, short of the close button.
    int right = strip->mapTo(area, QPoint(strip->width(), 0)).x();
    if (add->isVisible())
        right = std::max(right, add->geometry().right());
    const QPoint local(right + 40, strip->mapTo(area, QPoint(0, strip->height() / 2)).y());
    ASSERT_LT(local.x(), close->isVisible() ? close->x() : area->width()) << "no empty room beside the tabs";
    const QPoint drop = area->mapToGlobal(local);
    QWidget* under = QApplication::widgetAt(drop);
    ASSERT_TRUE(under == area || area->isAncestorOf(under)) << "not on the tab area";
    ASSERT_TRUE(under != strip && under != add && under != close) << "not on the empty part of the tab area";

    const QString target = server.url(QStringLiteral("/target")).toString();
    const int pages = g.gPageCount;
    QList<int> before;
    for (int slot = 1; slot <= kMaxPages; ++slot)
        if (page(slot))
            before << slot;
    ASSERT_TRUE(drag(centreOf("named"), QPoint(3, 0), drop));
    ASSERT_TRUE(WaitFor([&] { return g.gPageCount > pages; })) << "nothing opened";
    ASSERT_TRUE(WaitForPostedEvents());
    QStringList opened;
    for (int slot = 1; slot <= kMaxPages; ++slot)
        if (page(slot) && !before.contains(slot))
            opened << page(slot)->webMe()->RequestedURL();
    EXPECT_EQ(opened, QStringList{target}) << "not the link alone in a new page";
    EXPECT_EQ(page(source)->webMe()->RequestedURL(), server.url(QStringLiteral("/drag")).toString());
}

// A link let go over the address box puts its address in the box, not its
// title (the engine offers a dragged link's title as its text), and opens
// nothing.
TEST_F(DragActionsGui, LinkDroppedOnTheAddressBoxPutsItsAddressThere)
{
    bind(0, 1, 1); // a drop back on the page would open the link
    MainGlobals& g = mainGlobals();
    QComboBox* box = main->cmbAdd();
    ASSERT_TRUE(box && box->lineEdit());
    const QPoint drop = box->lineEdit()->mapToGlobal(box->lineEdit()->rect().center());
    ASSERT_EQ(QApplication::widgetAt(drop), box->lineEdit()) << "not on the address box";

    const QString shown = server.url(QStringLiteral("/drag")).toString();
    ASSERT_TRUE(WaitFor([&] { return box->currentText() == shown; })) << box->currentText().toStdString();
    const int pages = g.gPageCount;
    ASSERT_TRUE(drag(centreOf("named"), QPoint(0, -3), drop));
    ASSERT_TRUE(WaitFor([&] { return box->currentText() != shown; })) << "the box took nothing";
    EXPECT_EQ(box->currentText(), server.url(QStringLiteral("/target")).toString());
    ASSERT_TRUE(WaitForPostedEvents());
    EXPECT_EQ(g.gPageCount, pages) << "the drop opened a page";
    EXPECT_EQ(page(source)->webMe()->RequestedURL(), shown);
}
