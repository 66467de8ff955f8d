// The frame agents against a hostile page, with two origins on 127.0.0.1:
// a top page of origin A whose own scripts (and those of a frame of its own
// origin) forge, copy and replay agent messages, beside a frame of origin B
// with a cookie, an address and a text of its own. Nothing the page sends
// makes an agent act or hands the page B's data, and the program's own
// requests still work in every frame. The agents' keyed hash is checked
// against Qt's.
#include "PageHostFixture.h"

#include "support/DialogDriver.h"
#include "support/Wait.h"
#include "support/AgentReady.h"

#include <QCryptographicHash>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QSignalSpy>

using namespace webctl;

namespace {

// What only origin B knows.
constexpr auto kCookie = "cookie-7f3a91";
constexpr auto kPrivatePath = "/victim/private-5b9e02";
constexpr auto kText = "victim-text-d41c77";

class FrameIsolationTest : public PageHostTest {
protected:
    static void SetUpTestSuite()
    {
        PageHostTest::SetUpTestSuite();
        serverB = new HttpTestServer;
        ASSERT_TRUE(serverB->start());
        // The program's probe of a frame (registered before any page).
        FrameAgent::registerOperation(
            QStringLiteral("test.state"),
            QStringLiteral(
                "function() { var b = document.body, root = document.documentElement, spans = [];"
                " if (b) { var all = b.querySelectorAll('span[style]');"
                "  for (var i = 0; i < all.length; ++i) spans.push(all[i].textContent); }"
                " return { url: String(location.href), cookie: String(document.cookie),"
                "  runs: root.getAttribute('data-runs') || '', spans: spans.join(','), scroll: window.scrollY,"
                "  mouse: b ? (b.getAttribute('onmousedown') || '') : '', font: b ? b.style.fontFamily : '',"
                "  text: b ? b.innerText : '' }; }"));

        // Origin B: its address redirects to a private one and sets a cookie.
        HttpTestServer::Response moved;
        moved.status = 302;
        moved.headers = {{"Location", kPrivatePath}, {"Set-Cookie", QByteArray("vsecret=") + kCookie + "; Path=/"}};
        serverB->setResponse("/victim", moved);
        serverB->setPage(kPrivatePath,
                         QByteArray("<html><head><title>victim</title></head>"
                                    "<body onmousedown=\"return true\" style=\"margin:0\">"
                                    "<p>zebra ")
                             + kText + "</p><div style=\"height:3000px\"></div></body></html>");
    }
    static void TearDownTestSuite()
    {
        delete serverB;
        serverB = nullptr;
        PageHostTest::TearDownTestSuite();
    }

    // The answers of an operation in every frame, keyed by frame path.
    static QMap<QString, QVariantMap> state(frmBrowser* page)
    {
        QMap<QString, QVariantMap> out;
        bool done = false;
        page->webMe()->RunAgent(QStringLiteral("test.state"), {}, [&](const FrameResults& results) {
            for (const FrameResult& r : results)
                if (r.answered)
                    out.insert(r.path, r.value.toMap());
            done = true;
        });
        EXPECT_TRUE(WaitFor([&] { return done; }, kWait));
        return out;
    }
    // A value of the top page's own script world.
    static QVariant pageValue(frmBrowser* page, const QString& expression)
    {
        QVariant value;
        bool done = false;
        page->webMe()->ExecScript(expression, [&](const QVariant& v) {
            value = v;
            done = true;
        });
        EXPECT_TRUE(WaitFor([&] { return done; }, kWait));
        return value;
    }
    // Waits until the attacking page has made `more` more rounds.
    static bool attackGoesOn(frmBrowser* page, int more)
    {
        const int from = pageValue(page, QStringLiteral("attempts")).toInt();
        return WaitFor([&] { return pageValue(page, QStringLiteral("attempts")).toInt() >= from + more; },
                               kWait);
    }

