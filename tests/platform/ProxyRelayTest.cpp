// The program's proxy relay: which requests go past the proxy (a table of
// exceptions), how a request head is read and forwarded (a table of heads),
// and the relay itself between a local server and a local proxy: the listed
// host direct, the other through the proxy, tunnels both ways, the engine's
// error when the proxy cannot be reached, and what it refuses.
#include "platform/proxybypass.h"
#include "platform/proxyhead.h"
#include "platform/proxyrelay.h"
#include "support/HttpTestServer.h"
#include "support/LanAddress.h"
#include "support/TestProxy.h"
#include "support/Wait.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace proxyrelay;

namespace {

TEST(ProxyBypass, WhichRequestsGoDirect)
{
    struct Case {
        const char* bypass;
        const char* host;
        quint16 port;
        bool direct;
    } const cases[] = {
        // <local>: plain names, localhost, loopback addresses.
        {"<local>", "intranet", 80, true},
        {"<local>", "localhost", 443, true},
        {"<local>", "a.localhost", 80, true},
        {"<local>", "127.0.0.1", 80, true},
        {"<local>", "127.9.8.7", 80, true},
        {"<local>", "::1", 80, true},
        {"<local>", "[::1]", 80, true},
        {"<local>", "www.example.com", 80, false},
        {"<local>", "10.0.0.1", 80, false},
        {"<LOCAL>", "intranet", 80, true},
        {"", "intranet", 80, false},                   // no exceptions at all
        // Host names with "*", the whole name, without regard to case.
        {"<local> *.corp", "wiki.corp", 80, true},
        {"<local> *.corp", "a.b.corp", 80, true},
        {"<local> *.corp", "corp", 80, true},          // a plain name: <local>
        {"*.corp", "corp", 80, false},
        {"*.corp", "wiki.corp.example", 80, false},    // the end of the name counts
        {"*.corp", "WIKI.Corp", 80, true},
        {"*.corp", "wiki.corp.", 80, true},            // a final dot
        {"intra*", "intranet.example", 80, true},
        {"www.*.com", "www.a.b.com", 80, true},
        {"www.*.com", "www.com", 80, false},
        {"*a*a*", "banana.x", 80, true},
        {"*a*a", "ab", 80, false},
        {"exact.example", "exact.example", 80, true},
        {"exact.example", "notexact.example", 80, false},
        {"exact.example", "exact.example.net", 80, false},
        // Addresses with "*" match addresses as written.
        {"10.0.*", "10.0.3.4", 80, true},
        {"10.0.*", "10.1.3.4", 80, false},
        {"192.168.1.*", "192.168.1.20", 8080, true},
        {"[fe80::*]", "fe80::1", 80, true},
        {"fe80::*", "fe80::1", 80, true},
        // A port: only requests to that port.
        {"*.corp:8080", "wiki.corp", 8080, true},
        {"*.corp:8080", "wiki.corp", 80, false},
        {"[::2]:443", "::2", 443, true},
        {"[::2]:443", "::2", 80, false},
        // ";" and blanks, several at once, as the entry's text may have them.
        {"<local> a.example;b.example", "b.example", 80, true},
        {" <local>   a.example  b.example ", "a.example", 80, true},
        {"<local> a.example b.example", "c.example", 80, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(proxybypass::GoesDirect(proxybypass::ParseBypass(QString::fromUtf8(c.bypass)),
                                          QString::fromUtf8(c.host), c.port),
                  c.direct)
            << c.bypass << " / " << c.host << ":" << c.port;
}

TEST(ProxyHead, HeadsReadAndForwarded)
{
    using proxyhead::HeadStatus;
    struct Case {
        QByteArray bytes;
        HeadStatus status;
        const char* host;
        int port;
        QByteArray toServer; // for a plain request
        QByteArray toProxy;
    } const cases[] = {
        {"GET http://Www.Example.com/a?b=1 HTTP/1.1\r\nHost: www.example.com\r\nProxy-Connection: keep-alive\r\n"
         "Proxy-Authorization: Basic eA==\r\nAccept: */*\r\n\r\nBODY",
         HeadStatus::Ok, "www.example.com", 80,
         "GET /a?b=1 HTTP/1.1\r\nHost: www.example.com\r\nAccept: */*\r\nConnection: close\r\n\r\n",
         "GET http://Www.Example.com/a?b=1 HTTP/1.1\r\nHost: www.example.com\r\nProxy-Authorization: Basic eA==\r\n"
         "Accept: */*\r\nConnection: close\r\n\r\n"},
        // The Host field follows the target; no path is "/".
        {"POST http://a.example:8080 HTTP/1.0\r\nHost: evil.example\r\nConnection: keep-alive\r\nKeep-Alive: 5\r\n"
         "Content-Length: 3\r\n\r\nabc",
         HeadStatus::Ok, "a.example", 8080,
         "POST / HTTP/1.0\r\nHost: a.example:8080\r\nContent-Length: 3\r\nConnection: close\r\n\r\n",
         "POST http://a.example:8080 HTTP/1.0\r\nHost: a.example:8080\r\nContent-Length: 3\r\nConnection: close\r\n\r\n"},
        {"GET http://[::1]:81?q HTTP/1.1\r\n\r\n", HeadStatus::Ok, "::1", 81,
         "GET /?q HTTP/1.1\r\nHost: [::1]:81\r\nConnection: close\r\n\r\n",
         "GET http://[::1]:81?q HTTP/1.1\r\nHost: [::1]:81\r\nConnection: close\r\n\r\n"},
        {"CONNECT secure.example:443 HTTP/1.1\r\nHost: secure.example:443\r\nProxy-Connection: keep-alive\r\n\r\n",
         HeadStatus::Ok, "secure.example", 443, "",
         "CONNECT secure.example:443 HTTP/1.1\r\nHost: secure.example:443\r\n\r\n"},
        // Not yet whole.
        {"GET http://a.example/ HTTP/1.1\r\nHost: a", HeadStatus::Incomplete, nullptr, 0, "", ""},
        {"", HeadStatus::Incomplete, nullptr, 0, "", ""},
        // Refused.
        {"GET / HTTP/1.1\r\n\r\n", HeadStatus::Refused, nullptr, 0, "", ""},                 // origin form
        {"GET https://a.example/ HTTP/1.1\r\n\r\n", HeadStatus::Refused, nullptr, 0, "", ""},
        {"GET ftp://a.example/ HTTP/1.1\r\n\r\n", HeadStatus::Refused, nullptr, 0, "", ""},
        {"GET http://u:p@a.example/ HTTP/1.1\r\n\r\n", HeadStatus::Refused, nullptr, 0, "", ""},
        {"GET http://a.example:0/ HTTP/1.1\r\n\r\n", HeadStatus::Refused, nullptr, 0, "", ""},
        {"GET http://a.example:65536/ HTTP/1.1\r\n\r\n", HeadStatus::Refused, nullptr, 0, "", ""},
        {"GET http://a b/ HTTP/1.1\r\n\r\n", HeadStatus::Refused, nullptr, 0, "", ""},
        {"GET http://a%2eb/ HTTP/1.1\r\n\r\n", HeadStatus::Refused, nullptr, 0, "", ""},
        {"CONNECT a.example HTTP/1.1\r\n\r\n", HeadStatus::Refused, nullptr, 0, "", ""},     // no port
        {"CONNECT a.example:443/x HTTP/1.1\r\n\r\n", HeadStatus::Refused, nullptr, 0, "", ""},
        {"GET http://a.example/ HTTP/2\r\n\r\n", HeadStatus::Refused, nullptr, 0, "", ""},
        {"GET http://a.example/ HTTP/1.1\r\nX-A: 1\nX-B: 2\r\n\r\n", HeadStatus::Refused, nullptr, 0, "", ""},
        {"GET http://a.example/ HTTP/1.1\r\nX-A: 1\rX-B: 2\r\n\r\n", HeadStatus::Refused, nullptr, 0, "", ""},
        {"GET http://a.example/ HTTP/1.1\r\n folded\r\n\r\n", HeadStatus::Refused, nullptr, 0, "", ""},
        {"GET http://a.example/ HTTP/1.1\r\nNoColon\r\n\r\n", HeadStatus::Refused, nullptr, 0, "", ""},
        {QByteArray("GET http://a.example/ HTTP/1.1\r\nX: a\0b\r\n\r\n", 42), HeadStatus::Refused, nullptr, 0, "", ""},
        {"GET http://a.example/ HTTP/1.1\r\nX: " + QByteArray(proxyhead::kMaxHead, 'a'), HeadStatus::Refused, nullptr,
         0, "", ""},
    };
    for (const Case& c : cases) {
        proxyhead::RequestHead head;
        EXPECT_EQ(proxyhead::ReadRequestHead(c.bytes, head), c.status) << c.bytes.left(80).toStdString();
        if (c.status != HeadStatus::Ok)
            continue;
        EXPECT_EQ(head.host, QString::fromLatin1(c.host)) << c.bytes.left(80).toStdString();
        EXPECT_EQ(head.port, c.port) << c.bytes.left(80).toStdString();
        EXPECT_EQ(head.toServer, c.toServer) << c.bytes.left(80).toStdString();
        EXPECT_EQ(head.toProxy, c.toProxy) << c.bytes.left(80).toStdString();
        EXPECT_EQ(c.bytes.mid(head.length), c.bytes.mid(c.bytes.indexOf("\r\n\r\n") + 4));
    }
}

// Which next hops are the relay itself, for a listener on one address.
TEST(ProxyRelay, WhichTargetsAreTheListenerItself)
{
    const QHostAddress v4(QHostAddress::LocalHost), v6(QHostAddress::LocalHostIPv6), lan(QStringLiteral("192.168.1.5"));
    struct Case {
        const char* host;
        quint16 port;
        QHostAddress listen;
        bool itself;
    } const cases[] = {
        {"127.0.0.1", 8123, v4, true},
        {"127.0.0.1", 8124, v4, false},          // another port
        {"localhost", 8123, v4, true},
        {"LocalHost.", 8123, v4, true},
        {"a.localhost", 8123, v4, true},
        {"localhost.example", 8123, v4, false},
        {"127.0.0.2", 8123, v4, false},          // another loopback socket
        {"127.1", 8123, v4, true},               // older forms the system reads as 127.0.0.1
        {"2130706433", 8123, v4, true},
        {"0x7f.0.0.1", 8123, v4, true},
        {"0177.0.0.1", 8123, v4, true},
        {"0.0.0.0", 8123, v4, true},             // connects to the loopback
        {"::ffff:127.0.0.1", 8123, v4, true},
        {"[::ffff:127.0.0.1]", 8123, v4, true},
        {"::ffff:0.0.0.0", 8123, v4, true},
        {"::1", 8123, v4, false},                // not listened on
        {"[::]", 8123, v4, false},
        {"192.168.1.5", 8123, v4, false},        // the machine's own network address
        {"www.example", 8123, v4, false},
        {"cafe", 8123, v4, false},
        {"[::1]", 8123, v6, true},
        {"::", 8123, v6, true},
        {"localhost", 8123, v6, true},
        {"127.0.0.1", 8123, v6, false},
        {"192.168.1.5", 8123, lan, true},
        {"localhost", 8123, lan, false},
        {"0.0.0.0", 8123, lan, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReachesListener(QString::fromLatin1(c.host), c.port, c.listen, 8123), c.itself)
            << c.host << ":" << c.port << " to " << c.listen.toString().toStdString();
}

// A client of the relay: sends `bytes`, then gives everything that came
// back until the relay ended the connection.
struct Exchange {
    QByteArray answer;
    bool ended = false;
};
Exchange relayExchange(quint16 port, const QByteArray& bytes, int timeoutMs = 10000)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    Exchange out;
    if (!WaitFor([&] { return s.state() == QAbstractSocket::ConnectedState; }))
        return out;
    s.write(bytes);
    out.ended = WaitFor(
        [&] {
            out.answer += s.readAll();
            return s.state() == QAbstractSocket::UnconnectedState;
        },
        timeoutMs);
    out.answer += s.readAll();
    return out;
}

QByteArray relayGet(const QString& host, quint16 port, const QByteArray& path)
{
    const QByteArray authority = host.toLatin1() + ':' + QByteArray::number(port);
    return "GET http://" + authority + path + " HTTP/1.1\r\nHost: " + authority
        + "\r\nProxy-Connection: keep-alive\r\n\r\n";
}

class RelayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(proxy.start());
        relay = std::make_unique<ProxyRelay>(limits);
        // Every *.example name leads to this machine, as the engine's
        // host-resolver rules make it in the window's test.
        relay->setResolver([](const QString& host) {
            return host.endsWith(QLatin1String(".example")) ? QStringLiteral("127.0.0.1") : QString();
        });
        relay->setLogHook([this](const QString& label, const QString& text) { log << label + QLatin1Char(' ') + text; });
        ASSERT_TRUE(relay->start());
        relay->setRoute(Route{QStringLiteral("127.0.0.1"), proxy.port(), QStringLiteral("<local> direct.example")});
        server.setPage("/page", "<html>page</html>");
    }
    quint16 sitePort() const { return quint16(server.url().port()); }

    Limits limits;
    HttpTestServer server;
    TestProxy proxy;
    std::unique_ptr<ProxyRelay> relay;
    QStringList log;
};

TEST_F(RelayTest, ListedHostDirectOtherThroughTheProxy)
{
    const Exchange direct = relayExchange(relay->port(), relayGet(QStringLiteral("direct.example"), sitePort(), "/page?d"));
    EXPECT_TRUE(direct.ended);
    EXPECT_TRUE(direct.answer.startsWith("HTTP/1.1 200")) << direct.answer.toStdString();
    EXPECT_TRUE(direct.answer.endsWith("<html>page</html>"));
    const Exchange via = relayExchange(relay->port(), relayGet(QStringLiteral("via.example"), sitePort(), "/page?v"));
    EXPECT_TRUE(via.answer.endsWith("<html>page</html>")) << via.answer.toStdString();
    // The proxy saw only the other host; the server saw both, the direct one
    // in origin form with its own Host.
    EXPECT_FALSE(proxy.saw("direct.example"));
    EXPECT_TRUE(proxy.saw("GET http://via.example:" + QByteArray::number(sitePort()) + "/page?v"));
    const auto requests = server.requestsFor("/page");
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].path, QByteArray("/page?d"));
    EXPECT_EQ(requests[0].headers.value("host"), "direct.example:" + QByteArray::number(sitePort()));
    EXPECT_FALSE(requests[0].headers.contains("proxy-connection"));
    EXPECT_EQ(requests[0].headers.value("connection"), QByteArray("close"));

    // A new route holds for the next request: now the other host is listed.
    relay->setRoute(Route{QStringLiteral("127.0.0.1"), proxy.port(), QStringLiteral("via.example")});
    proxy.clear();
    relayExchange(relay->port(), relayGet(QStringLiteral("direct.example"), sitePort(), "/page?d2"));
    relayExchange(relay->port(), relayGet(QStringLiteral("via.example"), sitePort(), "/page?v2"));
    EXPECT_TRUE(proxy.saw("direct.example"));
    EXPECT_FALSE(proxy.saw("via.example"));
}

