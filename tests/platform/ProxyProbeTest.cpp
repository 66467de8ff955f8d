// The proxy probe server on its own: it answers only the probe it expects,
// ends connections that send nothing, takes no more than a few at once and
// listens only between open and close. And the way the program's own
// requests are told to take for each setting.
#include "platform/proxyrelay.h"
#include "platform/webctl_Proxy.h"
#include "support/Wait.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QRegularExpression>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>

using namespace webctl;

namespace {

// Sends `request` and gives everything the server wrote before it ended the
// connection.
QByteArray exchange(quint16 port, const QByteArray& request)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!WaitFor([&] { return s.state() == QAbstractSocket::ConnectedState; }))
        return "(no connection)";
    s.write(request);
    QByteArray got;
    const bool ended = WaitFor([&] {
        got += s.readAll();
        return s.state() == QAbstractSocket::UnconnectedState;
    });
    got += s.readAll();
    return ended ? got : got + "(still open)";
}

QByteArray get(const QByteArray& path) { return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; }

// Only the latest probe address is answered; an earlier one, another path,
// another method, a request with a query or garbage get an empty 404.
TEST(ProxyProbeServer, AnswersOnlyItsOwnProbe)
{
    ProxyProbeServer server;
    ASSERT_TRUE(server.open());
    ASSERT_NE(server.port(), 0);
    const QUrl first = server.newProbeUrl();
    const QUrl probe = server.newProbeUrl();
    EXPECT_EQ(probe.host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(probe.port(), server.port());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^/[0-9a-f]{32}$")).match(probe.path()).hasMatch())
        << probe.path().toStdString();
    EXPECT_NE(first.path(), probe.path());

    const QByteArray own = probe.path().toLatin1();
    EXPECT_TRUE(exchange(server.port(), get(own)).startsWith("HTTP/1.1 200 OK"));
    EXPECT_TRUE(exchange(server.port(), get(own)).endsWith("\r\n\r\nok"));

    const QByteArray notFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    const QByteArray others[] = {
        get(first.path().toLatin1()),
        get("/"),
        get("/favicon.ico"),
        get(own + "?n=1"),
        get(own + "/x"),
        "POST " + own + " HTTP/1.1\r\nContent-Length: 0\r\n\r\n",
        "GET " + own + "\r\n\r\n",
        "\r\n\r\n",
    };
    for (const QByteArray& request : others)
        EXPECT_EQ(exchange(server.port(), request), notFound) << request.toStdString();
}

// A connection that sends nothing, or never ends its request, is ended after
// the server's time for it; so is one that sends more than a request holds.
TEST(ProxyProbeServer, EndsIdleSlowAndOversizedConnections)
{
    ProxyProbeServer server(300);
    ASSERT_TRUE(server.open());
    server.newProbeUrl();
    QTcpSocket idle, slow, big;
    for (QTcpSocket* s : {&idle, &slow, &big})
        s->connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(WaitFor([&] { return server.connectionCount() == 3; }));
    slow.write("GET / HTTP/1.1\r\n");
    big.write(QByteArray(ProxyProbeServer::kMaxRequestBytes + 100, 'a'));
    ASSERT_TRUE(WaitFor([&] {
        return idle.state() == QAbstractSocket::UnconnectedState && slow.state() == QAbstractSocket::UnconnectedState
            && big.state() == QAbstractSocket::UnconnectedState;
    }));
    EXPECT_EQ(server.connectionCount(), 0);
}

// No more connections than the limit stay open at once; the others are
// ended at once.
TEST(ProxyProbeServer, HoldsAFewConnectionsAtMost)
{
    ProxyProbeServer server(60000);
    ASSERT_TRUE(server.open());
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < ProxyProbeServer::kMaxConnections + 8; ++i) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        sockets.back()->connectToHost(QHostAddress::LocalHost, server.port());
    }
    const auto ended = [&] {
        int n = 0;
        for (const auto& s : sockets)
            n += s->state() == QAbstractSocket::UnconnectedState;
        return n;
    };
    ASSERT_TRUE(WaitFor([&] { return ended() == 8; }));
    EXPECT_EQ(server.connectionCount(), ProxyProbeServer::kMaxConnections);
}

// Closed, the server ends every connection and no longer listens; a probe
// address made before is not answered after a new open.
TEST(ProxyProbeServer, ClosedMeansNotListening)
{
    ProxyProbeServer server(60000);
    ASSERT_TRUE(server.open());
    const quint16 port = server.port();
    const QUrl probe = server.newProbeUrl();
    QTcpSocket held;
    held.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(WaitFor([&] { return server.connectionCount() == 1; }));

    server.close();
    EXPECT_FALSE(server.isListening());
    EXPECT_EQ(server.port(), 0);
    ASSERT_TRUE(WaitFor([&] { return held.state() == QAbstractSocket::UnconnectedState; }));
    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(WaitFor([&] { return late.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(late.error(), QAbstractSocket::ConnectionRefusedError);

    ASSERT_TRUE(server.open());
    EXPECT_TRUE(exchange(server.port(), get(probe.path().toLatin1())).startsWith("HTTP/1.1 404"));
}

// While an entry is in force the way is the relay (never the entry's proxy,
// which would skip the exceptions); with the other settings, no host.
TEST(ProxyWay, FollowsTheSettingPutInForce)
{
    SetProcessProxy(ProxyAccess::Named, QStringLiteral("192.0.2.9"), 8080, QStringLiteral("<local>"), {}, false);
    proxyrelay::ProxyRelay* relay = proxyrelay::ProcessRelay(false);
    ASSERT_TRUE(relay);
    EXPECT_EQ(ProxyWayInForce(), (ProxyWay{ProxyAccess::Named, QStringLiteral("127.0.0.1"), relay->port()}));
    EXPECT_EQ(QNetworkProxy::applicationProxy().port(), relay->port());
    SetProcessProxy(ProxyAccess::Direct, QString(), 0, QString(), {}, false);
    EXPECT_EQ(ProxyWayInForce(), ProxyWay{ProxyAccess::Direct});
    SetProcessProxy(ProxyAccess::System, QString(), 0, QString(), {}, false);
    EXPECT_EQ(ProxyWayInForce(), ProxyWay{ProxyAccess::System});
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
}

} // namespace
