// A page whose every navigation opens in a new page, with two origins on
// 127.0.0.1: a top page of origin A holds a frame of A, which holds a frame
// of origin B. What the documents do (a script's navigation, a form that
// sends its fields in the address, a form that posts) is moved to a new
// page or stays, and a frame that is left keeps its document.
#include "TwoOriginFixture.h"

#include "support/Wait.h"

#include <QSignalSpy>

using namespace webctl;

namespace {

class OpenInNewPageGui : public TwoOriginTest {
protected:
    static void SetUpTestSuite()
    {
        TwoOriginTest::SetUpTestSuite();
        // The test's hand in a document: follows an address by script or
        // submits one of its forms; and its look at the address and text.
        FrameAgent::registerOperation(
            QStringLiteral("test.leave"),
            QStringLiteral("function(a) { if (a.form) document.getElementById(a.form).submit();"
                           " else location.href = a.href; return true; }"));
        FrameAgent::registerOperation(QStringLiteral("test.where"),
                                      QStringLiteral("function() { return { url: String(location.href),"
                                                     " text: document.body ? document.body.textContent : '' }; }"));
        server->setPage("/nav/top", QByteArray("<html><body>top<iframe src=\"/nav/mid\"></iframe>"
                                               "<form id=\"get\" action=\"/nav/target\"><input name=\"q\" value=\"top\"></form>"
                                               "</body></html>"));
        server->setPage("/nav/mid", QByteArray("<html><body>mid<iframe src=\"")
                                        + serverB->url(QStringLiteral("/nav/inner")).toEncoded()
                                        + "\"></iframe></body></html>");
        serverB->setPage("/nav/inner",
                         "<html><body>inner"
                         "<form id=\"get\" action=\"/nav/target\"><input name=\"q\" value=\"a&quot;b&lt;c&gt;'d e\"></form>"
                         "<form id=\"post\" method=\"post\" action=\"/nav/target\"><input name=\"q\" value=\"posted\"></form>"
                         "</body></html>");
        for (HttpTestServer* s : {server, serverB})
            s->setPage("/nav/target", "<html><body>target</body></html>");
    }

    // Runs a test operation in one frame; its first answer's value.
    static QVariantMap runIn(frmBrowser* page, const QString& path, const QString& op, const QVariant& args)
    {
        QVariantMap value;
        bool done = false;
        page->webMe()->RunAgentIn(path, op, args, [&](const FrameResults& r) {
            if (!r.isEmpty() && r.first().answered)
                value = r.first().value.toMap();
            done = true;
        });
        EXPECT_TRUE(WaitFor([&] { return done; }, kWait));
        return value;
    }
};

// Each way of leaving a document, in the nested frame of origin B and in the
// page itself. Moved: the address opens in a new page and the document that
// was left stays as it was. Stays: a post loads in its frame with its body.
TEST_F(OpenInNewPageGui, NavigationsOfDocumentsMoveToNewPagesPostsStay)
{
    const int slot = open("/nav/top");
    frmBrowser* page = main->page(slot);
    ASSERT_TRUE(page);
    ASSERT_TRUE(WaitFor([&] { return runIn(page, "0.0", "test.where", {}).value("text").toString() == "inner"; }, kWait));
    page->IsAllOpenNew = 1;

    const struct {
        const char* frame;
        QVariantMap action;
        HttpTestServer* target;
        const char* moved; // the address asked of `target`; null: stays
    } cases[] = {
        {"0.0", {{"href", serverB->url("/nav/target?scripted").toString()}}, serverB, "/nav/target?scripted"},
        {"0.0", {{"form", "get"}}, serverB, "/nav/target?q=a%22b%3Cc%3E%27d+e"},
        {"", {{"form", "get"}}, server, "/nav/target?q=top"},
        {"0.0", {{"form", "post"}}, serverB, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.frame) + " " + c.action.keys().first().toStdString());
        server->clearRequests();
        serverB->clearRequests();
        const int pagesBefore = int(main->newPages.size());
        const QString frameBefore = runIn(page, c.frame, "test.where", {}).value("url").toString();
        ASSERT_FALSE(frameBefore.isEmpty());
        page->webMe()->RunAgentIn(c.frame, "test.leave", c.action, [](const FrameResults&) {});

        // The address is asked for once: by the frame (a post, with its
        // body) or by a new page (with a GET).
        ASSERT_TRUE(WaitFor([&] { return c.target->wasRequested("/nav/target"); }, kWait));
        const HttpTestServer::Request sent = c.target->requestsFor("/nav/target").first();
        if (!c.moved) {
            EXPECT_EQ(sent.method, "POST");
            EXPECT_EQ(sent.body, "q=posted");
            EXPECT_TRUE(WaitFor([&] { return runIn(page, c.frame, "test.where", {}).value("text") == "target"; }, kWait));
            EXPECT_EQ(int(main->newPages.size()), pagesBefore);
            EXPECT_EQ(c.target->requestsFor("/nav/target").size(), 1);
            continue;
        }
        EXPECT_EQ(sent.method, "GET");
        EXPECT_EQ(sent.path, QByteArray(c.moved));
        ASSERT_EQ(int(main->newPages.size()), pagesBefore + 1);
        EXPECT_EQ(QUrl(main->newPages.last().url).toEncoded(), c.target->url(c.moved).toEncoded());
        // The frame that was left shows what it showed; the page stays.
        const QVariantMap where = runIn(page, c.frame, "test.where", {});
        EXPECT_EQ(where.value("url").toString(), frameBefore);
        EXPECT_NE(where.value("text").toString(), "target");
        EXPECT_EQ(page->webMe()->LocationURL(), url("/nav/top"));
        EXPECT_EQ(c.target->requestsFor("/nav/target").size(), 1);
        for (int i = 1; i <= kMaxPages; ++i)
            if (i != slot && main->page(i))
                main->UnloadBrowser(i);
    }
}

} // namespace
