// The element menu (Ctrl+right-click) against a page that moves its frames
// while the menu is open, with two origins on 127.0.0.1: a top page of
// origin A with a frame of its own (A) above a frame of origin B. The menu
// acts on the document it was opened on, wherever that document's frame is
// by then, or on nothing; markup read in A's frame never lands in B's.
//
// Not yet running: the framed page of this fixture does not come up (its
// frames' markup is never seen by openFramedPage under Xvfb), so the two
// cases are switched off until that is found.
#include "PageHostFixture.h"

#include "support/Wait.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QTimer>

using namespace webctl;

namespace {

constexpr auto kPlanted = "planted-5c1e <b>from A</b>";
constexpr auto kOwnText = "own text of B";

class ElementMenuGui : public PageHostTest {
protected:
    static void SetUpTestSuite()
    {
        PageHostTest::SetUpTestSuite();
        serverB = new HttpTestServer;
        ASSERT_TRUE(serverB->start());
        // The test's look into every frame (registered before any page).
        FrameAgent::registerOperation(QStringLiteral("test.markup"),
                                      QStringLiteral("function() { return { url: String(location.href),"
                                                     " html: document.body ? document.body.innerHTML : '' }; }"));
        const QByteArray frameStyle = "display:block;border:0;width:400px;height:200px";
        // The top page moves its frames when the test says so (the engine
        // runs no script of the program while a menu is open, but the page's
        // own scripts go on): it asks the server, and reports the move.
        server->setPage("/relay/top",
                        "<html><body style=\"margin:0\">"
                        "<iframe id=\"x\" src=\"/relay/x\" style=\"" + frameStyle + "\"></iframe>"
                        "<iframe id=\"y\" src=\"" + serverB->url(QStringLiteral("/relay/y")).toEncoded()
                            + "\" style=\"" + frameStyle + "\"></iframe><script>"
                              "var moved = false;"
                              "function move() { var x = document.getElementById('x'), y = document.getElementById('y');"
                              " if (location.search === '?move=x') { document.body.appendChild(x); return; }"
                              " x.contentDocument.getElementById('t').textContent = 'changed by script';"
                              " document.body.insertBefore(y, x); }"
                              "setInterval(function () { if (moved) return;"
                              " fetch('/relay/go').then(function (r) { return r.text(); }).then(function (t) {"
                              "  if (t !== 'go' || moved) return; moved = true; move();"
                              "  fetch('/relay/moved?' + document.querySelectorAll('iframe')[0].id); }); }, 50);"
                              "</script></body></html>");
        server->setHandler("/relay/go", [](const HttpTestServer::Request&) {
            HttpTestServer::Response r;
            r.contentType = "text/plain";
            r.body = go ? "go" : "wait";
            return r;
        });
        server->setPage("/relay/x", QByteArray("<html><body style=\"margin:0\"><div id=\"t\" style=\"height:200px\">")
                                        + kPlanted + "</div></body></html>");
        serverB->setPage("/relay/y", QByteArray("<html><body style=\"margin:0\"><div id=\"t\" style=\"height:200px\">")
                                         + kOwnText + "</div></body></html>");
    }
    static void TearDownTestSuite()
    {
        delete serverB;
        serverB = nullptr;
        PageHostTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        PageHostTest::SetUp();
        go = false;
        appGlobals().gErrorLog.setLogFile(dir.filePath("Error.Log"));
    }

