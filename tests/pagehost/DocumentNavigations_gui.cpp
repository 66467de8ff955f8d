// Navigations a document of origin A starts by itself while it loads or on
// its refresh, towards origin B: an inline script's, a meta refresh's, a
// script's navigation of a frame still on its first empty document. Each is
// asked like a link: a page rule that hands B to an outside program refuses
// it, and a page whose every link opens a new page moves it there. A server's
// redirect is no new navigation: it follows in place, in the page and in a
// frame, and the rules are not asked again.
#include "TwoOriginFixture.h"

#include "support/Wait.h"

using namespace webctl;

namespace {

class DocumentNavigationsGui : public TwoOriginTest {
protected:
    static void SetUpTestSuite()
    {
        TwoOriginTest::SetUpTestSuite();
        FrameAgent::registerOperation(QStringLiteral("test.documentAt"),
                                      QStringLiteral("function() { return { url: String(location.href),"
                                                     " text: document.body ? document.body.textContent : '' }; }"));
        const QByteArray b = serverB->url(QStringLiteral("/self/target")).toEncoded();
        server->setPage("/self/start", "<html><body>start</body></html>");
        server->setPage("/self/inline",
                        "<html><body>before<script>location.href = '" + b + "?inline';</script>after</body></html>");
        server->setPage("/self/meta", "<html><head><meta http-equiv=\"refresh\" content=\"0;url=" + b
                                          + "?meta\"></head><body>meta</body></html>");
        server->setPage("/self/frame-first",
                        "<html><body>outer<iframe id=\"f\"></iframe><script>"
                        "document.getElementById('f').contentWindow.location = '" + b + "?frame';"
                        "</script></body></html>");
        // A frame of A whose own document leaves for B while it loads.
        server->setPage("/self/frame-inline", "<html><body>outer<iframe id=\"f\" src=\"/self/inner\"></iframe></body></html>");
        server->setPage("/self/inner",
                        "<html><body>inner<script>location.href = '" + b + "?inner';</script></body></html>");
        HttpTestServer::Response moved;
        moved.status = 302;
        moved.headers = {{"Location", b + "?server"}};
        server->setResponse("/self/server", moved);
        moved.headers = {{"Location", b + "?frame-server"}};
        server->setResponse("/self/frame-server-target", moved);
        server->setPage("/self/frame-server",
                        "<html><body>outer<iframe id=\"f\" src=\"/self/frame-server-target\"></iframe></body></html>");
        serverB->setPage("/self/target", "<html><body>target</body></html>");
    }

