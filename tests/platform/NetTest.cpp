// Short HTTP fetches against a local server.
#include "platform/net.h"

#include "tests/support/HttpTestServer.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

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
    std::optional<net::FetchResult> refused;
    net::FetchText(QUrl(QStringLiteral("http://127.0.0.1:1/ver.txt")), 1000, nullptr,
                   [&](const net::FetchResult& r) { refused = r; });
    ASSERT_TRUE(WaitFor([&] { return refused.has_value(); }));
    EXPECT_FALSE(refused->ok());
    EXPECT_FALSE(refused->error.isEmpty());
}

} // namespace