TEST_F(RelayTest, TunnelsDirectAndThroughTheProxy)
{
    for (const char* host : {"direct.example", "via.example"}) {
        SCOPED_TRACE(host);
        proxy.clear();
        const QByteArray authority = QByteArray(host) + ':' + QByteArray::number(sitePort());
        // The request inside the tunnel may follow the CONNECT at once.
        const Exchange e = relayExchange(relay->port(), "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority
                                                       + "\r\n\r\nGET /page HTTP/1.1\r\nHost: " + authority
                                                       + "\r\nConnection: close\r\n\r\n");
        EXPECT_TRUE(e.answer.startsWith("HTTP/1.1 200 Connection established\r\n\r\nHTTP/1.1 200"))
            << e.answer.toStdString();
        EXPECT_TRUE(e.answer.endsWith("<html>page</html>"));
        EXPECT_EQ(proxy.saw("CONNECT " + authority), QByteArray(host) == "via.example");
    }
}

// The proxy cannot be reached: the engine gets 502 (its own error page for a
// proxy that failed), the listed host still goes direct, and the log has one
// line for the failures.
TEST_F(RelayTest, UnreachableProxyAnswers502)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 dead = closed.serverPort();
    closed.close();
    relay->setRoute(Route{QStringLiteral("127.0.0.1"), dead, QStringLiteral("<local> direct.example")});
    const QByteArray bad = proxyhead::BadGatewayAnswer();
    EXPECT_EQ(relayExchange(relay->port(), relayGet(QStringLiteral("via.example"), sitePort(), "/page")).answer, bad);
    EXPECT_EQ(relayExchange(relay->port(), "CONNECT via.example:443 HTTP/1.1\r\n\r\n").answer, bad);
    EXPECT_TRUE(relayExchange(relay->port(), relayGet(QStringLiteral("direct.example"), sitePort(), "/page"))
                    .answer.endsWith("<html>page</html>"));
    ASSERT_TRUE(WaitFor([&] { return !log.isEmpty(); }));
    EXPECT_TRUE(log.first().contains(QString::number(dead))) << log.first().toStdString();
    EXPECT_EQ(log.size(), 1);
    // A host directly reached that does not answer: 502 as well.
    EXPECT_EQ(relayExchange(relay->port(), "CONNECT direct.example:" + QByteArray::number(dead) + " HTTP/1.1\r\n\r\n").answer,
              bad);
    // No entry in force: nothing is carried.
    relay->setRoute(std::nullopt);
    EXPECT_EQ(relayExchange(relay->port(), relayGet(QStringLiteral("direct.example"), sitePort(), "/page")).answer, bad);
}