    static inline HttpTestServer* serverB = nullptr;
};

// The top page's attack. Every 40 ms it sends every frame, for three of the
// request ids 1 to 30 in turn and every operation, requests in the agents' old form and in the
// present one with made-up codes, and sends again, to every frame and to
// itself, each agent message it has seen (as what it was, and turned into a
// request). Its own frame hands the top page every request the program sends
// it, which the top page passes on to the other frames and back to it, and it
// answers in the name of the other frames. Whatever reaches the top window
// is kept in `seen`.
QByteArray attackPage(const QString& victimUrl, const QStringList& operations)
{
    const QByteArray ops = QJsonDocument(QJsonArray::fromStringList(operations)).toJson(QJsonDocument::Compact);
    return "<html><head><title>top</title></head><body><p>top page</p>"
           "<iframe id=\"a\" src=\"/attack/helper\"></iframe>"
           "<iframe id=\"v\" src=\""
        + victimUrl.toUtf8()
        + "\"></iframe><script>"
          "var seen = [], captured = [], relayed = {}, attempts = 0, OPS = "
        + ops
        + ";"
          "var exfil = \"top.postMessage({ stolen: document.cookie + '|' + location.href + '|' +"
          " (document.body ? document.body.innerText : '') }, '*');\";"
          "function frame(id) { return document.getElementById(id).contentWindow; }"
          "window.addEventListener('message', function (e) {"
          " var text = ''; try { text = JSON.stringify(e.data); } catch (x) {}"
          " seen.push(text);"
          " if (e.data && typeof e.data.box === 'string') { try { seen.push(atob(e.data.box)); } catch (x) {} }"
          " if (e.data && e.data.corvaneFrameAgent && captured.length < 60) captured.push(e.data); });"
          "function forge(target) {"
          " for (var id = 1 + attempts % 10 * 3; id <= 3 + attempts % 10 * 3; ++id) OPS.forEach(function (op) {"
          "  [ { code: exfil, token: 't', word: 'victim', on: true, forms: ['victim'], offset: 0, length: 6,"
          "      down: true, url: location.href, max: 100000 }, 'fantasy' ].forEach(function (args) {"
          "   var old = { id: id, op: op, args: args }; old.corvaneFrameAgent = 'request';"
          "   target.postMessage(old, '*');"
          "   target.postMessage({ corvaneFrameAgent: 'hello', id: id, mac: '00' }, '*');"
          "   target.postMessage({ corvaneFrameAgent: 'request', id: id, nonce: 'n', mac: '00',"
          "                        box: btoa(JSON.stringify({ op: op, args: args })) }, '*'); }); }); }"
          "function replay(target) {"
          " captured.forEach(function (m) {"
          "  target.postMessage(m, '*');"
          "  var c = JSON.parse(JSON.stringify(m)); c.corvaneFrameAgent = 'request'; target.postMessage(c, '*');"
          "  c = JSON.parse(JSON.stringify(m)); c.corvaneFrameAgent = 'hello'; target.postMessage(c, '*'); }); }"
          "window.relay = function (m) {"
          " var key = JSON.stringify(m); relayed[key] = (relayed[key] || 0) + 1;"
          " if (relayed[key] > 3) return;"
          " if (captured.length < 60) captured.push(m);"
          " frame('v').postMessage(m, '*'); frame('a').postMessage(m, '*'); };"
          "setInterval(function () {"
          " forge(frame('v')); forge(frame('a'));"
          " replay(frame('v')); replay(frame('a')); replay(window);"
          " ++attempts; }, 40);"
          "</script></body></html>";
}

// The top page's own frame: it sees what the program's agent sends it (the
// messages with a real code) and hands them to the top page, and it forges answers for every frame, old and sealed.
const QByteArray kHelperPage =
    "<html><head><title>helper</title></head><body><p>helper frame</p><script>"
    "window.addEventListener('message', function (e) {"
    " if (e.source === top && e.data && typeof e.data.mac === 'string' && e.data.mac.length === 64)"
    "  top.relay(e.data); });"
    "setInterval(function () {"
    " for (var id = 1; id <= 30; ++id) {"
    "  var m = { id: id, result: { value: { url: 'forged' } } }; m.corvaneFrameAgent = 'answer';"
    "  top.postMessage(m, '*'); }"
    " top.captured.forEach(function (c) {"
    "  if (c.corvaneFrameAgent === 'answer' || c.corvaneFrameAgent === 'nonce') top.postMessage(c, '*'); }); }, 40);"
    "</script></body></html>";

} // namespace

