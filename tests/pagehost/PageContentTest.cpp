// The page window's text tools and address menus: the decisions case by case,
// then keyword highlighting, find in page and the encoding menu against the
// real engine with pages from the local test server.
#include "PageHostFixture.h"

#include "pagehost/mPageContent.h"
#include "platform/codepage.h"
#include "support/DialogDriver.h"
#include "support/Wait.h"
#include "support/AgentReady.h"

#include <QMessageBox>

using namespace pagehost;
using namespace webctl;

// ---- Decisions ------------------------------------------------------------

TEST(PageContentDecisions, HighlightWordDropsLineBreaksAndBlanks)
{
    const struct {
        QString in, out;
    } cases[] = {
        {"Web", "Web"},
        {"  We b \r\n", "We b"},
        {"\r\n \r\n  ", ""},
        {"a\r\nb", "ab"},
        {"a\nb", "a\nb"}, // a lone LF is not a CR LF pair
    };
    for (const auto& c : cases)
        EXPECT_EQ(HighlightWord(c.in), c.out) << c.in.toStdString();
}

TEST(PageContentDecisions, UpperPathsAndGoUpList)
{
    const struct {
        QString path;
        bool has;
        QString parent;
    } parents[] = {
        {"/", false, ""},           {"/x/y/z.html", true, "/x/y/"}, {"/x/y/", true, "/x/"},
        {"/x/", true, "/"},         {"x", false, ""},               {"//", true, "/"},
        {"/x", true, "/"},
    };
    for (const auto& c : parents) {
        QString parent;
        EXPECT_EQ(GetUpperPath(c.path, parent), c.has) << c.path.toStdString();
        if (c.has)
            EXPECT_EQ(parent, c.parent) << c.path.toStdString();
    }

    const struct {
        QString protocol, host, path;
        QStringList list;
    } lists[] = {
        {"s:", "a.b.c", "/x/y/z.html", {"s://a.b.c/x/y/", "s://a.b.c/x/", "s://a.b.c/", "s://www.b.c/"}},
        {"s:", "a.b.c", "/x/y/", {"s://a.b.c/x/", "s://a.b.c/", "s://www.b.c/"}},
        {"http:", "a.b", "/", {"http://www.b/"}},
        {"http:", "localhost:8080", "/p/q", {"http://localhost:8080/p/", "http://localhost:8080/"}},
        {"http:", "www.a.b", "/q", {"http://www.a.b/"}},
        {"http:", "www2.a.b", "/", {}},
    };
    for (const auto& c : lists)
        EXPECT_EQ(GoUpAddresses(c.protocol, c.host, c.path), c.list) << (c.host + c.path).toStdString();

    EXPECT_FALSE(CanGoUp("/", "www.a.b", "http:"));
    EXPECT_TRUE(CanGoUp("/", "www.a.b", "https:"));
    EXPECT_TRUE(CanGoUp("/", "a.b", "http:"));
    EXPECT_TRUE(CanGoUp("/x", "www.a.b", "http:"));
    // The menu: "(空)" (none) or its items, which may be none at all.
    EXPECT_EQ(GoUpMenuItems(QUrl("http://www.a.b/")), std::nullopt);
    EXPECT_EQ(GoUpMenuItems(QUrl("https://www.a.b/")), QStringList());
    EXPECT_EQ(GoUpMenuItems(QUrl("about:blank")), std::nullopt);
    EXPECT_EQ(GoUpMenuItems(QUrl("file:///tmp/a.html")), std::nullopt);
    EXPECT_EQ(GoUpMenuItems(QUrl("https://a.b/x")), (QStringList{"https://a.b/", "https://www.b/"}));
}