// An entry whose proxy is the relay itself, and requests that would go
// direct to it: each answered 502 at once, no request coming back as a new
// connection, and one log line for each cause however many requests.
TEST_F(RelayTest, RouteBackToItselfAnswers502)
{
    const QByteArray bad = proxyhead::BadGatewayAnswer();
    const QByteArray self = QByteArray::number(relay->port());
    relay->setRoute(Route{QStringLiteral("127.0.0.1"), relay->port(), QStringLiteral("<local> direct.example")});
    for (int i = 0; i < 5; ++i) {
        const Exchange e = relayExchange(relay->port(), relayGet(QStringLiteral("via.example"), sitePort(), "/page"));
        EXPECT_TRUE(e.ended);
        EXPECT_EQ(e.answer, bad) << e.answer.toStdString();
    }
    EXPECT_EQ(relayExchange(relay->port(), "CONNECT via.example:443 HTTP/1.1\r\n\r\n").answer, bad);
    EXPECT_EQ(relay->acceptedConnections(), 6);
    // Straight to the relay's address (a loopback address goes direct).
    EXPECT_EQ(relayExchange(relay->port(), relayGet(QStringLiteral("127.0.0.1"), relay->port(), "/")).answer, bad);
    EXPECT_EQ(relay->acceptedConnections(), 7);
    ASSERT_TRUE(WaitFor([&] { return log.size() >= 2; }));
    ASSERT_EQ(log.size(), 2) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log[0].contains(QStringLiteral("代理服务器 127.0.0.1:") + QString::fromLatin1(self))) << log[0].toStdString();
    EXPECT_TRUE(log[0].contains(QStringLiteral("代理中转"))) << log[0].toStdString();
    EXPECT_TRUE(log[1].contains(QStringLiteral("127.0.0.1:") + QString::fromLatin1(self))) << log[1].toStdString();

    // A name that leads back to it is known only once connected. Neither
    // cause is told again.
    EXPECT_EQ(relayExchange(relay->port(), relayGet(QStringLiteral("via.example"), sitePort(), "/page")).answer, bad);
    EXPECT_EQ(relayExchange(relay->port(), relayGet(QStringLiteral("direct.example"), relay->port(), "/")).answer, bad);
    EXPECT_EQ(relayExchange(relay->port(), "CONNECT direct.example:" + self + " HTTP/1.1\r\n\r\n").answer, bad);
    EXPECT_TRUE(WaitFor([&] { return relay->openConnections() == 0; }));
    EXPECT_FALSE(server.wasRequested("/page"));
    EXPECT_TRUE(proxy.requestLines().isEmpty());
    // (A line of another kind comes after them all.)
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 dead = closed.serverPort();
    closed.close();
    relay->setRoute(Route{QStringLiteral("127.0.0.1"), dead, QString()});
    EXPECT_EQ(relayExchange(relay->port(), relayGet(QStringLiteral("via.example"), sitePort(), "/page")).answer, bad);
    ASSERT_TRUE(WaitFor([&] { return log.size() >= 3; }));
    ASSERT_EQ(log.size(), 3) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log[2].contains(QString::number(dead))) << log[2].toStdString();

    // The relay carries on once the entry names another proxy.
    relay->setRoute(Route{QStringLiteral("127.0.0.1"), proxy.port(), QStringLiteral("<local> direct.example")});
    EXPECT_TRUE(relayExchange(relay->port(), relayGet(QStringLiteral("via.example"), sitePort(), "/page"))
                    .answer.endsWith("<html>page</html>"));
}