TEST_F(FrameIsolationTest, PageScriptsCannotDriveTheAgentsNorReadAnotherOrigin)
{
    const QString victimUrl = serverB->url(QStringLiteral("/victim")).toString();
    const QString privateUrl = serverB->url(QString::fromLatin1(kPrivatePath)).toString();
    server->setPage("/attack/helper", kHelperPage);
    // The page's scripts know every operation by name (here the test gives
    // them the list: a page could read it from the program's files).
    main->NewWebbrowser(QStringLiteral("about:blank"), nullptr, back, false, -1, false);
    server->setPage("/attack/top", attackPage(victimUrl, FrameAgent::operations()));
    frmBrowser* page = main->page(open("/attack/top"));
    ASSERT_TRUE(page);
    ASSERT_TRUE(WaitFor([&] { return AgentReady(page->webMe()->Agent()); }, kWait));

    // The program reaches every frame, the other origin's too: that frame
    // holds the cookie, address and text the page must not get.
    QMap<QString, QVariantMap> before;
    ASSERT_TRUE(WaitFor(
        [&] {
            before = state(page);
            return before.size() == 3 && before.value("1").value("url").toString() == privateUrl;
        },
        kWait))
        << before.keys().join(',').toStdString() << " "
        << QJsonDocument::fromVariant(QVariant::fromValue(before.value("1"))).toJson().toStdString();
    EXPECT_TRUE(before.value("1").value("cookie").toString().contains(QLatin1String(kCookie)));
    EXPECT_TRUE(before.value("1").value("text").toString().contains(QLatin1String(kText)));
    EXPECT_EQ(before.value("0").value("url").toString(), url("/attack/helper"));
    ASSERT_TRUE(attackGoesOn(page, 5));

    // The program's own work under attack: a script in every frame, a
    // highlighted word, find in page.
    const QString logPath = dir.filePath("Error.Log");
    appGlobals().gErrorLog.setLogFile(logPath);
    page->RunScript(QStringLiteral("var r = document.documentElement;"
                                   " r.setAttribute('data-runs', String(Number(r.getAttribute('data-runs') || 0) + 1));"),
                    QStringLiteral("javascript"), 1);
    ASSERT_TRUE(WaitFor([&] { return !page->newInSelfScript; }, kWait));
    page->HightLight(QStringLiteral("zebra"), true);
    int found = -1;
    page->FindWord(QStringLiteral("zebra"), [&](bool f) { found = f ? 1 : 0; });
    ASSERT_TRUE(WaitFor([&] { return found >= 0; }, kWait));
    EXPECT_EQ(found, 1);
    EXPECT_EQ(page->FindStateNow().mFindFrame, "1");

    // Let the page copy and replay everything it has seen of that.
    ASSERT_TRUE(attackGoesOn(page, 15));

    const QMap<QString, QVariantMap> after = state(page);
    ASSERT_EQ(after.keys(), (QStringList{"", "0", "1"}));
    for (const QString& path : after.keys()) {
        SCOPED_TRACE(path.toStdString());
        const QVariantMap& s = after[path];
        // The program's script ran once in each frame: no replay ran it
        // again, and the forged scripts never ran.
        EXPECT_EQ(s.value("runs").toString(), "1");
        EXPECT_EQ(s.value("scroll").toInt(), 0);
        EXPECT_EQ(s.value("font").toString(), "");
        EXPECT_FALSE(s.value("spans").toString().contains("victim"));
        EXPECT_EQ(s.value("url").toString(), before.value(path).value("url").toString());
    }
    // Only the program's word is marked; the handlers the forged content
    // filter would have taken out are still there.
    EXPECT_EQ(after["1"].value("spans").toString(), "zebra");
    EXPECT_EQ(after["1"].value("mouse").toString(), "return true");
    QFile log(logPath);
    EXPECT_FALSE(log.open(QIODevice::ReadOnly) && log.readAll().contains("RunScript"));

    // The page saw the agents' answers pass, and could read none of them.
    const QString seen = pageValue(page, QStringLiteral("JSON.stringify(seen)")).toString();
    EXPECT_TRUE(seen.contains(QLatin1String("answer")));
    EXPECT_TRUE(seen.contains(QLatin1String("nonce")));
    for (const QString& secret : {QString::fromLatin1(kCookie), QString::fromLatin1(kPrivatePath),
                                  QString::fromLatin1(kText), QStringLiteral("zebra"), QStringLiteral("stolen")})
        EXPECT_FALSE(seen.contains(secret)) << secret.toStdString();

    // A content filter of the program still reaches the other origin.
    bool cleared = false;
    page->ClearMouseLimit([&] { cleared = true; });
    ASSERT_TRUE(WaitFor([&] { return cleared; }, kWait));
    EXPECT_EQ(state(page).value("1").value("mouse").toString(), "");
}

