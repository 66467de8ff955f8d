#include "platform/webctl_Proxy.h"

#include "platform/proxyrelay.h"
#include "platform/webctl.h"
#include "platform/webctl_WebBrowserControl.h"

#include <QCoreApplication>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QWebEngineProfile>

namespace webctl {

ProxyProbeServer::ProxyProbeServer(int connectionLifeMs, QObject* parent)
    : QObject(parent), m_lifeMs(connectionLifeMs)
{
}

ProxyProbeServer::~ProxyProbeServer() { close(); }

bool ProxyProbeServer::open()
{
    if (m_server)
        return true;
    m_server = new QTcpServer(this);
    m_server->setMaxPendingConnections(kMaxConnections);
    m_server->setProxy(QNetworkProxy::NoProxy);
    if (!m_server->listen(QHostAddress::LocalHost, 0)) {
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QTcpServer::newConnection, this, [this] { accept(); });
    return true;
}

void ProxyProbeServer::close()
{
    m_path.clear();
    const QList<QTcpSocket*> sockets = std::move(m_sockets);
    m_sockets.clear();
    for (QTcpSocket* s : sockets) {
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }
    if (m_server) {
        m_server->close();
        m_server->deleteLater();
        m_server = nullptr;
    }
}

bool ProxyProbeServer::isListening() const { return m_server && m_server->isListening(); }

quint16 ProxyProbeServer::port() const { return isListening() ? m_server->serverPort() : 0; }

QUrl ProxyProbeServer::newProbeUrl()
{
    m_path = QByteArray("/") + RandomHex(16).toLatin1();
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port());
    url.setPath(QString::fromLatin1(m_path));
    return url;
}

void ProxyProbeServer::accept()
{
    while (QTcpSocket* s = m_server->nextPendingConnection()) {
        s->setParent(this);
        if (m_sockets.size() >= kMaxConnections) {
            s->abort();
            s->deleteLater();
            continue;
        }
        m_sockets.append(s);
        s->setReadBufferSize(kMaxRequestBytes);
        connect(s, &QTcpSocket::readyRead, this, [this, s] { read(s); });
        connect(s, &QTcpSocket::disconnected, this, [this, s] { drop(s); });
        // Whatever it sent or not, a connection ends after its time.
        auto* life = new QTimer(s);
        life->setSingleShot(true);
        connect(life, &QTimer::timeout, this, [this, s] { drop(s); });
        life->start(m_lifeMs);
    }
}

void ProxyProbeServer::read(QTcpSocket* socket)
{
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    const int end = request.indexOf("\r\n\r\n");
    if (end < 0) {
        if (request.size() > kMaxRequestBytes)
            drop(socket);
        else
            socket->setProperty("request", request);
        return;
    }
    socket->disconnect(this, nullptr);
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { drop(socket); });
    const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
    const bool ours = !m_path.isEmpty() && line.size() == 3 && line[0] == "GET" && line[1] == m_path;
    socket->write(ours ? QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nCache-Control: no-store\r\n"
                                    "Content-Length: 2\r\nConnection: close\r\n\r\nok")
                       : QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"));
    socket->disconnectFromHost();
}

