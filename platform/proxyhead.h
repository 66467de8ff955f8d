// The head of a request that the engine sends to the program's proxy relay:
// either a tunnel (CONNECT host:port) or a plain HTTP request in absolute
// form (GET http://host:port/path). Read from the bytes the connection
// brought so far, and written out again in the two forms the relay forwards:
// to the destination server itself (origin form: the path only) or to the
// next proxy (absolute form). Both carry the target's own Host field and
// "Connection: close", so that one connection carries one request and every
// request is routed on its own; the hop-by-hop fields of the engine's
// connection to the relay (Proxy-Connection, Connection, Keep-Alive) are
// not forwarded, and the proxy's credentials go only to a proxy.
//
// A request's body is framed as the next hop will frame it: by one
// Content-Length, or by chunked transfer coding; a head whose framing two
// readers could read two ways (Content-Length with Transfer-Encoding,
// lengths that differ, a length that is no number, a coding that does not
// end in chunked) is refused. The relay forwards one request per
// connection: BodyReader tells which of the bytes after the head belong to
// that request's body, and nothing after its end is forwarded.
#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace proxyhead {

// The most a head (request line, fields and the blank line) may take.
constexpr qsizetype kMaxHead = 32 * 1024;
// The most fields a head may have.
constexpr int kMaxFields = 128;

enum class HeadStatus {
    Incomplete, // no blank line yet, within kMaxHead bytes: wait for more
    Ok,
    Refused,    // not a request the relay takes (the reason in `why`)
};

struct RequestHead {
    bool tunnel = false;
    QByteArray method;
    // The target's host: letters lower-cased, an IPv6 address without its
    // brackets; never empty once read.
    QString host;
    quint16 port = 0;
    // The bytes of the head in the connection, its blank line included;
    // what follows belongs to the body or to the tunnel.
    qsizetype length = 0;
    // The head for the destination server (empty for a tunnel: the relay
    // answers the CONNECT itself when it goes direct).
    QByteArray toServer;
    // The head for the next proxy.
    QByteArray toProxy;
    // How the body that follows is framed: chunked, or contentLength bytes
    // (0 without a body). A tunnel carries whatever follows.
    bool chunked = false;
    qint64 contentLength = 0;
};

// Reads the head at the start of `bytes`. Bytes after the head are not
// looked at.
HeadStatus ReadRequestHead(QByteArrayView bytes, RequestHead& head, QString* why = nullptr);

// The bytes of one request's body as they come after its head: which of
// them belong to it. Without a head: no body at all.
class BodyReader {
public:
    BodyReader() = default;
    explicit BodyReader(const RequestHead& head);

    // Of `bytes`, the next bytes of the connection after those given
    // before, how many at the start belong to the body; the rest follows
    // it. -1 when the chunked body cannot be framed (from then on, always).
    qsizetype take(QByteArrayView bytes);
    // The body has ended (never for a tunnel).
    bool done() const { return m_state == State::Done; }
    bool failed() const { return m_state == State::Failed; }

    // A chunk-size line or a trailer line may be at most this long.
    static constexpr qsizetype kMaxLine = 4096;

private:
    enum class State { Done, Length, Unbounded, SizeLine, Data, DataEnd, Trailer, Failed };
    bool endOfLine(QByteArrayView line);

    State m_state = State::Done;
    qint64 m_left = 0;      // bytes of the length or of the chunk still to come
    QByteArray m_line;      // a chunk-size or trailer line so far
    qsizetype m_trailer = 0; // bytes of the trailer section so far
};

// The answers the relay gives itself.
QByteArray TunnelOpenAnswer();   // 200 to a CONNECT that went direct
QByteArray BadRequestAnswer();   // 400 to a head it refused
QByteArray BadGatewayAnswer();   // 502 when the next hop cannot be reached

} // namespace proxyhead