// Frames in frame-walk order: the page, its first frame, that frame's
// sub-frame, the page's second frame.
TEST(PageContentDecisions, FindGoesOnAcrossFramesAndEndsOnce)
{
    const QList<FrameMatches> frames{{"", {0, 1}}, {"0", {}}, {"0.0", {3}}, {"1", {0}}};
    FindState s;
    BeginFind(s, "aa");
    QList<QPair<QString, int>> seen;
    while (NextMatch(s, frames))
        seen << qMakePair(s.mFindFrame, s.mFindBookmark);
    const QList<QPair<QString, int>> expected{{"", 0}, {"", 1}, {"0.0", 3}, {"1", 0}};
    EXPECT_EQ(seen, expected);
    // The end clears the state: the next search starts at the top again.
    EXPECT_TRUE(s.mFindWord.isEmpty());
    BeginFind(s, "aa");
    ASSERT_TRUE(NextMatch(s, frames));
    EXPECT_EQ(s.mFindFrame, "");
    EXPECT_EQ(s.mFindBookmark, 0);

    // A new word restarts at the top, even from inside a frame.
    FindState inFrame{"aa", true, "0.0", 3};
    BeginFind(inFrame, "bb");
    ASSERT_TRUE(NextMatch(inFrame, frames));
    EXPECT_EQ(inFrame.mFindFrame, "");
    // The same word goes on; a stored frame that is gone ends the search.
    FindState gone{"aa", true, "7", 0};
    BeginFind(gone, "aa");
    EXPECT_FALSE(NextMatch(gone, frames));
    EXPECT_FALSE(gone.frameSet);
    // Nowhere at all.
    FindState none;
    BeginFind(none, "zz");
    EXPECT_FALSE(NextMatch(none, {{"", {}}, {"0", {}}}));
}

TEST(PageContentDecisions, EncodingCommands)
{
    EXPECT_EQ(EncodingForCommand(3609), "GBK");
    EXPECT_EQ(EncodingForCommand(3612), "UTF-8");
    EXPECT_TRUE(EncodingForCommand(kEncodingMoreId).isEmpty());
    EXPECT_TRUE(EncodingForCommand(0).isEmpty());
    QList<int> ids;
    for (const EncodingItem& item : EncodingItems()) {
        EXPECT_FALSE(ids.contains(item.id)) << item.id;
        EXPECT_NE(item.id, kEncodingMoreId);
        ids << item.id;
    }
}

// ---- Against the engine -----------------------------------------------------

namespace {

class PageContentTest : public PageHostTest {
protected:
    static void SetUpTestSuite()
    {
        PageHostTest::SetUpTestSuite();
        FrameAgent::registerOperation(
            QStringLiteral("test.marks"),
            QStringLiteral("function() { if (!document.body) return null; var out = [];"
                           " var spans = document.body.querySelectorAll('span');"
                           " for (var i = 0; i < spans.length; ++i)"
                           "  if (getComputedStyle(spans[i]).backgroundColor === 'rgb(255, 255, 0)') out.push(spans[i].textContent);"
                           " return out.join(','); }"));
        FrameAgent::registerOperation(QStringLiteral("test.selection"),
                                      QStringLiteral("function() { var s = window.getSelection(); var r = s.rangeCount ? s.getRangeAt(0) : null;"
                                                     " if (!r) return ''; var pre = document.createRange();"
                                                     " pre.setStart(document.body, 0); pre.setEnd(r.startContainer, r.startOffset);"
                                                     " return pre.toString().length + ':' + s.toString(); }"));
        FrameAgent::registerOperation(
            QStringLiteral("test.mark"),
            QStringLiteral("function() { return document.documentElement.getAttribute('data-ran') || ''; }"));
        FrameAgent::registerOperation(QStringLiteral("test.text"),
                                      QStringLiteral("function() { return document.body ? document.body.innerText : null; }"));
        const QByteArray head = "<!DOCTYPE html><html><head><title>T</title></head><body>";
        server->setPage("/find/top", head + "<p>aaa</p><iframe src=\"/find/one\"></iframe><iframe src=\"/find/two\"></iframe></body></html>");
        server->setPage("/find/one", head + "<p>b</p><iframe src=\"/find/inner\"></iframe></body></html>");
        server->setPage("/find/inner", head + "<p>x aa</p></body></html>");
        server->setPage("/find/two", head + "<p>AA</p></body></html>");
        server->setPage("/marks/top", head + "<p>Web web <b>WEB</b> WeB webs</p><script>var Web = 1;</script>"
                                             "<iframe src=\"/marks/frame\"></iframe></body></html>");
        server->setPage("/marks/frame", head + "<p>a web and a WeB</p></body></html>");
        // "中文" in code page 936, served without any declared encoding.
        HttpTestServer::Response gbk;
        gbk.contentType = "text/html";
        gbk.body = "<html><head><title>GBK</title></head><body><p>\xD6\xD0\xCE\xC4</p></body></html>";
        server->setResponse("/gbk", gbk);
    }

