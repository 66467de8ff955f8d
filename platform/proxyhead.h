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
};

// Reads the head at the start of `bytes`. Bytes after the head are not
// looked at.
HeadStatus ReadRequestHead(QByteArrayView bytes, RequestHead& head, QString* why = nullptr);

// The answers the relay gives itself.
QByteArray TunnelOpenAnswer();   // 200 to a CONNECT that went direct
QByteArray BadRequestAnswer();   // 400 to a head it refused
QByteArray BadGatewayAnswer();   // 502 when the next hop cannot be reached

} // namespace proxyhead