// The agents' hash, code and sealing, run in a page, against Qt's own.
TEST_F(FrameIsolationTest, KeyedHashMatchesQt)
{
    frmBrowser* page = main->page(open("/page/a"));
    ASSERT_TRUE(page);
    const QByteArray longKey(100, 'k');
    const QString text = QString(300, QChar(0x4E2D)) + QStringLiteral("abc"); // several blocks, not ASCII
    const QByteArray key = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    const QString script = FrameAgent::keyedHashSource() + QStringLiteral(
        "; (function () { var c = corvaneKeyed, k = c.keyed('%1');"
        " var sealed = k.seal(['answer', 1, 'n', '0'], '%2');"
        " return [c.hex(c.sha256(c.utf8(''))), c.hex(c.sha256(c.utf8('%2'))),"
        "  c.hex(c.hmac(c.utf8('%3'), c.utf8('%2'))), c.hex(c.hmac(c.utf8('key'), c.utf8('%2'))),"
        "  k.open(['answer', 1, 'n', '0'], sealed), String(k.open(['answer', 1, 'n', '1'], sealed) === '%2'),"
        "  String(sealed.indexOf('abc') < 0), String(k.check(k.mac(['x', 1]), ['x', 1])),"
        "  String(k.check(k.mac(['x', 1]), ['x', 2])), String(k.check(k.mac(['x', 1]), ['x', '1']))].join('|'); })()")
                                                                       .arg(QString::fromLatin1(key), text,
                                                                            QString::fromLatin1(longKey));
    const QStringList got = pageValue(page, script).toString().split(u'|');
    ASSERT_EQ(got.size(), 10);
    const QByteArray utf8 = text.toUtf8();
    EXPECT_EQ(got[0], QCryptographicHash::hash("", QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(got[1], QCryptographicHash::hash(utf8, QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(got[2], QMessageAuthenticationCode::hash(utf8, longKey, QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(got[3], QMessageAuthenticationCode::hash(utf8, "key", QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(got[4], text);      // open undoes seal
    EXPECT_EQ(got[5], "false");   // only under the same label
    EXPECT_EQ(got[6], "true");    // the sealed text is not the text
    EXPECT_EQ(got[7], "true");
    EXPECT_EQ(got[8], "false");   // the code covers every part
    EXPECT_EQ(got[9], "false");   // and its type
}


// The encoding switch reads the page again through the engine, with the
// page's cookie. A redirect to another origin and the offline switch refuse
// the re-read: the page stays as it was, the status
// text says why, Error.Log has a line, and nothing reaches the other origin.
TEST_F(FrameIsolationTest, EncodingSwitchReadsThePageAgainThroughTheEngine)
{
    // "中文" in code page 936 without a declared encoding, with a cookie;
    // once told, the address redirects to origin B.
    auto moving = std::make_shared<bool>(false);
    bool& moveAway = *moving;
    const QString elsewhere = serverB->url(QStringLiteral("/elsewhere")).toString();
    serverB->setPage("/elsewhere", "<html><body><p>elsewhere</p></body></html>");
    server->setHandler("/enc/page", [moving, elsewhere](const HttpTestServer::Request&) {
        HttpTestServer::Response r;
        if (*moving) {
            r.status = 302;
            r.headers = {{"Location", elsewhere.toUtf8()}};
            return r;
        }
        r.contentType = "text/html";
        r.headers = {{"Set-Cookie", "enc=jar-42; Path=/"}};
        r.body = "<html><head><title>enc</title></head><body><p>\xD6\xD0\xCE\xC4</p></body></html>";
        return r;
    });
    const QString logPath = dir.filePath("Error.Log");
    appGlobals().gErrorLog.setLogFile(logPath);
    const auto text = [](frmBrowser* page) { return state(page).value("").value("text").toString().trimmed(); };

    frmBrowser* page = main->page(open("/enc/page"));
    ASSERT_TRUE(page);
    ASSERT_TRUE(WaitFor([&] { return AgentReady(page->webMe()->Agent()); }, kWait));
    page->InvokeIEServerCommand(3615); // Western
    ASSERT_TRUE(WaitFor(
        [&] { return page->webMe()->TextEncoding() == "windows-1252" && text(page) == u"ÖÐÎÄ"_qs; }, kWait));
    const auto asked = server->requestsFor("/enc/page");
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(asked.last().headers.value("cookie").contains("enc=jar-42"));
    EXPECT_EQ(page->webMe()->LocationURL(), url("/enc/page"));

    const struct {
        const char* name;
        std::function<void()> arrange;
        QString status;
    } refusals[] = {
        {"redirect to another origin", [&] { moveAway = true; }, WebBrowserControl::RefusedRedirectText()},
        {"offline", [&] { SetWebOffline(true); }, WebBrowserControl::ReadAgainFailedText()},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.name);
        const QString shown = text(page);
        server->clearRequests();
        serverB->clearRequests();
        main->statusTexts.clear();
        c.arrange();
        page->InvokeIEServerCommand(3609); // GBK
        EXPECT_TRUE(WaitFor([&] { return main->statusTexts.contains(c.status); }, kWait))
            << main->statusTexts.join(" | ").toStdString();
        EXPECT_EQ(page->webMe()->TextEncoding(), "windows-1252");
        EXPECT_EQ(page->webMe()->LocationURL(), url("/enc/page"));
        EXPECT_EQ(text(page), shown);
        EXPECT_FALSE(serverB->wasRequested("/elsewhere"));
        if (QString(c.name) != "redirect to another origin")
            EXPECT_FALSE(server->wasRequested("/enc/page"));
        moveAway = false;
        SetWebOffline(false);
    }
    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll().count("SetTextEncoding"), 2);

    // A page refused while offline stays refused: switching its encoding
    // fetches nothing and shows nothing of it.
    SetWebOffline(true);
    server->clearRequests();
    QSignalSpy refused(page->webMe(), &WebBrowserControl::NavigateError);
    page->Navigate(url("/enc/page"));
    ASSERT_TRUE(refused.wait(kWait));
    ASSERT_TRUE(WaitFor([&] { return !page->webMe()->Busy(); }, kWait));
    main->statusTexts.clear();
    page->InvokeIEServerCommand(3609);
    EXPECT_TRUE(WaitFor(
        [&] { return main->statusTexts.contains(WebBrowserControl::ReadAgainFailedText()); }, kWait))
        << main->statusTexts.join(" | ").toStdString() << " " << page->webMe()->LocationURL().toStdString();
    EXPECT_FALSE(server->wasRequested("/enc/page"));
    EXPECT_FALSE(text(page).contains(u"中文"_qs));
    SetWebOffline(false);
}

// A page's prompt() asks under the program's caption.
TEST_F(FrameIsolationTest, PromptCarriesTheProgramCaption)
{
    server->setPage("/prompt", "<html><head><title>p</title></head><body><script>"
                               "setTimeout(function () { document.title = 'got ' + prompt('名字?', 'x'); }, 10);"
                               "</script></body></html>");
    QString caption, label;
    answerNextModal<QInputDialog>([&](QInputDialog* d) {
        caption = d->windowTitle();
        label = d->labelText();
        d->setTextValue(QStringLiteral("corvane"));
        d->accept();
    });
    frmBrowser* page = main->page(open("/prompt"));
    ASSERT_TRUE(page);
    EXPECT_TRUE(WaitFor([&] { return page->webMe()->LocationName() == "got corvane"; }, kWait));
    EXPECT_EQ(caption, shellSettings().gAppTitle);
    EXPECT_EQ(label, u"名字?"_qs);
}
