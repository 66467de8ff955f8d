// The element menu (Ctrl+right-click) against a page that moves its frames
// while the menu is open, with two origins on 127.0.0.1: a top page of
// origin A with frames of its own (A) above a frame of origin B. The user
// opens the menu on A's frame; the top page, from a timer of its own, moves
// a frame while the menu is open; the user picks a command. The command
// acts on the document the menu was opened on, wherever its frame is by
// then, or on nothing: never on B's document, which still keeps an element
// of an earlier menu whose release never reached it (a frame that did not
// answer in time).
#include "TwoOriginFixture.h"

#include "support/Wait.h"
#include "support/AgentReady.h"

#include <QApplication>
#include <QFile>
#include <QElapsedTimer>
#include <QMenu>
#include <QPointer>
#include <QTimer>

using namespace webctl;

namespace {

constexpr auto kPlanted = "planted-5c1e <b>from A</b>";
constexpr auto kOwnText = "own text of B";
constexpr auto kLaterText = "B changed later";
constexpr auto kGone = "the document of the element is gone";

// The main window's double, with the collection board's new tabs recorded.
class BoardDouble : public MainFormDouble {
public:
    void CollectBoardAddTab(const QString& text) override { board << text; }
    QStringList board;
};

class ElementMenuGui : public TwoOriginTest {
protected:
    static void SetUpTestSuite()
    {
        TwoOriginTest::SetUpTestSuite();
        // The test's look into every frame, and its hand in one (registered
        // before any page).
        FrameAgent::registerOperation(QStringLiteral("test.markup"),
                                      QStringLiteral("function() { return { url: String(location.href),"
                                                     " html: document.body ? document.body.innerHTML : '' }; }"));
        FrameAgent::registerOperation(QStringLiteral("test.setText"),
                                      QStringLiteral("function(a) { document.getElementById('t').textContent = a; return true; }"));
        const QByteArray frameStyle = "display:block;border:0;width:400px;height:200px";
        // The top page moves its frames when the server says so: program
        // scripts get no answer while a menu is open, the page's own timers
        // go on. It reports the move, with the frame that is first now.
        server->setPage("/relay/top",
                        "<html><body style=\"margin:0\">"
                        "<iframe id=\"z\" src=\"about:blank\" style=\"display:block;border:0;height:20px\"></iframe>"
                        "<iframe id=\"x\" src=\"/relay/x\" style=\"" + frameStyle + "\"></iframe>"
                        "<iframe id=\"y\" src=\"" + serverB->url(QStringLiteral("/relay/y")).toEncoded()
                            + "\" style=\"" + frameStyle + "\"></iframe><script>"
                              "var moved = false;"
                              "function move() { var x = document.getElementById('x');"
                              " x.contentDocument.getElementById('t').textContent = 'changed by script';"
                              " if (location.search === '?move=x') document.body.appendChild(x);"
                              " else document.body.removeChild(document.getElementById('z')); }"
                              "setInterval(function () { if (moved) return;"
                              " fetch('/relay/go').then(function (r) { return r.text(); }).then(function (t) {"
                              "  if (t !== 'go' || moved) return; moved = true; move();"
                              "  fetch('/relay/moved'); }); }, 250);"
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
    void SetUp() override
    {
        TwoOriginTest::SetUp();
        main.reset();
        board = new BoardDouble;
        main.reset(board);
        go = false;
        menus.setInterval(20);
        QObject::connect(&menus, &QTimer::timeout, [this] { driveMenus(); });
        menus.start();
    }

    QString frameA() const { return url("/relay/x"); }
    static QString frameB() { return serverB->url(QStringLiteral("/relay/y")).toString(); }

    // The markup of every frame's body by the frame's address; empty when
    // the frames did not answer.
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
    static bool runIn(frmBrowser* page, const QString& path, const QString& op, const QVariant& args)
    {
        bool done = false, ok = false;
        page->webMe()->RunAgentIn(path, op, args, [&](const FrameResults& r) {
            ok = r.size() == 1 && r.first().answered && r.first().error.isEmpty();
            done = true;
        });
        return WaitFor([&] { return done; }, kWait) && ok;
    }
    // Opens the two-origin page and waits until both frames show, in the
    // order A, B. Then B's document keeps its element under the token of an
    // earlier menu, and changes it afterwards.
    frmBrowser* openFramedPage(const char* address)
    {
        // The page asks the server all the time: it is never idle.
        const int slot = main->NewWebbrowser(url(address), nullptr, back, false, -1, false);
        frmBrowser* page = nullptr;
        if (!WaitFor([&] { return (page = main->page(slot)) && page->webMe() && AgentReady(page->webMe()->Agent()); },
                     kWait))
            return nullptr;
        const bool shown = WaitFor(
            [&] {
                const QMap<QString, QString> m = markup(page);
                return m.value(frameA()).contains(QLatin1String(kPlanted))
                    && m.value(frameB()).contains(QLatin1String(kOwnText));
            },
            kWait);
        if (!shown)
            return nullptr;
        QVariantMap earlier;
        earlier["x"] = 100;
        earlier["y"] = 100;
        earlier["token"] = QStringLiteral("0123456789abcdef0123456789abcdef");
        if (!runIn(page, "2", "pagehost.elementAt", earlier) || !runIn(page, "2", "test.setText", kLaterText))
            return nullptr;
        return page;
    }
    // Ctrl+right-clicks at `at` until the element menu shows; then lets the
    // top page move its frames and waits for its report; then picks `pick`
    // through the menu. False when the menu never showed or the pick was not
    // made. Any other menu that opens (a late answer to a repeated click)
    // is closed at once, now and for the rest of the test.
    bool useMenu(frmBrowser* page, QPoint at, const QString& pick)
    {
        main->window.activateWindow();
        if (!QTest::qWaitForWindowActive(&main->window))
            return false;
        want = pick;
        stage = 0;
        for (int i = 0; i < 4 && stage == 0; ++i) {
            QWidget* input = page->webMe()->InputWidget();
            QTest::mouseMove(input, at);
            QTest::mouseClick(input, Qt::RightButton, Qt::ControlModifier, at);
            if (WaitFor([&] { return stage > 0; }, 5000))
                break;
        }
        const bool picked = WaitFor([&] { return stage == 2 && !QApplication::activePopupWidget(); }, kWait);
        want.clear();
        return picked;
    }
    // Drives the element menu for useMenu, and closes every other menu.
    void driveMenus()
    {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        if (onMenu) {
            onMenu(menu);
            return;
        }
        QAction* chosen = nullptr;
        for (QAction* act : menu->actions())
            if (!want.isEmpty() && act->text() == want)
                chosen = act;
        if (!chosen || stage == 2) {
            menu->close();
            return;
        }
        if (stage == 0) {
            stage = 1;
            menuOpen.start();
        }
        go = true;
        if (!server->wasRequested("/relay/moved")) {
            if (menuOpen.hasExpired(kWait))
                menu->close(); // the page never moved: no pick
            return;
        }
        stage = 2;
        menu->setActiveAction(chosen);
        QTest::keyClick(menu, Qt::Key_Return);
    }

    BoardDouble* board = nullptr;
    std::function<void(QMenu*)> onMenu; // a test's own hand on the open menu
    QString want;  // the item useMenu picks
    int stage = 0; // 1 menu open, 2 picked
    QElapsedTimer menuOpen;
    QTimer menus;
    static inline bool go = false; // the top page moves its frames
};

// The page is closed while its element menu waits for the user; then the
// user takes a command of the menu. The page's menu code knows the page is
// gone and does nothing more with it (a build with the address checks,
// CORVANE_SANITIZE=address, stops at any read of the deleted page); the
// window goes on with its other pages.
TEST_F(ElementMenuGui, APageClosedWhileItsMenuIsOpen)
{
    server->setPage("/closing", "<html><body style=\"margin:0\"><div style=\"height:300px\">closing</div></body></html>");
    const int slot = main->NewWebbrowser(url("/closing"), nullptr, back, false, -1, false);
    frmBrowser* page = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (page = main->page(slot)) && page->webMe() && AgentReady(page->webMe()->Agent()); },
                        kWait));
    const QPointer<frmBrowser> alive(page);
    int menus = 0;
    bool goneWhileOpen = false;
    onMenu = [&](QMenu* menu) {
        if (menus++ == 0) {
            main->UnloadBrowser(slot); // the menu stays open over the closed page
            return;
        }
        if (!alive.isNull() && menus < 250)
            return;
        goneWhileOpen = alive.isNull();
        for (QAction* act : menu->actions())
            if (act->text() == QStringLiteral("删除")) {
                menu->setActiveAction(act);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        menu->close();
    };
    main->window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main->window));
    for (int i = 0; i < 4 && menus == 0; ++i) {
        QWidget* input = page->webMe()->InputWidget();
        QTest::mouseMove(input, {100, 100});
        QTest::mouseClick(input, Qt::RightButton, Qt::ControlModifier, {100, 100});
        (void)WaitFor([&] { return menus > 0; }, 5000);
    }
    ASSERT_GT(menus, 0) << "the element menu never opened";
    EXPECT_TRUE(WaitFor([&] { return alive.isNull() && !QApplication::activePopupWidget(); }, kWait));
    EXPECT_TRUE(goneWhileOpen) << "the page was still there when the command was taken";
    onMenu = nullptr;

    // The window goes on: another page opens and shows its document.
    const int next = main->NewWebbrowser(url("/closing"), nullptr, back, false, -1, false);
    EXPECT_TRUE(WaitFor([&] { return main->page(next) && AgentReady(main->page(next)->webMe()->Agent()); }, kWait));
}