void ProxyProbeServer::drop(QTcpSocket* socket)
{
    if (!m_sockets.removeOne(socket))
        return;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

namespace {

// Two probe loads one after the other: the first makes the engine read the
// setting (its own request may still take the old way), the second starts
// after the new setting was handed to the engine's network side.
constexpr int kProbeLoads = 2;
// A probe that never ends does not hold the change back longer than this.
constexpr int kProbeTimeoutMs = 5000;

class ProxySettler : public QObject {
public:
    ProxySettler() : QObject(QCoreApplication::instance()), m_server(new ProxyProbeServer(ProxyProbeServer::kConnectionLifeMs, this))
    {
    }

    void settle(std::function<void()> done)
    {
        if (done)
            m_waiting.append(std::move(done));
        m_remaining = kProbeLoads;
        if (!m_busy)
            next();
    }
    bool pending() const { return m_remaining > 0 || m_busy; }
    quint16 probePort() const { return m_server->port(); }
    QUrl lastProbe() const { return m_lastProbe; }

private:
    bool ensureProbe()
    {
        // The server listens only while a change is being probed.
        if (!m_server->open())
            return false;
        if (!m_page) {
            // A control of our own, never shown, set up as the pages are
            // (the same profile: it is the profile's network side that must
            // take the setting).
            m_profile = WebBrowserControl::defaultProfile();
            m_page = new WebBrowserControl(nullptr, m_profile);
            connect(m_page, &WebBrowserControl::DownloadComplete, this, [this] { probeEnded(); });
        }
        return true;
    }

    void next()
    {
        if (m_remaining <= 0 || !ensureProbe()) {
            finish();
            return;
        }
        --m_remaining;
        m_busy = true;
        ++m_serial;
        const quint64 serial = m_serial;
        QTimer::singleShot(kProbeTimeoutMs, this, [this, serial] {
            if (m_busy && serial == m_serial)
                probeEnded();
        });
        m_lastProbe = m_server->newProbeUrl();
        m_probes.append(m_lastProbe);
        m_page->Navigate(m_lastProbe.toString());
    }

    void probeEnded()
    {
        if (!m_busy)
            return;
        m_busy = false;
        forgetProbes();
        // The next probe starts from the event queue, after the engine's
        // own tasks of the one that ended.
        QTimer::singleShot(0, this, [this] { next(); });
    }

    // The probe loads are not the user's: the profile keeps no visited
    // link of them.
    void forgetProbes()
    {
        if (m_profile && !m_probes.isEmpty())
            m_profile->clearVisitedLinks(m_probes);
    }

    void finish()
    {
        m_remaining = 0;
        forgetProbes();
        m_probes.clear();
        m_server->close();
        // The probe page goes with its renderer: a page without a view that
        // stays would share that process with the user's pages of the same
        // site.
        if (m_page) {
            m_page->disconnect(this);
            m_page->deleteLater();
            m_page = nullptr;
        }
        const QList<std::function<void()>> waiting = std::move(m_waiting);
        m_waiting.clear();
        for (const auto& done : waiting)
            done();
    }

    ProxyProbeServer* m_server;
    WebBrowserControl* m_page = nullptr;
    QPointer<QWebEngineProfile> m_profile;
    QList<std::function<void()>> m_waiting;
    QList<QUrl> m_probes;
    QUrl m_lastProbe;
    int m_remaining = 0;
    bool m_busy = false;
    quint64 m_serial = 0;
};

ProxySettler& settler()
{
    static QPointer<ProxySettler> s;
    if (!s)
        s = new ProxySettler;
    return *s;
}

} // namespace

namespace {
std::function<void(const QString&, const QString&)>& relayLog()
{
    static std::function<void(const QString&, const QString&)> log;
    return log;
}

ProxyWay& wayInForce()
{
    static ProxyWay way;
    return way;
}
} // namespace

ProxyWay ProxyWayInForce() { return wayInForce(); }

void SetProxyRelayLog(std::function<void(const QString& label, const QString& text)> log)
{
    relayLog() = std::move(log);
    if (proxyrelay::ProxyRelay* relay = proxyrelay::ProcessRelay(false))
        relay->setLogHook(relayLog());
}

bool SetProcessProxy(ProxyAccess access, const QString& host, quint16 port, const QString& bypass,
                     std::function<void()> done, bool settle)
{
    bool applied = true;
    // The relay carries requests only while an entry is in force; until the
    // engine has taken a change away from it, it still routes by the entry
    // that was in force (as the engine would have gone to that proxy).
    static quint64 changes = 0;
    const quint64 change = ++changes;
    if (access != ProxyAccess::Named && proxyrelay::ProcessRelay(false)) {
        done = [change, done = std::move(done)] {
            if (change == changes)
                if (proxyrelay::ProxyRelay* relay = proxyrelay::ProcessRelay(false))
                    relay->setRoute(std::nullopt);
            if (done)
                done();
        };
    }
    wayInForce() = ProxyWay{access, QString(), 0};
    switch (access) {
    case ProxyAccess::System:
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
        QNetworkProxyFactory::setUseSystemConfiguration(true);
        break;
    case ProxyAccess::Direct:
        QNetworkProxyFactory::setUseSystemConfiguration(false);
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        break;
    case ProxyAccess::Named:
        QNetworkProxyFactory::setUseSystemConfiguration(false);
        if (proxyrelay::ProxyRelay* relay = proxyrelay::ProcessRelay(true)) {
            relay->setLogHook(relayLog());
            relay->setRoute(proxyrelay::Route{host, port, bypass});
            wayInForce() = ProxyWay{access, QStringLiteral("127.0.0.1"), relay->port()};
            QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, wayInForce().host, relay->port()));
        } else {
            wayInForce() = ProxyWay{access, host, port};
            QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, host, port));
            applied = false;
        }
        break;
    }
    if (settle || settler().pending())
        settler().settle(std::move(done));
    else if (done)
        QTimer::singleShot(0, &settler(), std::move(done));
    return applied;
}

bool ProxyChangePending() { return settler().pending(); }

quint16 ProxyProbePort() { return settler().probePort(); }

QUrl LastProxyProbeUrl() { return settler().lastProbe(); }

} // namespace webctl