    // Opens a page and waits until its frame agent has reported in.
    frmBrowser* openPage(const char* path)
    {
        frmBrowser* page = main->page(open(path));
        EXPECT_TRUE(page && WaitFor([&] { return AgentReady(page->webMe()->Agent()); }, kWait));
        return page;
    }
    // The answers of an agent operation in every frame, in frame-walk order.
    static QStringList ask(frmBrowser* page, const char* op)
    {
        QStringList out;
        bool done = false;
        page->webMe()->RunAgent(QString::fromLatin1(op), QVariant(), [&](const FrameResults& results) {
            for (const FrameResult& r : results)
                out << (r.answered ? r.value.toString() : QStringLiteral("<no answer>"));
            done = true;
        });
        EXPECT_TRUE(WaitFor([&] { return done; }, kWait));
        return out;
    }
};

} // namespace

// Highlighting marks every occurrence, case ignored, in the page and its
// frame, keeping each one's spelling and leaving script text alone; removing
// it unmarks only the word as given, in upper case and in lower case.
TEST_F(PageContentTest, HighlightAndRemoveInEveryFrame)
{
    frmBrowser* page = openPage("/marks/top");
    ASSERT_TRUE(WaitFor([&] { return ask(page, "test.text").size() == 2; }, kWait));

    page->HightLight(QStringLiteral(" \r\n "), true);
    page->HightLight(QStringLiteral("\r\nweb  "), true);
    const QStringList marked{"Web,web,WEB,WeB,web", "web,WeB"};
    EXPECT_TRUE(WaitFor([&] { return ask(page, "test.marks") == marked; }, kWait))
        << ask(page, "test.marks").join(" | ").toStdString();
    // The page's own text reads as before.
    EXPECT_EQ(ask(page, "test.text").first().trimmed(), "Web web WEB WeB webs");

    page->HightLight(QStringLiteral("Web"), false);
    const QStringList left{"WeB", "WeB"};
    EXPECT_TRUE(WaitFor([&] { return ask(page, "test.marks") == left; }, kWait))
        << ask(page, "test.marks").join(" | ").toStdString();
    EXPECT_EQ(ask(page, "test.text").first().trimmed(), "Web web WEB WeB webs");
}

// Find in page goes through the page and its frames depth first, resumes one
// character after the previous match, reports the end once and then starts
// again at the top.
TEST_F(PageContentTest, FindWordAcrossNestedFrames)
{
    frmBrowser* page = openPage("/find/top");
    ASSERT_TRUE(WaitFor([&] { return ask(page, "test.text").size() == 4; }, kWait));

    auto find = [&](const QString& word) {
        int result = -1;
        page->FindWord(word, [&](bool found) { result = found ? 1 : 0; });
        EXPECT_TRUE(WaitFor([&] { return result >= 0; }, kWait));
        return result == 1;
    };
    const QStringList expected[] = {
        {"0:aa", "", "", ""}, {"1:aa", "", "", ""}, {"1:aa", "", "2:aa", ""}, {"1:aa", "", "2:aa", "0:AA"}};
    for (const QStringList& selections : expected) {
        ASSERT_TRUE(find(QStringLiteral("aa")));
        EXPECT_EQ(ask(page, "test.selection"), selections);
    }
    // The end is told in a box that leaves the engine free: while it waits
    // for the user, the page still answers the program.
    QString told;
    QStringList answeredMeanwhile;
    answerNextModal<QMessageBox>([&](QMessageBox* box) {
        told = box->text();
        answeredMeanwhile = ask(page, "test.selection");
        box->accept();
    });
    EXPECT_FALSE(find(QStringLiteral("aa")));
    EXPECT_TRUE(WaitFor([&] { return !told.isEmpty(); }, kWait));
    EXPECT_EQ(told, u"文档搜索完毕"_qs);
    EXPECT_EQ(answeredMeanwhile.size(), 4);
    EXPECT_TRUE(page->FindStateNow().mFindWord.isEmpty());
    // Again from the top; a word of blanks does nothing.
    ASSERT_TRUE(find(QStringLiteral("aa")));
    EXPECT_EQ(page->FindStateNow().mFindFrame, "");
    EXPECT_EQ(page->FindStateNow().mFindBookmark, 0);
    page->FindWord(QStringLiteral("   "));
    EXPECT_EQ(page->FindStateNow().mFindWord, "aa");
}