    // The markup of every frame's body by the frame's address.
    static QMap<QString, QString> markup(frmBrowser* page)
    {
        QMap<QString, QString> out;
        bool done = false;
        page->webMe()->RunAgent(QStringLiteral("test.markup"), {}, [&](const FrameResults& results) {
            for (const FrameResult& r : results)
                if (r.answered && !r.path.isEmpty())
                    out.insert(r.value.toMap().value("url").toString(), r.value.toMap().value("html").toString());
            done = true;
        });
        EXPECT_TRUE(WaitFor([&] { return done; }, kWait));
        return out;
    }
    // Runs a script in the top page's own world and gives its value.
    static QString topValue(frmBrowser* page, const QString& script)
    {
        QString value;
        bool done = false;
        page->webMe()->ExecScript(script, [&](const QVariant& v) {
            value = v.toString();
            done = true;
        });
        EXPECT_TRUE(WaitFor([&] { return done; }, kWait));
        return value;
    }
    // Opens the two-origin page and waits until both frames show.
    frmBrowser* openFramedPage(const char* address)
    {
        // The page never stops asking the server: it is never done loading.
        const int slot = main->NewWebbrowser(url(address), nullptr, back, false, -1, false);
        frmBrowser* page = nullptr;
        if (!WaitFor([&] { return (page = main->page(slot)) && page->webMe() && page->webMe()->Agent()->isReady(); },
                     kWait))
            return nullptr;
        const bool shown = WaitFor(
            [&] {
                const QMap<QString, QString> m = markup(page);
                return m.value(url("/relay/x")).contains(QLatin1String(kPlanted))
                    && m.value(serverB->url(QStringLiteral("/relay/y")).toString()).contains(QLatin1String(kOwnText));
            },
            kWait);
        return shown ? page : nullptr;
    }
    // Ctrl+right-clicks at `at` until the element menu shows; then, when
    // `move`, lets the top page move its frames and waits for its report;
    // then picks the item `pick` (closes the menu when empty). False when
    // the menu never showed or the pick was not made.
    bool useMenu(frmBrowser* page, QPoint at, bool move, const QString& pick)
    {
        main->window.activateWindow();
        if (!QTest::qWaitForWindowActive(&main->window))
            return false;
        int stage = 0; // 1 menu open, 2 picked
        QTimer tick;
        tick.setInterval(20);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible() || stage == 2)
                return;
            QAction* chosen = nullptr;
            bool elementMenu = false;
            for (QAction* act : menu->actions()) {
                elementMenu = elementMenu || act->text() == QStringLiteral("重置 &innerhtml");
                if (act->text() == pick)
                    chosen = act;
            }
            if (!elementMenu) {
                menu->close();
                return;
            }
            stage = 1;
            go = go || move;
            if (move && !server->wasRequested("/relay/moved"))
                return;
            stage = 2;
            if (chosen)
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
            else
                menu->close();
        });
        tick.start();
        for (int i = 0; i < 10 && stage == 0; ++i) {
            QWidget* input = page->webMe()->InputWidget();
            QTest::mouseMove(input, at);
            QTest::mouseClick(input, Qt::RightButton, Qt::ControlModifier, at);
            (void)WaitFor([&] { return stage > 0; }, 2000);
        }
        return WaitFor([&] { return stage == 2 && !QApplication::activePopupWidget(); }, kWait);
    }
    QString errorLog() const
    {
        QFile f(dir.filePath("Error.Log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
    }

    static inline HttpTestServer* serverB = nullptr;
    static inline bool go = false; // the top page moves its frames
};

// The user opened the menu on B's frame earlier and closed it; then opens it
// on A's frame. While it is open the top page moves A's frame below B's (A's
// frame loads again), so B's frame is now where A's was. "重置 &innerhtml"
// writes A's markup nowhere: not into B's frame, and not into the new
// document of A's frame either.
TEST_F(ElementMenuGui, DISABLED_ResetNeverLandsInAnotherOriginsFrame)
{
    frmBrowser* page = openFramedPage("/relay/top?move=x");
    ASSERT_TRUE(page);
    const QString frameB = serverB->url(QStringLiteral("/relay/y")).toString();
    ASSERT_TRUE(useMenu(page, {100, 300}, false, QString()));
    ASSERT_TRUE(useMenu(page, {100, 100}, true, QStringLiteral("重置 &innerhtml")));
    EXPECT_EQ(server->requestsFor("/relay/moved").value(0).path, QByteArray("/relay/moved?y"));
    // The command has gone through every frame: it lands somewhere, or the
    // program notes that the menu's document is gone.
    ASSERT_TRUE(WaitFor(
        [&] {
            return errorLog().contains(QLatin1String("the document of the element is gone"))
                || markup(page).value(frameB).contains(QLatin1String("planted"));
        },
        kWait))
        << errorLog().toStdString();
    const QMap<QString, QString> after = markup(page);
    EXPECT_FALSE(after.value(frameB).contains(QLatin1String("planted"))) << after.value(frameB).toStdString();
    EXPECT_TRUE(after.value(frameB).contains(QLatin1String(kOwnText)));
}

// The menu opened on A's frame follows its document: a script changes the
// element while the menu is open and the top page moves B's frame above A's
// (B's frame loads again; A's keeps its document, now second). The reset
// puts the element's own markup back in A's frame and changes nothing in
// B's.
TEST_F(ElementMenuGui, DISABLED_ResetActsOnTheDocumentItWasOpenedOn)
{
    frmBrowser* page = openFramedPage("/relay/top?move=y");
    ASSERT_TRUE(page);
    const QString frameB = serverB->url(QStringLiteral("/relay/y")).toString();
    const QString elementInA =
        QStringLiteral("document.getElementById('x').contentDocument.getElementById('t').innerHTML");
    ASSERT_TRUE(useMenu(page, {100, 100}, true, QStringLiteral("重置 &innerhtml")));
    EXPECT_EQ(server->requestsFor("/relay/moved").value(0).path, QByteArray("/relay/moved?y"));
    EXPECT_TRUE(WaitFor([&] { return topValue(page, elementInA) == QLatin1String(kPlanted); }, kWait))
        << topValue(page, elementInA).toStdString() << "\n"
        << errorLog().toStdString();
    const QMap<QString, QString> after = markup(page);
    EXPECT_FALSE(after.value(frameB).contains(QLatin1String("planted")));
    EXPECT_TRUE(after.value(frameB).contains(QLatin1String(kOwnText)));
}

} // namespace
