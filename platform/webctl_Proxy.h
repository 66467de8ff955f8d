// The process's proxy: put in force for the engine's pages (and for Qt's own
// network access that does not choose a proxy of its own) through the
// application proxy. The engine reads a change lazily, when a later request
// asks for it, so the first load after a change could still take the old
// way; SetProcessProxy therefore makes the engine read it at once with a
// few probe loads to a server of its own on 127.0.0.1 and reports done only
// after that. The probe loads leave nothing behind: no visited link, no
// history, no cache entry, and the server is closed when the change is in
// force.
#pragma once
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

class QTcpServer;
class QTcpSocket;

namespace webctl {

enum class ProxyAccess { System, Direct, Named };

// Puts the setting in force. `host` and `port` name the proxy of a Named
// setting (an HTTP proxy) and `bypass` its exceptions (see proxybypass.h):
// the engine's proxy is then the program's relay (proxyrelay.h), which sends
// each request direct or through that proxy by the exceptions. `done` runs
// once, later, on the calling thread, when the engine's next loads use the
// setting. A change made while an earlier one is settling makes both wait
// for the last. Without `settle` (the setting of the start, before the
// engine has loaded anything: it takes the setting as it starts its network
// side) no probe is made and `done` runs from the event queue.
// False only when a Named setting could not start the relay: the engine then
// goes to the proxy itself, and the exceptions beyond those the engine keeps
// of its own (plain host names and loopback addresses) are not applied.
bool SetProcessProxy(ProxyAccess access, const QString& host = QString(), quint16 port = 0,
                     const QString& bypass = QString(), std::function<void()> done = {}, bool settle = true);

// The way the program's own requests outside the engine (the site icons'
// fetcher) take to go as the pages go, as the last SetProcessProxy set it:
// Named with the relay's address and port while an entry is in force (the
// entry's proxy itself when the relay could not start), System or Direct
// (no host) otherwise. Only the program sets it; nothing a page sends does.
struct ProxyWay {
    ProxyAccess access = ProxyAccess::System;
    QString host;
    quint16 port = 0;
    bool operator==(const ProxyWay&) const = default;
};
ProxyWay ProxyWayInForce();

// Where the relay's failures are reported (the engine's own error pages tell
// the user; this is for the log). Set once by the program.
void SetProxyRelayLog(std::function<void(const QString& label, const QString& text)> log);

// True while a change is not yet in force for the engine.
bool ProxyChangePending();

// The server the probe loads go to. It listens on 127.0.0.1 only while a
// change is being probed, answers only the probe load it expects now (a
// fresh random path each time; anything else gets an empty 404), and ends
// every connection a few seconds after it was opened, whether it sent
// anything or not, so that no other program can hold the browser's file
// handles through it.
class ProxyProbeServer : public QObject {
public:
    static constexpr int kConnectionLifeMs = 3000;
    static constexpr int kMaxConnections = 16;
    static constexpr int kMaxRequestBytes = 8192;

    explicit ProxyProbeServer(int connectionLifeMs = kConnectionLifeMs, QObject* parent = nullptr);
    ~ProxyProbeServer() override;

    // Starts listening on a free port of 127.0.0.1 (true when it does).
    bool open();
    // Stops listening and ends every connection.
    void close();
    bool isListening() const;
    quint16 port() const;
    // The address of the next probe load; the one before is no longer
    // answered.
    QUrl newProbeUrl();
    // Connections open now.
    int connectionCount() const { return int(m_sockets.size()); }

private:
    void accept();
    void read(QTcpSocket* socket);
    void drop(QTcpSocket* socket);

    QTcpServer* m_server = nullptr;
    QList<QTcpSocket*> m_sockets;
    QByteArray m_path;
    int m_lifeMs;
};

// While a change is being probed, the port the probe server listens on; 0
// otherwise. The address of the last probe load. (For tests and for a look
// from outside.)
quint16 ProxyProbePort();
QUrl LastProxyProbeUrl();

} // namespace webctl
