// The relay's request heads beyond their first line: field values with bytes
// of other encodings pass as they are, framing that two readers could read
// two ways is refused, and only the first request's own bytes go on (a
// table of heads and bodies, then the relay between a client and a server
// that records every byte it is sent).
#include "platform/proxyhead.h"
#include "platform/proxyrelay.h"
#include "support/Wait.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace proxyhead;

namespace {

const QByteArray kGet = "GET http://a.example/p HTTP/1.1\r\n";
const QByteArray kPost = "POST http://a.example/p HTTP/1.1\r\n";

TEST(ProxyHeadFields, ValuesFramingAndWhatIsRefused)
{
    struct Case {
        QByteArray bytes;
        bool ok;
        QByteArray forwardedField; // a line the server's head holds, when read
        bool chunked = false;
        qint64 length = 0;
    } const cases[] = {
        // Text of other encodings in a value passes unchanged: a cookie in
        // UTF-8, a GBK value, bytes at the edges of a value.
        {kGet + "Cookie: city=\xe5\x8c\x97\xe4\xba\xac\r\n\r\n", true, "Cookie: city=\xe5\x8c\x97\xe4\xba\xac\r\n"},
        {kGet + "X-Name: \xb1\xb1\xbe\xa9\r\n\r\n", true, "X-Name: \xb1\xb1\xbe\xa9\r\n"},
        {kGet + "X-Edge: \xa0v\x85\r\n\r\n", true, "X-Edge: \xa0v\x85\r\n"},
        {kGet + "X-All: \x80\xff\r\n\r\n", true, "X-All: \x80\xff\r\n"},
        // Such bytes anywhere else, and control characters in a value, are
        // refused as before.
        {kGet + "Coo\xe4kie: a\r\n\r\n", false, ""},
        {"GET http://a.example/\xe4 HTTP/1.1\r\n\r\n", false, ""},
        {"G\xc3\x89T http://a.example/ HTTP/1.1\r\n\r\n", false, ""},
        {"GET http://\xe5\x8c\x97.example/ HTTP/1.1\r\n\r\n", false, ""},
        {kGet + "X: a\x7f\r\n\r\n", false, ""},
        {kGet + "X: a\x01\r\n\r\n", false, ""},
        {kGet + "X: \xe5\r\x8c\r\n\r\n", false, ""},
        {kGet + "X: a\r\n \xe5\x8c\x97\r\n\r\n", false, ""}, // folded onto a second line
        // One length, or the same one repeated: one field with the number.
        {kPost + "Content-Length: 5\r\n\r\n", true, "Content-Length: 5\r\n", false, 5},
        {kPost + "Content-Length: 5, 5\r\n\r\n", true, "Content-Length: 5\r\n", false, 5},
        {kPost + "Content-Length: 5\r\nX: y\r\ncontent-length:  5 \r\n\r\n", true, "Content-Length: 5\r\nX: y\r\n", false, 5},
        {kPost + "Content-Length: 0\r\n\r\n", true, "Content-Length: 0\r\n", false, 0},
        // Lengths that differ, and lengths that are no number.
        {kPost + "Content-Length: 5\r\nContent-Length: 6\r\n\r\n", false, ""},
        {kPost + "Content-Length: 5, 6\r\n\r\n", false, ""},
        {kPost + "Content-Length: 5,\r\n\r\n", false, ""},
        {kPost + "Content-Length: \r\n\r\n", false, ""},
        {kPost + "Content-Length: abc\r\n\r\n", false, ""},
        {kPost + "Content-Length: -1\r\n\r\n", false, ""},
        {kPost + "Content-Length: +5\r\n\r\n", false, ""},
        {kPost + "Content-Length: 0x5\r\n\r\n", false, ""},
        {kPost + "Content-Length: 5 5\r\n\r\n", false, ""},
        {kPost + "Content-Length: 99999999999999999999\r\n\r\n", false, ""},
        // A length and a coding together, in either order.
        {kPost + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n", false, ""},
        {kPost + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n", false, ""},
        // Codings: chunked at the end and only there.
        {kPost + "Transfer-Encoding: chunked\r\n\r\n", true, "Transfer-Encoding: chunked\r\n", true},
        {kPost + "Transfer-Encoding: Chunked\r\n\r\n", true, "Transfer-Encoding: Chunked\r\n", true},
        {kPost + "Transfer-Encoding: gzip, chunked\r\n\r\n", true, "Transfer-Encoding: gzip, chunked\r\n", true},
        {kPost + "Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n", true,
         "Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n", true},
        {kPost + "Transfer-Encoding: gzip\r\n\r\n", false, ""},
        {kPost + "Transfer-Encoding: chunked, gzip\r\n\r\n", false, ""},
        {kPost + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n", false, ""},
        {kPost + "Transfer-Encoding: \r\n\r\n", false, ""},
        {"POST http://a.example/ HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n", false, ""},
    };
    for (const Case& c : cases) {
        const std::string name = c.bytes.toStdString();
        RequestHead head;
        QString why;
        const HeadStatus status = ReadRequestHead(c.bytes, head, &why);
        EXPECT_EQ(status, c.ok ? HeadStatus::Ok : HeadStatus::Refused) << name << " " << why.toStdString();
        if (status != HeadStatus::Ok)
            continue;
        EXPECT_TRUE(head.toServer.contains(c.forwardedField)) << name << "\n" << head.toServer.toStdString();
        EXPECT_TRUE(head.toProxy.contains(c.forwardedField)) << name;
        EXPECT_EQ(head.chunked, c.chunked) << name;
        EXPECT_EQ(head.contentLength, c.length) << name;
        // The length goes on once.
        EXPECT_LE(head.toServer.toLower().count("content-length"), 1) << name;
    }
}

TEST(ProxyHeadBody, WhichBytesBelongToTheRequest)
{
    const QByteArray next = "GET http://b.example/second HTTP/1.1\r\n\r\n";
    const QByteArray chunked = kPost + "Transfer-Encoding: chunked\r\n\r\n";
    const QByteArray tunnelled = "\x16\x03\x01 anything" + next;
    struct Case {
        QByteArray head;
        QByteArray after;
        qsizetype own; // -1: the body cannot be framed
        bool done;
    } const cases[] = {
        // No body: nothing after the head is the request's.
        {kGet + "\r\n", next, 0, true},
        {"POST http://a.example/ HTTP/1.0\r\n\r\n", "abc", 0, true},
        // A length: that many bytes, the rest is not forwarded.
        {kPost + "Content-Length: 5\r\n\r\n", "hello" + next, 5, true},
        {kPost + "Content-Length: 5\r\n\r\n", "hel", 3, false},
        // Chunked: up to the end of the last chunk and the trailer.
        {chunked, "5\r\nhello\r\n0\r\n\r\n" + next, 15, true},
        {chunked, "A\r\n0123456789\r\n3;name=\"v\xe4\"\r\nabc\r\n0\r\n\r\n", 38, true},
        {chunked, "5 ;x\r\nhello\r\n0\r\nX-Sum: 1\r\n\r\n" + next, 28, true},
        {chunked, "5\r\nhel", 6, false},
        {chunked, "0\r\n\r", 4, false},
        // What cannot be framed: no hex size, a bare LF, data not ended by
        // CRLF, a size with blanks behind, sizes too large, a trailer line
        // that is no field, a size line without end.
        {chunked, "zz\r\nhello\r\n0\r\n\r\n", -1, false},
        {chunked, "-5\r\nhello\r\n0\r\n\r\n", -1, false},
        {chunked, "5\nhello\r\n0\r\n\r\n", -1, false},
        {chunked, "5\r\nhelloXX0\r\n\r\n", -1, false},
        {chunked, "5 \r\nhello\r\n0\r\n\r\n", -1, false},
        {chunked, "1000000000000000\r\n", -1, false},
        {chunked, "5\r\nhello\r\n0\r\nnot a field\r\n\r\n", -1, false},
        {chunked, "5\r\nhello\r\n0\r\nX: a\rb\r\n\r\n", -1, false},
        {chunked, "5;" + QByteArray(BodyReader::kMaxLine, 'x'), -1, false},
        // A tunnel carries everything.
        {"CONNECT a.example:443 HTTP/1.1\r\n\r\n", tunnelled, tunnelled.size(), false},
    };
    for (const Case& c : cases) {
        const std::string name = (c.head + c.after).toStdString();
        RequestHead head;
        ASSERT_EQ(ReadRequestHead(c.head, head), HeadStatus::Ok) << name;
        BodyReader whole(head);
        EXPECT_EQ(whole.take(c.after), c.own) << name;
        EXPECT_EQ(whole.done(), c.done) << name;
        // The same a byte at a time, as a slow connection brings it.
        BodyReader bytewise(head);
        qsizetype own = 0;
        for (qsizetype i = 0; i < c.after.size(); ++i) {
            const qsizetype n = bytewise.take(c.after.sliced(i, 1));
            if (n < 0) {
                own = -1;
                break;
            }
            own += n;
        }
        EXPECT_EQ(own, c.own) << name;
        // Once ended or failed, it stays so.
        if (c.own < 0 || c.done)
            EXPECT_EQ(whole.take("more"), c.own < 0 ? -1 : 0) << name;
    }
}

// A server that records every byte a connection brings until the
// connection ends.
class RecordingServer : public QObject {
public:
    bool start()
    {
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            return false;
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                ++connections;
                connect(s, &QTcpSocket::readyRead, this, [this, s] { received += s->readAll(); });
                connect(s, &QTcpSocket::disconnected, this, [this, s] {
                    received += s->readAll();
                    ++ended;
                    s->deleteLater();
                });
            }
        });
        return true;
    }
    quint16 port() const { return m_server.serverPort(); }

    QByteArray received;
    int connections = 0;
    int ended = 0;

private:
    QTcpServer m_server;
};

// Through the relay, directly to a server: of what a client sends on one
// connection (split anywhere), the server gets the first request's head
// and its own body, and nothing of a second request behind it.
TEST(ProxyHeadRelay, OnlyTheFirstRequestIsForwarded)
{
    RecordingServer server;
    ASSERT_TRUE(server.start());
    proxyrelay::ProxyRelay relay;
    ASSERT_TRUE(relay.start());
    relay.setRoute(proxyrelay::Route{QStringLiteral("127.0.0.1"), 1, QStringLiteral("<local>")});
    const QByteArray authority = "127.0.0.1:" + QByteArray::number(server.port());
    const QByteArray head = "POST http://" + authority + "/first HTTP/1.1\r\nHost: " + authority + "\r\n";
    const QByteArray second = "GET http://" + authority + "/second HTTP/1.1\r\nHost: " + authority + "\r\n\r\n";
    const QByteArray serverHead = "POST /first HTTP/1.1\r\nHost: " + authority + "\r\n";
    struct Case {
        const char* what;
        QByteArray fields;
        QList<QByteArray> writes; // after the head's fields
        QByteArray body;          // what the server gets after the head
    } const cases[] = {
        {"a length, then a second request", "Content-Length: 5\r\n",
         {"\r\nhello" + second}, "hello"},
        {"a length, the second request later", "Content-Length: 5\r\n",
         {"\r\nhel", "lo" + second, second}, "hello"},
        {"chunked, then a second request", "Transfer-Encoding: chunked\r\n",
         {"\r\n5\r\nhello\r\n0\r\n\r\n" + second}, "5\r\nhello\r\n0\r\n\r\n"},
        {"chunked in pieces, then a second request", "Transfer-Encoding: chunked\r\n",
         {"\r\n5\r\nhe", "llo\r\n0\r", "\n\r\n" + second}, "5\r\nhello\r\n0\r\n\r\n"},
        {"no body, then a second request", "", {"\r\n" + second}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.received.clear();
        const int ended = server.ended;
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, relay.port());
        ASSERT_TRUE(WaitFor([&] { return client.state() == QAbstractSocket::ConnectedState; }));
        const QByteArray expected = serverHead + c.fields + "Connection: close\r\n\r\n" + c.body;
        client.write(head + c.fields);
        for (const QByteArray& w : c.writes) {
            ASSERT_TRUE(WaitFor([&] { return client.bytesToWrite() == 0; }));
            client.write(w);
        }
        ASSERT_TRUE(WaitFor([&] { return server.received.size() >= expected.size(); }));
        // The client's end makes the relay end the server's connection once
        // everything it forwards is written: what the server has then is
        // all it was sent.
        client.disconnectFromHost();
        ASSERT_TRUE(WaitFor([&] { return server.ended > ended; }));
        EXPECT_EQ(server.received, expected) << server.received.toStdString();
        EXPECT_FALSE(server.received.contains("/second"));
    }
    // A body that cannot be framed is refused before anything is forwarded.
    const int connections = server.connections;
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, relay.port());
    ASSERT_TRUE(WaitFor([&] { return client.state() == QAbstractSocket::ConnectedState; }));
    client.write(head + "Transfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n");
    QByteArray answer;
    ASSERT_TRUE(WaitFor([&] {
        answer += client.readAll();
        return client.state() == QAbstractSocket::UnconnectedState;
    }));
    answer += client.readAll();
    EXPECT_EQ(answer, BadRequestAnswer());
    EXPECT_EQ(server.connections, connections);
}

} // namespace
