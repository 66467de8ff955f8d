// The program's own forwarding proxy on 127.0.0.1. While an entry of the
// proxy list is in force the engine uses it as its proxy, and it sends each
// request on by the entry's exceptions: direct to the server, or through the
// entry's proxy. It takes plain HTTP requests in absolute form (one request
// per connection) and CONNECT tunnels, and carries their bytes both ways as
// they come, never more than a bounded buffer per direction ahead of the
// slower side. Its own connections, to the server and to the entry's
// proxy, go straight to their address, never through the application proxy
// (which is the relay itself while an entry is in force).
//
// It runs on a thread of its own, on a port of 127.0.0.1 chosen when it
// starts and kept for the run. It serves only processes of the user that
// runs the browser: the owner of the connecting socket is looked up in the
// kernel's socket table (sock_diag) for every connection, and a connection
// of another user is closed unanswered. (A secret given to the engine as
// proxy credentials would need every request of the engine to ask for them
// through a page, which requests of no page cannot; the socket's owner needs
// nothing from the engine.)
//
// A request whose next hop is the relay itself (an entry naming the relay's
// own address and port as its proxy, or a request that goes direct to it)
// is answered "502 Bad Gateway" at once, with one line in the log for each
// cause until the route changes: carried on, it would come back as a new
// request, again and again, until every place were taken.
//
// When the next hop cannot be reached the engine gets "502 Bad Gateway"
// with an empty body: for a tunnel it shows its own error page for a proxy
// that failed; for a plain request its own page for the status.
#pragma once
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QHostAddress;
class QThread;

namespace proxyrelay {

// Where requests go while an entry is in force.
struct Route {
    QString proxyHost;
    quint16 proxyPort = 0;
    QString bypass; // the entry's exception text
    bool operator==(const Route&) const = default;
};

struct Limits {
    int maxConnections = 256;           // engine connections open at once
    int headTimeoutMs = 15000;          // for a request's head to arrive
    // With every place taken, a connection that has sent nothing for this
    // long gives its place to the next that comes.
    int silentHeadMs = 1000;
    int connectTimeoutMs = 20000;       // for the next hop to accept
    int idleTimeoutMs = 10 * 60 * 1000; // without a byte either way
    qint64 bufferBytes = 256 * 1024;    // ahead of the slower side, per direction
};

// The address the relay connects to for a host name, or an empty text to
// look the name up as usual. Called on the relay's thread.
using Resolver = std::function<QString(const QString& host)>;
// A failure worth a line in the log: called on the thread that set it.
using LogHook = std::function<void(const QString& label, const QString& text)>;

// Whether a connection to `host`:`port` comes back to a listener bound to
// `listen`:`listenPort` (a single address, as the relay's is): that address
// and port however the address is written ("127.1", "2130706433", an IPv4
// address mapped into IPv6, brackets), the unspecified address of the same
// family (which the system connects to its loopback), or "localhost" and
// names below it when the listener is on 127.0.0.1 or ::1. Other loopback
// addresses are other sockets; other names are not looked up here.
bool ReachesListener(const QString& host, quint16 port, const QHostAddress& listen, quint16 listenPort);

// The uid that owns the TCP socket at the far end of the connection
// `descriptor` (a connection between two sockets of this machine); none
// when the kernel does not say.
std::optional<uint> PeerUid(qintptr descriptor);

class RelayServer;
struct RelayShared;

class ProxyRelay : public QObject {
public:
    explicit ProxyRelay(Limits limits = {}, QObject* parent = nullptr);
    ~ProxyRelay() override;

    // Starts the thread and listens; true when it listens. Again: true.
    bool start();
    quint16 port() const { return m_port; }

    // The route for requests from now on; none: every request is answered
    // 502 (no entry in force). Connections already carrying a request keep
    // the way they took.
    void setRoute(std::optional<Route> route);
    std::optional<Route> route() const;

    void setResolver(Resolver resolver);
    void setLogHook(LogHook hook);
    // The user served (the process's own by default).
    void setAllowedUid(uint uid);

    // Engine connections open now.
    int openConnections() const;
    // Connections taken from its listener since it started, those it
    // refused among them.
    int acceptedConnections() const;

private:
    std::shared_ptr<RelayShared> m_shared;
    QThread* m_thread = nullptr;
    RelayServer* m_server = nullptr;
    quint16 m_port = 0;
    Limits m_limits;
};

// The process's relay; with `start`, started on first use (null when it
// cannot listen); without, null until then.
ProxyRelay* ProcessRelay(bool start);

} // namespace proxyrelay
