// The HTTP answer reader, and short HTTP fetches against a local server,
// straight or through a proxy named for them.
#include "platform/net.h"

#include "tests/support/HttpTestServer.h"
#include "tests/support/LanAddress.h"
#include "tests/support/TestProxy.h"
#include "tests/support/Wait.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Runs net::FetchText to its end and hands back the one result, so a test can check it in plain
// sequence. An empty optional means the callback did not come within the 20 s wait; the failure is
// recorded here, and callers still need ASSERT_TRUE before they dereference. The default time
// limit of 30 s is longer than that wait, so a test about stalling has to pass a short limit of
// its own.
std::optional<net::FetchResult> Fetch(const QUrl& url, qsizetype limit = 1000, int timeoutMs = 30000,
                                      const QNetworkProxy& proxy = QNetworkProxy(QNetworkProxy::NoProxy))
{
    // Filled by the callback and watched by the wait below, which works whether FetchText answers
    // during the call or later from the event loop.
    std::optional<net::FetchResult> result;
    net::FetchText(url, limit, nullptr, [&](const net::FetchResult& r) { result = r; }, timeoutMs, proxy);
    if (!WaitFor([&] { return result.has_value(); }, 20000))
        ADD_FAILURE() << "no answer for " << url.toString().toStdString();
    return result;
}

