#include "platform/proxyrelay.h"

#include "platform/proxybypass.h"
#include "platform/proxyhead.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QMutex>
#include <QNetworkProxy>
#include <QPointer>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <cstring>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace proxyrelay {

namespace {

// An IPv4 address mapped into IPv6 (::ffff:a.b.c.d) as the IPv4 address
// itself. (Not through toIPv4Address, which takes "::" for 0.0.0.0 too,
// while the system connects "::" to ::1.)
QHostAddress plainAddress(const QHostAddress& address)
{
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return address;
    const Q_IPV6ADDR a = address.toIPv6Address();
    for (int i = 0; i < 10; ++i)
        if (a[i] != 0)
            return address;
    if (a[10] != 0xff || a[11] != 0xff)
        return address;
    return QHostAddress(quint32(a[12]) << 24 | quint32(a[13]) << 16 | quint32(a[14]) << 8 | quint32(a[15]));
}

// The address a host text names as the system reads it when connecting:
// the usual forms, and the older IPv4 forms ("127.1", one number, octal and
// hexadecimal parts) that the system's own lookup still takes.
std::optional<QHostAddress> literalAddress(QString host)
{
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    QHostAddress address;
    if (address.setAddress(host))
        return plainAddress(address);
    if (host.isEmpty())
        return std::nullopt;
    for (QChar c : host)
        if (!c.isDigit() && c != QLatin1Char('.') && c != QLatin1Char('x') && c != QLatin1Char('X')
            && !(c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
            return std::nullopt;
    in_addr v4{};
    if (inet_aton(host.toLatin1().constData(), &v4) == 0)
        return std::nullopt;
    return QHostAddress(ntohl(v4.s_addr));
}

} // namespace

bool ReachesListener(const QString& host, quint16 port, const QHostAddress& listen, quint16 listenPort)
{
    if (port != listenPort || listen.isNull())
        return false;
    const QHostAddress bound = plainAddress(listen);
    if (const std::optional<QHostAddress> address = literalAddress(host)) {
        QHostAddress to = *address;
        if (to == QHostAddress(QHostAddress::AnyIPv4))
            to = QHostAddress(QHostAddress::LocalHost);
        else if (to == QHostAddress(QHostAddress::AnyIPv6))
            to = QHostAddress(QHostAddress::LocalHostIPv6);
        return to == bound;
    }
    QString name = host;
    while (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return proxybypass::IsLoopbackHost(name)
        && (bound == QHostAddress(QHostAddress::LocalHost) || bound == QHostAddress(QHostAddress::LocalHostIPv6));
}

std::optional<uint> PeerUid(qintptr descriptor)
{
    sockaddr_storage local{}, peer{};
    socklen_t localLength = sizeof local, peerLength = sizeof peer;
    if (getsockname(int(descriptor), reinterpret_cast<sockaddr*>(&local), &localLength) != 0
        || getpeername(int(descriptor), reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0
        || local.ss_family != peer.ss_family)
        return std::nullopt;
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    inet_diag_req_v2& r = message.request;
    r.sdiag_family = quint8(peer.ss_family);
    r.sdiag_protocol = IPPROTO_TCP;
    r.idiag_states = ~0u;
    // The far socket: its source is our peer, its destination is us.
    if (peer.ss_family == AF_INET) {
        const auto* p = reinterpret_cast<const sockaddr_in*>(&peer);
        const auto* l = reinterpret_cast<const sockaddr_in*>(&local);
        r.id.idiag_sport = p->sin_port;
        r.id.idiag_dport = l->sin_port;
        std::memcpy(r.id.idiag_src, &p->sin_addr, sizeof p->sin_addr);
        std::memcpy(r.id.idiag_dst, &l->sin_addr, sizeof l->sin_addr);
    } else if (peer.ss_family == AF_INET6) {
        const auto* p = reinterpret_cast<const sockaddr_in6*>(&peer);
        const auto* l = reinterpret_cast<const sockaddr_in6*>(&local);
        r.id.idiag_sport = p->sin6_port;
        r.id.idiag_dport = l->sin6_port;
        std::memcpy(r.id.idiag_src, &p->sin6_addr, sizeof p->sin6_addr);
        std::memcpy(r.id.idiag_dst, &l->sin6_addr, sizeof l->sin6_addr);
    } else {
        return std::nullopt;
    }
    r.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    r.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    const int nl = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (nl < 0)
        return std::nullopt;
    // The kernel answers at once; the limit guards against one that never does.
    timeval wait{1, 0};
    setsockopt(nl, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    std::optional<uint> uid;
    if (sendto(nl, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) == ssize_t(sizeof message)) {
        alignas(nlmsghdr) char answer[4096];
        const ssize_t n = recv(nl, answer, sizeof answer, 0);
        const auto* h = reinterpret_cast<const nlmsghdr*>(answer);
        if (n > 0 && NLMSG_OK(h, size_t(n)) && h->nlmsg_type == SOCK_DIAG_BY_FAMILY
            && h->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
            const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
            // The answer must be the socket asked for.
            if (found->id.idiag_sport == r.id.idiag_sport && found->id.idiag_dport == r.id.idiag_dport)
                uid = found->idiag_uid;
        }
    }
    close(nl);
    return uid;
}

struct RelayShared {
    mutable QMutex mutex;
    std::optional<Route> route;
    QList<proxybypass::Rule> rules;
    Resolver resolver;
    LogHook log;
    QPointer<QObject> logContext;
    QString lastLog;
    QSet<QString> loggedForRoute; // causes already told (a few fixed keys)
    // Where the relay listens (set before it takes a connection).
    QHostAddress listenAddress;
    quint16 listenPort = 0;
    std::atomic<uint> uid{uint(getuid())};
    std::atomic<int> open{0};
    std::atomic<int> accepted{0};

    // With a `cause`, only the first line of that cause since the route last
    // changed is logged, whatever came between.
    void addLog(const QString& label, const QString& text, const QString& cause = QString())
    {
        LogHook hook;
        QPointer<QObject> context;
        {
            QMutexLocker lock(&mutex);
            // A proxy that is down fails every request of a page: one line
            // until something else happens.
            if (!log || !logContext || lastLog == label + text)
                return;
            if (!cause.isEmpty()) {
                if (loggedForRoute.contains(cause))
                    return;
                loggedForRoute.insert(cause);
            }
            lastLog = label + text;
            hook = log;
            context = logContext;
        }
        QMetaObject::invokeMethod(context, [hook, label, text] { hook(label, text); }, Qt::QueuedConnection);
    }
};

namespace {

// One connection of the engine and the connection it is carried on to.
class RelayConnection : public QObject {
public:
    RelayConnection(QTcpSocket* client, std::shared_ptr<RelayShared> shared, const Limits& limits,
                    QObject* parent)
        : QObject(parent), m_client(client), m_shared(std::move(shared)), m_limits(limits)
    {
        ++m_shared->open;
        m_age.start();
        m_client->setParent(this);
        m_client->setReadBufferSize(m_limits.bufferBytes);
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { timedOut(); });
        m_timer.start(m_limits.headTimeoutMs);
        connect(m_client, &QTcpSocket::readyRead, this, [this] { clientReadable(); });
        connect(m_client, &QTcpSocket::bytesWritten, this, [this] { pump(m_server, m_client); });
        connect(m_client, &QTcpSocket::disconnected, this, [this] { sideEnded(); });
        clientReadable();
    }
    ~RelayConnection() override
    {
        if (!m_finished)
            --m_shared->open;
    }

    // Open for `ms` or longer without a byte of its request.
    bool silentFor(int ms) const
    {
        return !m_finished && m_phase == Phase::Head && m_head.isEmpty() && m_client->bytesAvailable() == 0
            && m_age.elapsed() >= ms;
    }
    // Ends it unanswered (its place is wanted).
    void close() { finish(); }

private:
    enum class Phase { Head, Connecting, Piping, Ending };

    void clientReadable()
    {
        if (m_phase == Phase::Piping) {
            pump(m_client, m_server);
            return;
        }
        if (m_phase != Phase::Head)
            return; // held in the socket's buffer until the next hop takes it
        m_head += m_client->read(proxyhead::kMaxHead - m_head.size());
        proxyhead::RequestHead head;
        QString why;
        switch (proxyhead::ReadRequestHead(m_head, head, &why)) {
        case proxyhead::HeadStatus::Incomplete:
            if (m_client->state() != QAbstractSocket::ConnectedState)
                finish();
            return;
        case proxyhead::HeadStatus::Refused:
            answerAndClose(proxyhead::BadRequestAnswer());
            return;
        case proxyhead::HeadStatus::Ok:
            break;
        }
        // Only the request's own bytes go on: nothing after its body.
        m_body = proxyhead::BodyReader(head);
        m_rest = m_head.mid(head.length);
        m_rest.truncate(qMax<qsizetype>(m_body.take(m_rest), 0));
        m_head.clear();
        if (m_body.failed()) {
            answerAndClose(proxyhead::BadRequestAnswer());
            return;
        }
        route(head);
    }

    void route(const proxyhead::RequestHead& head)
    {
        std::optional<Route> route;
        QList<proxybypass::Rule> rules;
        Resolver resolver;
        {
            QMutexLocker lock(&m_shared->mutex);
            route = m_shared->route;
            rules = m_shared->rules;
            resolver = m_shared->resolver;
        }
        if (!route) {
            answerAndClose(proxyhead::BadGatewayAnswer());
            return;
        }
        m_direct = proxybypass::GoesDirect(rules, head.host, head.port);
        m_tunnel = head.tunnel;
        QString host = m_direct ? head.host : route->proxyHost;
        const quint16 port = m_direct ? head.port : route->proxyPort;
        m_target = host + QLatin1Char(':') + QString::number(port);
        if (ReachesListener(host, port, m_shared->listenAddress, m_shared->listenPort)) {
            refuseLoop();
            return;
        }
        if (resolver) {
            const QString address = resolver(host);
            if (!address.isEmpty())
                host = address;
        }
        if (m_direct) {
            if (!m_tunnel)
                m_rest.prepend(head.toServer);
        } else {
            m_rest.prepend(head.toProxy);
        }
        m_server = new QTcpSocket(this);
        // Straight to the address: while an entry is in force the
        // application proxy is this relay, and a socket that took it would
        // come back here.
        m_server->setProxy(QNetworkProxy::NoProxy);
        m_server->setReadBufferSize(m_limits.bufferBytes);
        connect(m_server, &QTcpSocket::connected, this, [this] { serverConnected(); });
        connect(m_server, &QTcpSocket::readyRead, this, [this] { pump(m_server, m_client); });
        connect(m_server, &QTcpSocket::bytesWritten, this, [this] { pump(m_client, m_server); });
        connect(m_server, &QTcpSocket::disconnected, this, [this] { sideEnded(); });
        connect(m_server, &QTcpSocket::errorOccurred, this, [this] {
            if (m_phase == Phase::Connecting)
                cannotConnect(m_server->errorString());
        });
        m_phase = Phase::Connecting;
        m_timer.start(m_limits.connectTimeoutMs);
        m_server->connectToHost(host, port);
    }

    void cannotConnect(const QString& reason)
    {
        if (!m_direct)
            m_shared->addLog(QStringLiteral("ProxyRelay"),
                             QStringLiteral("代理服务器 %1 连接失败: %2").arg(m_target, reason));
        answerAndClose(proxyhead::BadGatewayAnswer());
    }

    // The next hop is the relay itself: carried on, the request would come
    // back as a new one, and so on until every place is taken. One line for
    // the entry's proxy and one for requests made to the relay, each naming
    // the first address, however many requests (a page may ask many names).
    void refuseLoop()
    {
        m_shared->addLog(QStringLiteral("ProxyRelay"),
                         m_direct ? QStringLiteral("请求的地址 %1 是浏览器自己的代理中转,转发会回到自身,已拒绝").arg(m_target)
                                  : QStringLiteral("代理服务器 %1 是浏览器自己的代理中转,转发会回到自身,已拒绝").arg(m_target),
                         m_direct ? QStringLiteral("direct to itself") : QStringLiteral("proxy is itself"));
        answerAndClose(proxyhead::BadGatewayAnswer());
    }

    void serverConnected()
    {
        // A name that led back here (the address is known only now).
        if (ReachesListener(m_server->peerAddress().toString(), m_server->peerPort(), m_shared->listenAddress,
                            m_shared->listenPort)) {
            refuseLoop();
            return;
        }
        m_server->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_phase = Phase::Piping;
        if (m_direct && m_tunnel)
            m_client->write(proxyhead::TunnelOpenAnswer());
        m_server->write(m_rest);
        m_rest.clear();
        m_timer.start(m_limits.idleTimeoutMs);
        pump(m_client, m_server);
        pump(m_server, m_client);
    }

    // Moves what `from` holds to `to` while `to` has room; the rest stays in
    // `from`, which stops reading its connection when its buffer is full.
    void pump(QTcpSocket* from, QTcpSocket* to)
    {
        if (m_phase != Phase::Piping && m_phase != Phase::Ending)
            return;
        if (!from || !to)
            return;
        bool moved = false;
        while (from->bytesAvailable() > 0 && to->bytesToWrite() < m_limits.bufferBytes
               && to->state() == QAbstractSocket::ConnectedState) {
            QByteArray chunk = from->read(qMin<qint64>(from->bytesAvailable(), 64 * 1024));
            if (chunk.isEmpty())
                break;
            if (from == m_client) {
                chunk.truncate(qMax<qsizetype>(m_body.take(chunk), 0));
                if (m_body.failed()) {
                    finish();
                    return;
                }
            }
            to->write(chunk);
            moved = true;
        }
        if (moved && m_phase == Phase::Piping)
            m_timer.start(m_limits.idleTimeoutMs);
        endIfDone();
    }

    // One side closed: what it left is passed on, then the other side is
    // closed once its writes are out.
    void sideEnded()
    {
        if (m_phase == Phase::Head || m_phase == Phase::Connecting) {
            if (m_client->state() == QAbstractSocket::UnconnectedState)
                finish();
            return;
        }
        m_phase = Phase::Ending;
        pump(m_client, m_server);
        pump(m_server, m_client);
        endIfDone();
    }

    void endIfDone()
    {
        if (m_phase != Phase::Ending)
            return;
        const auto drained = [](QTcpSocket* s) {
            return s->state() != QAbstractSocket::ConnectedState && s->bytesAvailable() == 0;
        };
        for (auto [from, to] : {std::pair{m_client, m_server}, std::pair{m_server, m_client}}) {
            if (drained(from) && to->state() == QAbstractSocket::ConnectedState)
                to->disconnectFromHost(); // after what is still to write
            else if (from->state() != QAbstractSocket::ConnectedState && to->state() != QAbstractSocket::ConnectedState
                     && from->bytesAvailable() > 0)
                from->read(from->bytesAvailable()); // nowhere left to go
        }
        if (m_client->state() == QAbstractSocket::UnconnectedState
            && m_server->state() == QAbstractSocket::UnconnectedState)
            finish();
    }

    void timedOut()
    {
        switch (m_phase) {
        case Phase::Connecting:
            m_server->abort();
            cannotConnect(QStringLiteral("超时"));
            return;
        default:
            finish();
            return;
        }
    }

    void answerAndClose(const QByteArray& answer)
    {
        m_phase = Phase::Ending;
        if (m_server) {
            m_server->disconnect(this);
            m_server->abort();
        }
        m_server = nullptr;
        m_timer.start(m_limits.headTimeoutMs); // for the answer to go out
        disconnect(m_client, nullptr, this, nullptr);
        connect(m_client, &QTcpSocket::disconnected, this, [this] { finish(); });
        m_client->write(answer);
        m_client->disconnectFromHost();
        if (m_client->state() == QAbstractSocket::UnconnectedState)
            finish();
    }

    void finish()
    {
        if (m_finished)
            return;
        m_finished = true;
        --m_shared->open;
        m_timer.stop();
        for (QTcpSocket* s : {m_client, m_server})
            if (s) {
                s->disconnect(this);
                s->abort();
            }
        deleteLater();
    }

    QTcpSocket* m_client;
    QTcpSocket* m_server = nullptr;
    std::shared_ptr<RelayShared> m_shared;
    Limits m_limits;
    QTimer m_timer;
    QElapsedTimer m_age;
    Phase m_phase = Phase::Head;
    QByteArray m_head;
    QByteArray m_rest;
    proxyhead::BodyReader m_body;
    QString m_target;
    bool m_direct = false;
    bool m_tunnel = false;
    bool m_finished = false;
};

} // namespace

class RelayServer : public QObject {
public:
    RelayServer(std::shared_ptr<RelayShared> shared, const Limits& limits)
        : m_shared(std::move(shared)), m_limits(limits)
    {
    }

    quint16 listen()
    {
        m_server = new QTcpServer(this);
        m_server->setProxy(QNetworkProxy::NoProxy);
        if (!m_server->listen(QHostAddress::LocalHost, 0))
            return 0;
        m_shared->listenAddress = m_server->serverAddress();
        m_shared->listenPort = m_server->serverPort();
        connect(m_server, &QTcpServer::newConnection, this, [this] { accept(); });
        return m_server->serverPort();
    }

    void stop()
    {
        if (m_server) {
            m_server->close();
            delete m_server;
            m_server = nullptr;
        }
        qDeleteAll(connections());
    }

private:
    void accept()
    {
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            ++m_shared->accepted;
            const std::optional<uint> uid = PeerUid(socket->socketDescriptor());
            if (!uid || *uid != m_shared->uid) {
                socket->abort();
                socket->deleteLater();
                m_shared->addLog(QStringLiteral("ProxyRelay"),
                                 uid ? QStringLiteral("拒绝了另一用户(uid %1)的代理连接").arg(*uid)
                                     : QStringLiteral("代理连接的来源无法确认,已拒绝"));
                continue;
            }
            if (m_shared->open >= m_limits.maxConnections && !closeSilentOne()) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            new RelayConnection(socket, m_shared, m_limits, this);
        }
    }

    // With every place taken, the connection that has sent nothing for
    // longest (and for at least the limit for that) gives its place up:
    // idle connections cannot keep requests out for the whole head limit.
    bool closeSilentOne()
    {
        for (RelayConnection* c : connections())
            if (c->silentFor(m_limits.silentHeadMs)) {
                c->close();
                return true;
            }
        return false;
    }

    // The connections are its children, oldest first. (Not findChildren:
    // without a meta-object of their own every child would be taken for
    // one.)
    QList<RelayConnection*> connections() const
    {
        QList<RelayConnection*> out;
        for (QObject* child : children())
            if (auto* c = dynamic_cast<RelayConnection*>(child))
                out.append(c);
        return out;
    }

    std::shared_ptr<RelayShared> m_shared;
    Limits m_limits;
    QTcpServer* m_server = nullptr;
};

ProxyRelay::ProxyRelay(Limits limits, QObject* parent)
    : QObject(parent), m_shared(std::make_shared<RelayShared>()), m_limits(limits)
{
}

ProxyRelay::~ProxyRelay()
{
    if (m_thread) {
        // The connections and the listener end on the relay's thread; what
        // is left of the server goes once that thread has stopped.
        QMetaObject::invokeMethod(m_server, [server = m_server] { server->stop(); }, Qt::BlockingQueuedConnection);
        m_thread->quit();
        m_thread->wait();
        delete m_server;
        delete m_thread;
    }
}

bool ProxyRelay::start()
{
    if (m_port)
        return true;
    if (!m_thread) {
        m_thread = new QThread;
        m_thread->setObjectName(QStringLiteral("ProxyRelay"));
        m_server = new RelayServer(m_shared, m_limits);
        m_server->moveToThread(m_thread);
        m_thread->start();
    }
    quint16 port = 0;
    QMetaObject::invokeMethod(m_server, [this, &port] { port = m_server->listen(); }, Qt::BlockingQueuedConnection);
    m_port = port;
    return m_port != 0;
}

void ProxyRelay::setRoute(std::optional<Route> route)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->rules = route ? proxybypass::ParseBypass(route->bypass) : QList<proxybypass::Rule>{};
    m_shared->route = std::move(route);
    m_shared->lastLog.clear();
    m_shared->loggedForRoute.clear();
}

std::optional<Route> ProxyRelay::route() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->route;
}

void ProxyRelay::setResolver(Resolver resolver)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->resolver = std::move(resolver);
}

void ProxyRelay::setLogHook(LogHook hook)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->log = std::move(hook);
    m_shared->logContext = QCoreApplication::instance();
}

void ProxyRelay::setAllowedUid(uint uid) { m_shared->uid = uid; }

int ProxyRelay::openConnections() const { return m_shared->open; }

int ProxyRelay::acceptedConnections() const { return m_shared->accepted; }

ProxyRelay* ProcessRelay(bool start)
{
    static QPointer<ProxyRelay> relay;
    if (!relay && start) {
        auto* made = new ProxyRelay(Limits{}, QCoreApplication::instance());
        if (!made->start()) {
            delete made;
            return nullptr;
        }
        relay = made;
    }
    return relay;
}

} // namespace proxyrelay