    // What the page's frame 0 shows, as the frame itself tells; an empty
    // map when it does not answer.
    static QVariantMap frameShows(frmBrowser* page)
    {
        QVariantMap value;
        bool done = false;
        page->webMe()->RunAgentIn(QStringLiteral("0"), QStringLiteral("test.documentAt"), {},
                                  [&](const FrameResults& r) {
                                      if (!r.isEmpty() && r.first().answered)
                                          value = r.first().value.toMap();
                                      done = true;
                                  });
        EXPECT_TRUE(WaitFor([&] { return done; }, kWait));
        return value;
    }
    // The address of the page's frame "f" as its parent reads it: "other
    // origin" once it shows a document of another origin.
    static QString frameAddress(frmBrowser* page)
    {
        QString value;
        bool done = false;
        page->webMe()->ExecScript(QStringLiteral("(function () { try { return String(document.getElementById('f')"
                                                 ".contentWindow.location.href); } catch (e) { return 'other origin'; } })()"),
                                  [&](const QVariant& v) {
                                      value = v.toString();
                                      done = true;
                                  });
        EXPECT_TRUE(WaitFor([&] { return done; }, kWait));
        return value;
    }
    int ruleLogLines() const { return int(errorLog().count(QStringLiteral("ApplyPageRule"))); }
};

enum class Outcome { Refused, Moved, InPlace };

TEST_F(DocumentNavigationsGui, AskedLikeLinksServerRedirectsFollowInPlace)
{
    // The outside program of the rule is missing: the navigation is
    // refused all the same, and the failed start is logged.
    PageRuleEntry toB = Rule(1, serverB->url(QStringLiteral("/self/target")).toString());
    toB.ExePath = dir.filePath(QStringLiteral("no-such-program"));
    toB.Params = QStringLiteral("%url%");

    const struct {
        const char* path;
        const char* query; // of the address on B
        Outcome outcome;
        bool frame; // the navigation is the frame's
    } cases[] = {
        {"/self/inline", "inline", Outcome::Refused, false},
        {"/self/inline", "inline", Outcome::Moved, false},
        {"/self/meta", "meta", Outcome::Refused, false},
        {"/self/meta", "meta", Outcome::Moved, false},
        {"/self/frame-first", "frame", Outcome::Refused, true},
        {"/self/frame-first", "frame", Outcome::Moved, true},
        {"/self/frame-inline", "inner", Outcome::Refused, true},
        {"/self/frame-inline", "inner", Outcome::Moved, true},
        {"/self/server", "server", Outcome::InPlace, false},
        {"/self/frame-server", "frame-server", Outcome::InPlace, true},
    };
    const int slot = open("/self/start");
    frmBrowser* page = main->page(slot);
    ASSERT_TRUE(page);
    // One row; a failed wait ends the row, not the test.
    const auto row = [&](const auto& c) {
        appGlobals().gPageRules = {PageRuleEntry{}};
        appGlobals().gPageRuleCount = 0;
        // The rule for B is on for the server's redirects too: they are not
        // asked again.
        if (c.outcome != Outcome::Moved)
            addRule(toB);
        page->Navigate(url("/self/start"));
        ASSERT_TRUE(waitFor(slot, url("/self/start")));
        // Every link to a new page, for the rows that look for a move and
        // for the server's redirects, which must not move.
        page->IsAllOpenNew = c.outcome == Outcome::Refused ? 0 : 1;
        serverB->clearRequests();
        const int pagesBefore = int(main->newPages.size());
        const int logBefore = ruleLogLines();
        const QString target = serverB->url(QStringLiteral("/self/target?") + c.query).toString();

        page->Navigate(url(c.path));
        switch (c.outcome) {
        case Outcome::Refused:
            // Refused before its request: B is asked nothing afterwards.
            ASSERT_TRUE(WaitFor([&] { return ruleLogLines() > logBefore; }, kWait)) << errorLog().toStdString();
            ASSERT_TRUE(WaitFor([&] { return !page->webMe()->Busy(); }, kWait));
            EXPECT_EQ(page->webMe()->LocationURL(), url(c.path));
            EXPECT_EQ(int(main->newPages.size()), pagesBefore);
            break;
        case Outcome::Moved:
            ASSERT_TRUE(WaitFor([&] { return int(main->newPages.size()) > pagesBefore; }, kWait));
            EXPECT_EQ(main->newPages.last().url, target);
            ASSERT_TRUE(WaitFor([&] { return serverB->wasRequested("/self/target"); }, kWait));
            ASSERT_TRUE(WaitFor([&] { return !page->webMe()->Busy(); }, kWait));
            EXPECT_EQ(page->webMe()->LocationURL(), url(c.path));
            EXPECT_EQ(ruleLogLines(), logBefore);
            break;
        case Outcome::InPlace:
            if (c.frame) {
                ASSERT_TRUE(waitFor(slot, url(c.path)));
                ASSERT_TRUE(WaitFor([&] { return frameShows(page).value("text") == "target"; }, kWait));
                EXPECT_EQ(frameShows(page).value("url").toString(), target);
            } else {
                ASSERT_TRUE(waitFor(slot, target));
            }
            EXPECT_EQ(int(main->newPages.size()), pagesBefore);
            EXPECT_EQ(ruleLogLines(), logBefore);
            break;
        }
        if (c.outcome != Outcome::InPlace && c.frame) {
            // The frame that was left keeps what it showed.
            const QString shown = frameAddress(page);
            EXPECT_NE(shown, "other origin");
            EXPECT_NE(shown, target);
        }
        // Asked once at most: by the new page, or by the page in place.
        EXPECT_EQ(serverB->requestsFor("/self/target").size(), c.outcome == Outcome::Refused ? 0 : 1);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.outcome == Outcome::Refused ? " refused" : " moved or in place"));
        row(c);
        for (int i = 1; i <= kMaxPages; ++i)
            if (i != slot && main->page(i))
                main->UnloadBrowser(i);
    }
}

} // namespace