// Feeds the reader bytes without any network. It has to find the end of an answer from the framing
// alone: a length, chunks, an answer that has no body, or the close of the connection.
TEST(HttpAnswer, EndsWhereItSaysAndNowhereElse)
{
    using net::HttpAnswerReader;
    using State = HttpAnswerReader::State;
    // The head ends with its empty line, so whatever a case appends is read as chunk data straight
    // away.
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // body is what the reader has handed out by the end, also for a failed answer: a length of 9
    // with four bytes before the close fails, yet still gives "0123". Throwing such a part away is
    // left to the fetch, which the next test checks.
    struct Case {
        const char* name;
        QByteArray bytes;
        bool closed; // the connection ends after the bytes
        State state;
        QByteArray body;
        const char* error;
    };
    // Chunk sizes are hexadecimal: "a" announces ten bytes, so five and a close are a cut, and
    // 10000000000000000 is 2 to the 64th, one more than 64 bits can hold. In "chunks", size 4
    // gives 0123, size 2 with an extension after it gives 45, size 0 and an empty line end the
    // answer, and "more" is left alone. With size 3 before 0123 the reader hands out 012 and then
    // meets a 3 where the line end belongs. A repeated length passes if the values agree, as in 4,
    // 4, and fails as 4, 5.
    const Case cases[] = {
        {"a length", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n0123 more", false, State::Done, "0123", ""},
        {"a length cut short", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n0123", true, State::Failed, "0123",
         "Connection closed"},
        {"one length twice", "HTTP/1.1 200 OK\r\nContent-Length: 4, 4\r\n\r\n0123", false, State::Done, "0123", ""},
        {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\ncontent-length: 5\r\n\r\n0123", false,
         State::Failed, "", "A bad Content-Length: 4, 5"},
        {"until the close", "HTTP/1.0 200 OK\r\n\r\n0123", true, State::Done, "0123", ""},
        {"chunks", chunked + "4\r\n0123\r\n2 ;x=y\r\n45\r\n0\r\n\r\nmore", false, State::Done, "012345", ""},
        {"bare line ends and a trailer", "HTTP/1.1 200 OK\nTransfer-Encoding: Chunked\n\n4\n0123\n0\nX-Sum: 1\n\n",
         false, State::Done, "0123", ""},
        {"no last chunk", chunked + "4\r\n0123\r\n", true, State::Failed, "0123",
         "Connection closed before the last chunk"},
        {"cut inside a chunk", chunked + "a\r\n01234", true, State::Failed, "01234",
         "Connection closed before the last chunk"},
        {"the last chunk without the empty line", chunked + "4\r\n0123\r\n0\r\nX-Sum: 1\r\n", true, State::Failed,
         "0123", "Connection closed inside the trailer"},
        {"a bad size line", chunked + "4\r\n0123\r\nzz\r\n0\r\n\r\n", false, State::Failed, "0123",
         "A bad chunk size line"},
        {"a size beyond any file", chunked + "10000000000000000\r\n", false, State::Failed, "",
         "A bad chunk size line"},
        {"a chunk longer than its size", chunked + "3\r\n0123\r\n0\r\n\r\n", false, State::Failed, "012",
         "A chunk does not end where its size says"},
        {"a bad trailer line", chunked + "0\r\nno colon\r\n\r\n", false, State::Failed, "", "A bad trailer line"},
        {"an interim answer first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
         false, State::Done, "ok", ""},
        {"no body", "HTTP/1.1 304 Not Modified\r\nContent-Length: 9\r\n\r\n", false, State::Done, "", ""},
        {"not HTTP", "<html>\n", false, State::Failed, "", "Not an HTTP answer"},
        {"a folded field", "HTTP/1.1 200 OK\r\nX-A: a\r\n b\r\n\r\n", false, State::Failed, "", "A bad header line"},
        {"a coding it does not read", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", false,
         State::Failed, "", "An unknown transfer coding: gzip, chunked"},
        {"a head without end", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n", true, State::Failed, "",
         "Connection closed inside the answer's header"},
        {"nothing", "", true, State::Failed, "", "Connection closed without an answer"},
        {"a head too long", "HTTP/1.1 200 OK\r\nX: " + QByteArray(HttpAnswerReader::kMaxHead, 'x'), false,
         State::Failed, "", "The answer's header is too long"},
    };
    for (const Case& c : cases) {
        // Names the case in each failure message, since the checks below are the same lines for
        // the whole table.
        SCOPED_TRACE(c.name);
        // The same outcome whether the bytes come at once or one by one.
        for (const qsizetype step : {c.bytes.size() + 1, qsizetype(1)}) {
            // A new reader and body for each pass, because the reader keeps its place in the
            // answer between calls to Feed.
            HttpAnswerReader reader;
            QByteArray body;
            // A step of size + 1 covers all the bytes in one call, with std::min trimming the
            // slice to what is there. A step of 1 splits every line end and size line, and goes on
            // feeding after the answer is done or has failed, so the outcome must not change any
            // more. For the case without bytes the loop does not run and Closed() alone decides.
            for (qsizetype at = 0; at < c.bytes.size(); at += step)
                reader.Feed(QByteArrayView(c.bytes).sliced(at, std::min(step, c.bytes.size() - at)), body);
            // Cases that are not closed have to reach their state from the bytes alone; "until the
            // close" is Done only through this call.
            if (c.closed)
                reader.Closed();
            EXPECT_EQ(reader.state(), c.state) << step;
            EXPECT_EQ(body, c.body) << step;
            EXPECT_EQ(reader.Error(), QString::fromLatin1(c.error)) << step;
        }
    }

    // What the head says.
    HttpAnswerReader reader;
    // Stays empty here: only the head is fed, with none of the three announced bytes, so the
    // reader is left in the middle of the answer.
    QByteArray body;
    reader.Feed("HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 3\r\n\r\n", body);
    EXPECT_TRUE(reader.HeadDone());
    // Body and not Done, because three bytes are still due.
    EXPECT_EQ(reader.state(), HttpAnswerReader::State::Body);
    EXPECT_EQ(reader.Status(), 404);
    EXPECT_EQ(reader.Reason(), QByteArray("Not Found"));
    // Asked for in other letter case than it was sent, as HTTP field names do not depend on case.
    EXPECT_EQ(reader.Header("CONTENT-TYPE"), QByteArray("text/html"));
    EXPECT_EQ(reader.Length(), 3);
    EXPECT_FALSE(reader.Chunked());
}

// The same 25 bytes are sent under different framings and endings. Any early end must turn the
// whole fetch into a failure with no body, since a shortened list could otherwise pass for a
// complete one.
TEST(NetFetch, AnAnswerCountsOnlyWhenItArrivedWhole)
{
    HttpTestServer server;
    ASSERT_TRUE(server.start());
    using End = HttpTestServer::Response::End;
    // Builds an answer the server frames itself. An announced length of 100 promises more than the
    // 25 bytes of the list; -2 is used for the answers that end by chunks or by the close.
    auto answer = [](const QByteArray& body, qint64 announced = -1, int chunkSize = 0, End end = End::Complete) {
        HttpTestServer::Response r;
        r.contentType = "text/plain";
        r.body = body;
        r.announcedLength = announced;
        r.chunkSize = chunkSize;
        r.end = end;
        return r;
    };
    // Sends bytes as written, so the framing is spelled out by hand. In /reset-chunks the size 19
    // is hexadecimal for the 25 bytes of the list: the chunk is complete and only the last chunk
    // is absent.
    auto raw = [](const QByteArray& bytes, End end) {
        HttpTestServer::Response r;
        r.raw = bytes;
        r.end = end;
        return r;
    };
    // Sends 3 of 100 announced bytes and then keeps the connection open, so neither the framing
    // nor a close can end the fetch and the time limit has to.
    HttpTestServer::Response stalled = answer("1.2", 100);
    stalled.neverFinish = true;
    const QByteArray list = "http://a.cn/x.exe#/x.exe#";
    struct Case {
        const char* path;
        HttpTestServer::Response answer;
        const char* error; // the start of the reason; empty: the whole body arrives
    };
    const Case cases[] = {
        // What arrived before the cut is a whole list by itself.
        {"/cut-chunks", answer(list, -2, 5, End::BreakOff), "Connection closed before the last chunk"},
        {"/reset-chunks",
         raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n19\r\n" + list + "\r\n", End::Reset),
         "Connection closed before the last chunk"},
        {"/reset", answer(list, 100, 0, End::Reset), "Connection closed after 25 of 100 bytes"},
        {"/short", answer(list, 100), "Connection closed after 25 of 100 bytes"},
        {"/stalled", stalled, "No data for 0.3 s"},
        {"/whole-chunks", answer(list, -2, 5), ""},
        {"/until-close", answer(list, -2), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        server.setResponse(c.path, c.answer);
        // The limit of 300 ms is the "0.3 s" in the reason expected for /stalled; the other cases
        // should end long before it.
        auto result = Fetch(server.url(QString::fromLatin1(c.path)), 1000, 300);
        ASSERT_TRUE(result);
        if (*c.error) {
            // Only the start is compared, so the reason may go on with further detail.
            EXPECT_TRUE(result->error.startsWith(QString::fromLatin1(c.error))) << result->error.toStdString();
            EXPECT_FALSE(result->ok());
            // The bytes that did arrive must not reach the caller, although the reader had handed
            // them out.
            EXPECT_TRUE(result->body.isEmpty());
        } else {
            EXPECT_TRUE(result->ok()) << result->error.toStdString();
            EXPECT_EQ(result->body, list);
        }
    }

    // Over the limit: only the first bytes, marked as cut, whatever the
    // framing; exactly the limit is whole.
    server.setResponse("/over-chunks", answer(QByteArray(1001, 'c'), -2, 300));
    // One byte more than the limit of 1000, the smallest answer that has to be marked as cut.
    server.setResponse("/over-length", answer(QByteArray(1001, 'l')));
    // Chunks of 300, 300, 300 and 100 end exactly at the limit. Reaching 1000 bytes must therefore
    // not count as truncated yet; only a further byte does.
    server.setResponse("/at-limit", answer(QByteArray(1000, 'a'), -2, 300));
    for (const char* path : {"/over-chunks", "/over-length"}) {
        auto over = Fetch(server.url(QString::fromLatin1(path)));
        ASSERT_TRUE(over) << path;
        EXPECT_TRUE(over->truncated) << path;
        EXPECT_EQ(over->body.size(), 1000) << path;
    }
    auto atLimit = Fetch(server.url(QStringLiteral("/at-limit")));
    ASSERT_TRUE(atLimit);
    EXPECT_TRUE(atLimit->ok());
    EXPECT_FALSE(atLimit->truncated);
    EXPECT_EQ(atLimit->body.size(), 1000);
}

// While the callback sits in its inner loop, events of the same connection can still be delivered,
// such as its close. The fetch has to bear that both after a whole answer and after a failed one.
TEST(NetFetch, TheCallerMayWaitInAWindowOfItsOwn)
{
    // The update program asks in a message box once the version is read:
    // an event loop of its own inside the callback.
    HttpTestServer server;
    ASSERT_TRUE(server.start());
    HttpTestServer::Response cut;
    cut.contentType = "text/plain";
    cut.body = "1.2";
    // Splits "1.2" into the chunks "1." and "2", and the connection breaks off without a last
    // chunk.
    cut.chunkSize = 2;
    cut.end = HttpTestServer::Response::End::BreakOff;
    server.setResponse("/cut.txt", cut);
    server.setPage("/ver.txt", "1.2");
    for (const auto& [path, whole] : {std::pair{"/ver.txt", true}, std::pair{"/cut.txt", false}}) {
        SCOPED_TRACE(path);
        std::optional<net::FetchResult> result;
        // Calls FetchText directly, because the callback of the Fetch helper returns at once and
        // would never run a loop inside.
        net::FetchText(server.url(QString::fromLatin1(path)), 1000, nullptr, [&](const net::FetchResult& r) {
            QEventLoop box;
            // Ends the inner loop after 200 ms, in place of a user closing the box.
            QTimer::singleShot(200, &box, &QEventLoop::quit);
            box.exec();
            // Set after the inner loop, so the wait below cannot end while the box is open. It
            // also reads r late: the result must stay valid for as long as the callback runs.
            result = r;
        });
        ASSERT_TRUE(WaitFor([&] { return result.has_value(); }, 20000));
        EXPECT_EQ(result->ok(), whole) << result->error.toStdString();
    }
}

// The order matters: the fetch that must be refused comes before the certificate is trusted, and
// the same address is fetched again afterwards.
TEST(NetFetch, HttpsFromATrustedServerOnly)
{
    HttpTestServer server;
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(server.startTls()) << server.tlsError().toStdString();
    HttpTestServer::Response cut;
    cut.contentType = "text/plain";
    cut.body = "1.2";
    cut.chunkSize = 2;
    cut.end = HttpTestServer::Response::End::BreakOff;
    server.setPage("/ver.txt", "1.2");
    server.setResponse("/cut.txt", cut);

    auto untrusted = Fetch(server.tlsUrl(QStringLiteral("/ver.txt")));
    ASSERT_TRUE(untrusted);
    EXPECT_FALSE(untrusted->ok());
    // Checks the reason too, so that a fetch failing for some other cause, such as a refused
    // connection, does not pass as a refused certificate.
    EXPECT_TRUE(untrusted->error.contains(QStringLiteral("self-signed"))) << untrusted->error.toStdString();

    // Held in a named variable so that it lives to the end of the test and covers all the fetches
    // below.
    const TrustedTestServer trust(server);

    // Also where a plain address moves to https on the same host.
    HttpTestServer::Response toTls;
    toTls.status = 302;
    // A full address, since the scheme changes from http to https.
    toTls.headers = {{"Location", server.tlsUrl(QStringLiteral("/ver.txt")).toString().toUtf8()}};
    server.setResponse("/moved", toTls);
    for (const QUrl& url : {server.tlsUrl(QStringLiteral("/ver.txt")), server.url(QStringLiteral("/moved"))}) {
        auto trusted = Fetch(url);
        ASSERT_TRUE(trusted);
        EXPECT_TRUE(trusted->ok()) << url.toString().toStdString() << ' ' << trusted->error.toStdString();
        EXPECT_EQ(trusted->body, QByteArray("1.2"));
    }
    // With the certificate trusted, this can fail only for the missing last chunk; an end of the
    // encrypted stream must not be taken for the end of the answer.
    auto cutTls = Fetch(server.tlsUrl(QStringLiteral("/cut.txt")));
    ASSERT_TRUE(cutTls);
    EXPECT_FALSE(cutTls->ok());
    EXPECT_TRUE(cutTls->error.startsWith(QStringLiteral("Connection closed before the last chunk")))
        << cutTls->error.toStdString();
}

// Two fetches run at the same time, each with its own callback, so their results must not get
// mixed up.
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
    // Waits for both, as either may finish first.
    ASSERT_TRUE(WaitFor([&] { return longResult && missingResult; }));
    // Being cut at the limit is still a success; a caller who needs the whole text has to look at
    // truncated as well.
    EXPECT_TRUE(longResult->ok());
    EXPECT_TRUE(longResult->truncated);
    EXPECT_EQ(longResult->body.size(), 1000);
    // The 404 arrives whole, body included, and is still not ok. The status is kept so that the
    // caller can tell it from a broken connection.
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
    // 1500 bytes are enough to pass the limit of 1000, so the fetch can finish although the answer
    // does not.
    endless.contentType = "text/plain";
    endless.body = QByteArray(1500, 'b');
    endless.neverFinish = true;
    server.setResponse("/endless", endless);
    HttpTestServer::Response huge;
    huge.contentType = "text/plain";
    huge.body = "1.2";
    // The body is only three bytes; the streamed part is what takes this answer over the limit.
    // The product is computed in 64 bits.
    huge.streamBytes = qint64(64) * 1024 * 1024;
    server.setResponse("/huge", huge);

    QElapsedTimer clock;
    clock.start();
    for (const char* path : {"/endless", "/huge"}) {
        // The limit of 60 s is longer than the helper's wait, so a result can come only from
        // passing the size limit, not from running out of time.
        auto result = Fetch(server.url(QString::fromLatin1(path)), 1000, 60000);
        ASSERT_TRUE(result) << path;
        EXPECT_TRUE(result->ok()) << path << ' ' << result->error.toStdString();
        EXPECT_TRUE(result->truncated) << path;
        EXPECT_EQ(result->body.size(), 1000) << path;
    }
    // A bound for both fetches together, tighter than the 20 s the helper allows for each.
    EXPECT_LT(clock.elapsed(), 20000);

    // No data at all: the time limit ends the fetch as failed.
    HttpTestServer::Response silent;
    // Never finishes, like /endless, but has no body, so the size limit is not reached and the
    // outcome is a failure instead of a cut success.
    silent.neverFinish = true;
    silent.announcedLength = 100;
    server.setResponse("/silent", silent);
    auto stalled = Fetch(server.url(QStringLiteral("/silent")), 1000, 300);
    ASSERT_TRUE(stalled);
    EXPECT_FALSE(stalled->ok());
}

TEST(NetFetch, FollowsRedirectsOnlyWithinTheServer)
{
    // The second server gives "6.6" where the first gives "1.1", so a redirect followed by mistake
    // would show in the body.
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
    // Looks at the other server's own record: the redirect must be refused before a request goes
    // out, not merely have its answer dropped.
    EXPECT_FALSE(other.wasRequested("/ver.txt"));

    struct Case {
        const char* from;
        const char* to;
        bool follow;
    };
    // Host names compare without regard to letter case, and a move from http to https is allowed.
    // Another port counts as another server. a.cn.b.cn begins with a.cn but belongs to b.cn, so
    // comparing only the start of the name would let it through. Schemes other than http and https
    // are refused even where the host is the same.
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
    // Asks the rule directly, without a fetch, so these hosts are never contacted.
    for (const Case& c : cases)
        EXPECT_EQ(net::IsSameHostRedirect(QUrl(QString::fromLatin1(c.from)), QUrl(QString::fromLatin1(c.to))),
                  c.follow)
            << c.from << " -> " << c.to;
}

// The server and the proxy on this machine's network address (Qt would take
// no proxy for a loopback address anyway), and an application proxy that
// goes nowhere: a fetch goes straight without a proxy of its own, and
// through the one it is given (a plain address in absolute form, https
// through a tunnel, a redirect the same way); a proxy that cannot be reached
// fails the fetch.
TEST(NetFetch, ThroughTheProxyGivenAndNoOther)
{
    const QHostAddress lan = LanAddress();
    ASSERT_FALSE(lan.isNull()) << kNoLanAddress;
    HttpTestServer server;
    TestProxy proxy;
    ASSERT_TRUE(server.start(lan));
    ASSERT_TRUE(server.startTls()) << server.tlsError().toStdString();
    ASSERT_TRUE(proxy.start(lan));
    server.setPage("/ver.txt", "1.2");
    HttpTestServer::Response moved;
    moved.status = 302;
    // A relative address, to be resolved against the one requested. The query marks the second
    // request, so it can be told apart in the proxy's list.
    moved.headers = {{"Location", "/ver.txt?after"}};
    server.setResponse("/moved", moved);
    // Listens on port 0 to have the system pick a free port, then closes it again, which leaves a
    // port where connections should be refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    // Read before close(), since a server that is not listening reports port 0.
    const quint16 dead = closed.serverPort();
    closed.close();
    // The application proxy is shared by the whole process. The destructor puts the setting back
    // even when an ASSERT leaves the test early, so later tests do not inherit a proxy that goes
    // nowhere.
    struct Trap {
        explicit Trap(quint16 port)
        {
            QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port));
        }
        ~Trap() { QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::DefaultProxy)); }
    } trap(dead);
    const TrustedTestServer trust(server);
    const QNetworkProxy via(QNetworkProxy::HttpProxy, lan.toString(), proxy.port());
    // Host and port as they should appear both in the proxy's request lines and in the Host field.
    const QByteArray at = server.url().authority().toLatin1();

    auto straight = Fetch(server.url(QStringLiteral("/ver.txt")));
    ASSERT_TRUE(straight);
    EXPECT_TRUE(straight->ok()) << straight->error.toStdString();
    // The success above shows that the application proxy was not used, and the empty list that the
    // test proxy was not either.
    EXPECT_TRUE(proxy.requestLines().isEmpty());

    // Three fetches make four request lines at the proxy, because /moved is followed by a second
    // request. The queries keep the lines distinct.
    for (const QUrl& url : {server.url(QStringLiteral("/ver.txt?p")), server.url(QStringLiteral("/moved")),
                            server.tlsUrl(QStringLiteral("/ver.txt?t"))}) {
        SCOPED_TRACE(url.toString().toStdString());
        auto r = Fetch(url, 1000, 30000, via);
        ASSERT_TRUE(r);
        EXPECT_TRUE(r->ok()) << r->error.toStdString();
        EXPECT_EQ(r->body, QByteArray("1.2"));
    }
    // Compares the whole list in order, so an extra request or one that went past the proxy fails
    // the test. For https the proxy sees just the CONNECT with host and port; the path stays
    // inside the tunnel.
    EXPECT_EQ(proxy.requestLines(),
              (QList<QByteArray>{"GET http://" + at + "/ver.txt?p HTTP/1.1", "GET http://" + at + "/moved HTTP/1.1",
                                 "GET http://" + at + "/ver.txt?after HTTP/1.1",
                                 "CONNECT " + server.tlsUrl().authority().toLatin1() + " HTTP/1.1"}));
    // The server got the requests in origin form, with its own Host.
    const auto got = server.requestsFor("/ver.txt");
    // Four requests, as the query does not count in the lookup: the straight one, then ?p, ?after
    // and ?t through the proxy. Index 1 is therefore the first that came through the proxy. This
    // is an ASSERT because the lines below index into the list.
    ASSERT_EQ(got.size(), 4);
    EXPECT_EQ(got[1].path, QByteArray("/ver.txt?p"));
    EXPECT_EQ(got[1].headers.value("host"), at);

    // The server itself is still up and was reached straight before, so a silent fallback to a
    // direct connection would succeed and be caught here.
    for (const QUrl& url : {server.url(QStringLiteral("/ver.txt")), server.tlsUrl(QStringLiteral("/ver.txt"))}) {
        auto r = Fetch(url, 1000, 30000, QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), dead));
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->ok());
        EXPECT_FALSE(r->error.isEmpty()) << url.toString().toStdString();
    }
}

} // namespace