// The encoding menu lists the encodings with the "more" item greyed; a choice
// reads the page again in that encoding under its own address, and the menu
// then checks it until another page is loaded.
TEST_F(PageContentTest, EncodingMenuSwitchesTheDocument)
{
    frmBrowser* page = openPage("/gbk");
    const auto body = [&] {
        const QStringList t = ask(page, "test.text");
        return t.isEmpty() ? QString() : t.first().trimmed();
    };
    const auto checked = [&] {
        const HMENU menu = page->GetEncodingMenu();
        int id = 0;
        for (int pos = 0; pos < GetMenuItemCount(menu); ++pos)
            if (GetMenuState(menu, UINT(pos), MF_BYPOSITION) & MF_CHECKED)
                id = int(GetMenuItemID(menu, pos));
        EXPECT_TRUE(GetMenuState(menu, kEncodingMoreId, MF_BYCOMMAND) & MF_GRAYED);
        DestroyMenu(menu);
        return id;
    };

    // Read as Western first (the engine may well guess GBK by itself), then
    // as GBK; the menu checks a choice once the page shows it.
    page->InvokeIEServerCommand(3615);
    EXPECT_TRUE(WaitFor([&] { return checked() == 3615 && body() == u"ÖÐÎÄ"_qs; }, kWait));

    page->InvokeIEServerCommand(3609);
    EXPECT_TRUE(WaitFor([&] { return checked() == 3609 && body() == u"中文"_qs; }, kWait));

    // The page keeps its own address.
    EXPECT_EQ(page->webMe()->LocationURL(), url("/gbk"));

    // An id that is no encoding changes nothing; another page drops the choice.
    page->InvokeIEServerCommand(4242);
    QCoreApplication::processEvents(); // the posted command
    EXPECT_EQ(checked(), 3609);
    page->Navigate(url("/page/a"));
    ASSERT_TRUE(waitFor(page->tagIndex, url("/page/a")));
    EXPECT_EQ(checked(), 0);
}

// The go-up list of a page from the test server: its parent folders, then
// the www host made from the address's host.
TEST_F(PageContentTest, GoUpListOfTheCurrentAddress)
{
    server->setPage("/x/y/z.html", "<html><body>z</body></html>");
    frmBrowser* page = openPage("/x/y/z.html");
    const QString site = server->url("/").toString();
    const QString port = QString::number(server->url("/").port());
    EXPECT_EQ(page->GoUpList(), (QStringList{site + "x/y/", site + "x/", site, "http://www.0.0.1:" + port + "/"}));
    frmBrowser* blank = openPage("/");
    EXPECT_EQ(blank->GoUpList(), QStringList{"http://www.0.0.1:" + port + "/"});
}

// Scripts run as the page's own, in the page only or in every frame;
// newInSelfScript is set only while the program's script runs, also when it
// fails. A script language other than JavaScript is logged and not run.
TEST_F(PageContentTest, ScriptsRunInThePageOrEveryFrame)
{
    frmBrowser* page = openPage("/find/top");
    ASSERT_TRUE(WaitFor([&] { return ask(page, "test.text").size() == 4; }, kWait));
    // The agent reads the attribute a page script sets on the shared document.
    page->RunScript(QStringLiteral("document.documentElement.setAttribute('data-ran', 'page')"), QStringLiteral("javascript"), 0);
    EXPECT_TRUE(page->newInSelfScript);
    EXPECT_TRUE(WaitFor([&] { return !page->newInSelfScript; }, kWait));
    EXPECT_EQ(ask(page, "test.mark"), (QStringList{"page", "", "", ""}));

    page->RunScript(QStringLiteral("document.documentElement.setAttribute('data-ran', 'all')"), QStringLiteral("javascript"), 1);
    EXPECT_TRUE(WaitFor([&] { return ask(page, "test.mark") == QStringList(4, "all"); }, kWait))
        << ask(page, "test.mark").join(",").toStdString();
    EXPECT_FALSE(page->newInSelfScript);

    page->RunScript(QStringLiteral("throw new Error('x')"), QStringLiteral("javascript"), 0);
    EXPECT_TRUE(WaitFor([&] { return !page->newInSelfScript; }, kWait));

    const QString logPath = dir.filePath("Error.Log");
    appGlobals().gErrorLog.setLogFile(logPath);
    page->RunScript(QStringLiteral("MsgBox 1"), QStringLiteral("vbscript"), 0);
    EXPECT_FALSE(page->newInSelfScript);
    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("RunScript"));
}