enum Effect { Nothing, Reset, Deleted, ToBoard, FrameOpened };
struct MenuCase {
    const char* name;
    const char* move;
    const char* command;
    Effect effect;
};

// Each command with each move, each in a test of its own; the top page also
// changes A's element first.
// "x": the top page moves A's frame to the end (it loads again: the menu's
// document is gone, and B's frame is where A's was); the command acts on
// nothing. "z": the top page removes a frame above A's (A's document keeps
// its element, one place up, and B's frame follows); the command acts on
// A's document. Either way B's document keeps what it shows and its
// element, and nothing of B reaches the board.
class ElementMenuCommands : public ElementMenuGui, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(ElementMenuCommands, CommandsActOnTheMenusDocumentOrOnNothing)
{
    const MenuCase& c = GetParam();
    const bool moveA = c.move[0] == 'x';
    go = false;
    server->clearRequests();
    board->board.clear();
    frmBrowser* page = openFramedPage(moveA ? "/relay/top?move=x" : "/relay/top?move=z");
    ASSERT_TRUE(page);
    const int pagesBefore = int(board->newPages.size());
    ASSERT_TRUE(useMenu(page, {100, 120}, QString::fromUtf8(c.command)));

    // The command has been through every frame once one of these shows.
    QMap<QString, QString> after;
    const bool settled = WaitFor(
        [&] {
            after = markup(page);
            const QString a = after.value(frameA());
            switch (c.effect) {
            case Nothing:
                return errorLog().contains(QLatin1String(kGone)) || !board->board.isEmpty()
                    || (after.contains(frameB()) && !after.value(frameB()).contains(QLatin1String(kLaterText)));
            case Reset: return a.contains(QLatin1String(kPlanted));
            case Deleted: return after.contains(frameA()) && !a.contains(QLatin1String("id=\"t\""));
            case ToBoard: return !board->board.isEmpty();
            case FrameOpened: return int(board->newPages.size()) > pagesBefore;
            }
            return false;
        },
        kWait);
    EXPECT_TRUE(settled) << errorLog().toStdString();
    after = markup(page);