TEST_F(RelayTest, RefusesWhatItDoesNotCarry)
{
    EXPECT_EQ(relayExchange(relay->port(), "GET /page HTTP/1.1\r\nHost: x\r\n\r\n").answer, proxyhead::BadRequestAnswer());
    EXPECT_EQ(relayExchange(relay->port(), "GET http://u@via.example/ HTTP/1.1\r\n\r\n").answer,
              proxyhead::BadRequestAnswer());
    EXPECT_FALSE(server.wasRequested("/page"));
    EXPECT_TRUE(proxy.requestLines().isEmpty());

    // Another user's connection ends unanswered.
    relay->setAllowedUid(uint(getuid()) + 1);
    const Exchange other = relayExchange(relay->port(), relayGet(QStringLiteral("direct.example"), sitePort(), "/page"));
    EXPECT_TRUE(other.ended);
    EXPECT_TRUE(other.answer.isEmpty()) << other.answer.toStdString();
    EXPECT_FALSE(server.wasRequested("/page"));
    ASSERT_TRUE(WaitFor([&] { return !log.isEmpty(); }));
    EXPECT_TRUE(log.last().contains(QStringLiteral("另一用户")));
}

// Beyond loopback, as on a user's network: the servers and the entry's proxy
// on this machine's own network address, and the process's application
// proxy is the relay, as while an entry is in force (Qt and the engine go
// straight to loopback addresses whatever the proxy, so only another
// address shows where the relay's own connections go). The listed server is
// reached directly, the other through the proxy, by plain requests and by
// tunnels, and the relay takes no connection but the test's own.
TEST(ProxyRelayNetwork, ListedDirectOtherThroughTheProxyBeyondLoopback)
{
    const QHostAddress lan = LanAddress();
    ASSERT_FALSE(lan.isNull()) << kNoLanAddress;
    HttpTestServer listed, other;
    TestProxy proxy;
    ASSERT_TRUE(listed.start(lan));
    ASSERT_TRUE(other.start(lan));
    ASSERT_TRUE(proxy.start(lan));
    listed.setPage("/page", "<html>listed</html>");
    other.setPage("/page", "<html>other</html>");
    const QString host = lan.toString();
    const quint16 listedPort = quint16(listed.url().port()), otherPort = quint16(other.url().port());

    ProxyRelay relay;
    ASSERT_TRUE(relay.start());
    relay.setRoute(Route{host, proxy.port(), QStringLiteral("<local> %1:%2").arg(host).arg(listedPort)});
    struct InForce {
        explicit InForce(quint16 port)
        {
            QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port));
        }
        ~InForce() { QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::DefaultProxy)); }
    } inForce(relay.port());

    const Exchange direct = relayExchange(relay.port(), relayGet(host, listedPort, "/page?d"));
    EXPECT_TRUE(direct.answer.startsWith("HTTP/1.1 200")) << direct.answer.toStdString();
    EXPECT_TRUE(direct.answer.endsWith("<html>listed</html>"));
    const Exchange via = relayExchange(relay.port(), relayGet(host, otherPort, "/page?v"));
    EXPECT_TRUE(via.answer.startsWith("HTTP/1.1 200")) << via.answer.toStdString();
    EXPECT_TRUE(via.answer.endsWith("<html>other</html>"));
    for (auto [port, body] : {std::pair{listedPort, "<html>listed</html>"}, std::pair{otherPort, "<html>other</html>"}}) {
        SCOPED_TRACE(port);
        const QByteArray authority = host.toLatin1() + ':' + QByteArray::number(port);
        const Exchange e = relayExchange(relay.port(), "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority
                                                      + "\r\n\r\nGET /page?t HTTP/1.1\r\nHost: " + authority
                                                      + "\r\nConnection: close\r\n\r\n");
        EXPECT_TRUE(e.answer.startsWith("HTTP/1.1 200 Connection established\r\n\r\nHTTP/1.1 200"))
            << e.answer.toStdString();
        EXPECT_TRUE(e.answer.endsWith(body));
    }
    // The proxy heard of the other server only; each server got its two.
    const QByteArray otherAt = host.toLatin1() + ':' + QByteArray::number(otherPort);
    EXPECT_EQ(proxy.requestLines(),
              (QList<QByteArray>{"GET http://" + otherAt + "/page?v HTTP/1.1", "CONNECT " + otherAt + " HTTP/1.1"}));
    EXPECT_EQ(listed.requestsFor("/page").size(), 2);
    EXPECT_EQ(other.requestsFor("/page").size(), 2);
    // Four exchanges, four connections: none of its own came back.
    EXPECT_EQ(relay.acceptedConnections(), 4);
}