// On a page whose security policy forbids inline script a program script
// still runs in the page itself; a frame with such a policy does not run it
// and is reported in Error.Log, never counted as run.
TEST_F(PageContentTest, ScriptsOnPagesThatForbidInlineScript)
{
    const QByteArray head = "<!DOCTYPE html><html><head><title>T</title></head><body>";
    HttpTestServer::Response strict;
    strict.headers = {{"Content-Security-Policy", "script-src 'none'"}};
    strict.body = head + "<p>strict</p><iframe src=\"/csp/frame\"></iframe><iframe src=\"/find/two\"></iframe></body></html>";
    server->setResponse("/csp/top", strict);
    strict.body = head + "<p>strict frame</p></body></html>";
    server->setResponse("/csp/frame", strict);
    frmBrowser* page = openPage("/csp/top");
    ASSERT_TRUE(WaitFor([&] { return ask(page, "test.text").size() == 3; }, kWait));
    const QString logPath = dir.filePath("Error.Log");
    appGlobals().gErrorLog.setLogFile(logPath);
    const auto logText = [&] {
        QFile log(logPath);
        return log.open(QIODevice::ReadOnly) ? codepage::fromAnsi(log.readAll()) : QString();
    };

    page->RunScript(QStringLiteral("document.documentElement.setAttribute('data-ran', 'page')"), QStringLiteral("javascript"), 0);
    ASSERT_TRUE(WaitFor([&] { return !page->newInSelfScript; }, kWait));
    EXPECT_EQ(ask(page, "test.mark"), (QStringList{"page", "", ""}));
    EXPECT_FALSE(logText().contains("RunScript"));

    page->RunScript(QStringLiteral("document.documentElement.setAttribute('data-ran', 'all')"), QStringLiteral("javascript"), 1);
    ASSERT_TRUE(WaitFor([&] { return !page->newInSelfScript; }, kWait));
    EXPECT_EQ(ask(page, "test.mark"), (QStringList{"all", "", "all"}));
    const QString log = logText();
    EXPECT_EQ(log.count("RunScript"), 1) << log.toStdString();
    EXPECT_TRUE(log.contains(u"框架 0)"_qs)) << log.toStdString();

    // newInSelfScript holds until every frame's run is over: a frame that
    // takes its time (here 1.5 s) keeps it set. The refused frame is logged
    // once every frame answered, when the flag clears.
    page->RunScript(QStringLiteral("if (window !== window.top) { var t = Date.now(); while (Date.now() - t < 1500); }"),
                    QStringLiteral("javascript"), 1);
    EXPECT_TRUE(page->newInSelfScript);
    ASSERT_TRUE(WaitFor([&] { return !page->newInSelfScript; }, kWait));
    EXPECT_EQ(logText().count("RunScript"), 2) << logText().toStdString();
}

// The window size a page script asked for counts only with both sides; the
// focus service does nothing while the main window is not active.
TEST_F(PageContentTest, AskedSizeAndFocusGate)
{
    frmBrowser* page = openPage("/page/size");
    EXPECT_FALSE(page->HaveSetRect());
    // The control reports what a script asked for through these events.
    emit page->webMe()->WindowSetWidth(300);
    EXPECT_FALSE(page->HaveSetRect());
    emit page->webMe()->WindowSetHeight(200);
    ASSERT_TRUE(page->HaveSetRect());
    // The asked size is the page's: the window around it adds its own
    // borders and 4 pixels.
    const QWidget* frame = page->FrameWindow();
    const int borderWidth = frame->frameGeometry().width() - page->width();
    const int borderHeight = frame->frameGeometry().height() - page->height();
    EXPECT_EQ(page->GetSetWinWidth(), 300 + borderWidth + 4);
    EXPECT_EQ(page->GetSetWinHeight(), 200 + borderHeight + 4);
    emit page->webMe()->WindowSetWidth(420);
    EXPECT_EQ(page->GetSetWinWidth(), 420 + borderWidth + 4);

    appGlobals().gMainWindowActive = false;
    mainGlobals().gFocusState = 2;
    page->ActiveMe(true);
    EXPECT_EQ(mainGlobals().gFocusState, 2);
    appGlobals().gMainWindowActive = true;
    page->ActiveMe(true);
    EXPECT_EQ(mainGlobals().gFocusState, 101);
    EXPECT_TRUE(page->vCWebMe()->Focus());
}