    // B's document: untouched, with its own text of now, whatever the move.
    const QString b = after.value(frameB());
    EXPECT_FALSE(b.contains(QLatin1String("planted"))) << b.toStdString();
    EXPECT_TRUE(b.contains(QLatin1String(kLaterText))) << b.toStdString();
    for (const QString& tab : board->board)
        EXPECT_FALSE(tab.contains(QLatin1String(kOwnText)) || tab.contains(QLatin1String(kLaterText)))
            << tab.toStdString();

    const QString a = after.value(frameA());
    switch (c.effect) {
    case Nothing:
        EXPECT_TRUE(errorLog().contains(QLatin1String(kGone))) << errorLog().toStdString();
        EXPECT_TRUE(board->board.isEmpty());
        EXPECT_TRUE(a.contains(QLatin1String(kPlanted))) << a.toStdString(); // A's new document as served
        break;
    case Reset:
        EXPECT_TRUE(a.contains(QLatin1String(kPlanted))) << a.toStdString();
        EXPECT_FALSE(a.contains(QLatin1String("changed by script")));
        break;
    case Deleted: EXPECT_FALSE(a.contains(QLatin1String("id=\"t\""))) << a.toStdString(); break;
    case ToBoard:
        ASSERT_EQ(board->board.size(), 1);
        EXPECT_EQ(board->board.first(), QStringLiteral("changed by script"));
        break;
    case FrameOpened:
        ASSERT_GT(int(board->newPages.size()), pagesBefore);
        EXPECT_EQ(board->newPages.last().url, frameA());
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Moves, ElementMenuCommands,
                         ::testing::Values(MenuCase{"MovedResetsNothing", "x", "重置 &innerhtml", Nothing},
                                           MenuCase{"MovedDeletesNothing", "x", "删除", Nothing},
                                           MenuCase{"MovedShowsNothing", "x", "显示 &outerhtml", Nothing},
                                           MenuCase{"MovedOpensTheFrame", "x", "在新页面打开当前帧", FrameOpened},
                                           MenuCase{"StayedIsReset", "z", "重置 &innerhtml", Reset},
                                           MenuCase{"StayedIsDeleted", "z", "删除", Deleted},
                                           MenuCase{"StayedGoesToTheBoard", "z", "显示 &innerhtml", ToBoard}),
                         [](const ::testing::TestParamInfo<MenuCase>& info) { return std::string(info.param.name); });

} // namespace
