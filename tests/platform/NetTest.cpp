// Short HTTP fetches against a local server.
#include "platform/net.h"

#include "tests/support/HttpTestServer.h"
#include "tests/support/Wait.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <optional>

namespace {

std::optional<net::FetchResult> Fetch(const QUrl& url, qsizetype limit = 1000, int timeoutMs = 30000)
{
    std::optional<net::FetchResult> result;
    net::FetchText(url, limit, nullptr, [&](const net::FetchResult& r) { result = r; }, timeoutMs);
    if (!WaitFor([&] { return result.has_value(); }, 20000))
        ADD_FAILURE() << "no answer for " << url.toString().toStdString();
    return result;
}

TEST(NetFetch, KeepsStatusAndCutsAtTheLimit)
{
    HttpTestServer server;
    ASSERT_TRUE(server.start());
    server.setPage("/long", QByteArray(1500, 'a'));
    HttpTestServer::Response missing;
    missing.status = 404;
    missing.body = "1.0";
    server.setResponse("/missing", missing);

    std::optional<net::FetchResult> longResult, missingResult;
    net::FetchText(server.url(QStringLiteral("/long")), 1000, nullptr,
                   [&](const net::FetchResult& r) { longResult = r; });
    net::FetchText(server.url(QStringLiteral("/missing")), 1000, nullptr,
                   [&](const net::FetchResult& r) { missingResult = r; });
    ASSERT_TRUE(WaitFor([&] { return longResult && missingResult; }));
    EXPECT_TRUE(longResult->ok());
    EXPECT_TRUE(longResult->truncated);
    EXPECT_EQ(longResult->body.size(), 1000);
    EXPECT_FALSE(missingResult->ok());
    EXPECT_EQ(missingResult->status, 404);

    // Nobody listening: a failure, reported once.
    auto refused = Fetch(QUrl(QStringLiteral("http://127.0.0.1:1/ver.txt")));
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->ok());
    EXPECT_FALSE(refused->error.isEmpty());
}

TEST(NetFetch, StopsReadingAtTheLimit)
{
    HttpTestServer server;
    ASSERT_TRUE(server.start());
    // An answer that never ends, and one of 64 MiB: the fetch returns once
    // the limit is passed, without waiting for the rest or its time limit.
    HttpTestServer::Response endless;
    endless.contentType = "text/plain";
    endless.body = QByteArray(1500, 'b');
    endless.neverFinish = true;
    server.setResponse("/endless", endless);
    HttpTestServer::Response huge;
    huge.contentType = "text/plain";
    huge.body = "1.2";
    huge.streamBytes = qint64(64) * 1024 * 1024;
    server.setResponse("/huge", huge);

    QElapsedTimer clock;
    clock.start();
    for (const char* path : {"/endless", "/huge"}) {
        auto result = Fetch(server.url(QString::fromLatin1(path)), 1000, 60000);
        ASSERT_TRUE(result) << path;
        EXPECT_TRUE(result->ok()) << path << ' ' << result->error.toStdString();
        EXPECT_TRUE(result->truncated) << path;
        EXPECT_EQ(result->body.size(), 1000) << path;
    }
    EXPECT_LT(clock.elapsed(), 20000);

    // No data at all: the time limit ends the fetch as failed.
    HttpTestServer::Response silent;
    silent.neverFinish = true;
    silent.announcedLength = 100;
    server.setResponse("/silent", silent);
    auto stalled = Fetch(server.url(QStringLiteral("/silent")), 1000, 300);
    ASSERT_TRUE(stalled);
    EXPECT_FALSE(stalled->ok());
}

TEST(NetFetch, FollowsRedirectsOnlyWithinTheServer)
{
    HttpTestServer server, other;
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(other.start());
    server.setPage("/ver.txt", "1.1");
    other.setPage("/ver.txt", "6.6");
    auto redirect = [](const QUrl& to) {
        HttpTestServer::Response r;
        r.status = 302;
        r.headers = {{"Location", to.toString().toUtf8()}};
        return r;
    };
    server.setResponse("/here", redirect(server.url(QStringLiteral("/ver.txt"))));
    server.setResponse("/away", redirect(other.url(QStringLiteral("/ver.txt"))));

    auto here = Fetch(server.url(QStringLiteral("/here")));
    ASSERT_TRUE(here);
    EXPECT_TRUE(here->ok());
    EXPECT_EQ(here->body, QByteArray("1.1"));

    auto away = Fetch(server.url(QStringLiteral("/away")));
    ASSERT_TRUE(away);
    EXPECT_FALSE(away->ok());
    EXPECT_TRUE(away->body.isEmpty());
    EXPECT_FALSE(other.wasRequested("/ver.txt"));

    struct Case {
        const char* from;
        const char* to;
        bool follow;
    };
    const Case cases[] = {
        {"http://a.cn/x", "http://a.cn/y", true},
        {"http://a.cn/x", "http://A.CN/y", true},
        {"http://a.cn/x", "https://a.cn/y", true},
        {"http://a.cn:8080/x", "http://a.cn:8080/y", true},
        {"http://a.cn/x", "http://a.cn:8080/y", false},
        {"http://a.cn/x", "http://b.cn/x", false},
        {"http://a.cn/x", "http://a.cn.b.cn/x", false},
        {"http://a.cn/x", "ftp://a.cn/x", false},
        {"http://a.cn/x", "file:///etc/passwd", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(net::IsSameHostRedirect(QUrl(QString::fromLatin1(c.from)), QUrl(QString::fromLatin1(c.to))),
                  c.follow)
            << c.from << " -> " << c.to;
}

} // namespace