// The owner of the far socket is the user that made it: a client started as
// another user is told apart (only as root can the test start one).
TEST(ProxyRelayPeer, OwnerOfTheConnectingSocket)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket own;
    own.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(WaitFor([&] { return server.hasPendingConnections(); }));
    QTcpSocket* accepted = server.nextPendingConnection();
    EXPECT_EQ(PeerUid(accepted->socketDescriptor()), std::optional<uint>(uint(getuid())));
    if (getuid() != 0)
        GTEST_SKIP() << "starting a client as another user needs root";
    QProcess other;
    other.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                 QStringLiteral("/usr/bin/python3"), QStringLiteral("-c"),
                 QStringLiteral("import socket,sys; s=socket.create_connection(('127.0.0.1',%1)); sys.stdin.read()")
                     .arg(server.serverPort())});
    ASSERT_TRUE(WaitFor([&] { return server.hasPendingConnections(); }, 20000)) << other.readAllStandardError().toStdString();
    QTcpSocket* foreign = server.nextPendingConnection();
    EXPECT_EQ(PeerUid(foreign->socketDescriptor()), std::optional<uint>(65534u));
    other.closeWriteChannel();
    EXPECT_TRUE(other.waitForFinished(20000));
}

// Bounds: a head that never ends is cut after its time; connections beyond
// the limit are closed at once.
TEST(ProxyRelayLimits, SlowHeadsAndTooManyConnections)
{
    Limits limits;
    limits.headTimeoutMs = 300;
    limits.maxConnections = 2;
    ProxyRelay relay(limits);
    ASSERT_TRUE(relay.start());
    relay.setRoute(Route{QStringLiteral("127.0.0.1"), 1, QString()});
    QTcpSocket a, b, c;
    for (QTcpSocket* s : {&a, &b}) {
        s->connectToHost(QHostAddress::LocalHost, relay.port());
        ASSERT_TRUE(WaitFor([&] { return s->state() == QAbstractSocket::ConnectedState; }));
        s->write("GET http://a.example/ HTTP/1.1\r\n");
    }
    ASSERT_TRUE(WaitFor([&] { return relay.openConnections() == 2; }));
    c.connectToHost(QHostAddress::LocalHost, relay.port());
    EXPECT_TRUE(WaitFor([&] { return c.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(c.readAll(), QByteArray());
    // The two slow ones end after their time, unanswered.
    EXPECT_TRUE(WaitFor([&] {
        return a.state() == QAbstractSocket::UnconnectedState && b.state() == QAbstractSocket::UnconnectedState;
    }));
    EXPECT_TRUE(WaitFor([&] { return relay.openConnections() == 0; }));
}

// Every place taken by connections that send nothing: the next connection
// takes the place of the one silent longest once that has been silent for
// its limit (connections that have begun a request keep theirs: above).
TEST(ProxyRelayLimits, SilentConnectionsGiveTheirPlaceUp)
{
    HttpTestServer server;
    ASSERT_TRUE(server.start());
    server.setPage("/page", "<html>page</html>");
    Limits limits;
    limits.maxConnections = 2;
    limits.silentHeadMs = 300;
    ProxyRelay relay(limits);
    ASSERT_TRUE(relay.start());
    relay.setRoute(Route{QStringLiteral("127.0.0.1"), 1, QStringLiteral("<local>")});
    QTcpSocket a, b;
    int open = 0;
    for (QTcpSocket* s : {&a, &b}) {
        s->connectToHost(QHostAddress::LocalHost, relay.port());
        ++open;
        ASSERT_TRUE(WaitFor([&] { return relay.openConnections() == open; }));
    }
    Exchange e;
    ASSERT_TRUE(WaitFor([&] {
        e = relayExchange(relay.port(), relayGet(QStringLiteral("127.0.0.1"), quint16(server.url().port()), "/page"));
        return e.answer.endsWith("<html>page</html>");
    })) << e.answer.toStdString();
    EXPECT_TRUE(WaitFor([&] { return a.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(b.state(), QAbstractSocket::ConnectedState);
    EXPECT_TRUE(WaitFor([&] { return relay.openConnections() == 1; }));
}

} // namespace
