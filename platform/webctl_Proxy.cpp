#include "platform/webctl_Proxy.h"

#include "platform/webctl_WebBrowserControl.h"

#include <QCoreApplication>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace webctl {

namespace {

// Two probe loads one after the other: the first makes the engine read the
// setting (its own request may still take the old way), the second starts
// after the new setting was handed to the engine's network side.
constexpr int kProbeLoads = 2;
// A probe that never ends does not hold the change back longer than this.
constexpr int kProbeTimeoutMs = 5000;

class ProxySettler : public QObject {
public:
    ProxySettler() : QObject(QCoreApplication::instance()) {}

    void settle(std::function<void()> done)
    {
        if (done)
            m_waiting.append(std::move(done));
        m_remaining = kProbeLoads;
        if (!m_busy)
            next();
    }
    bool pending() const { return m_remaining > 0 || m_busy; }

private:
    bool ensureProbe()
    {
        if (!m_server) {
            m_server = new QTcpServer(this);
            if (!m_server->listen(QHostAddress::LocalHost, 0)) {
                delete m_server;
                m_server = nullptr;
                return false;
            }
            connect(m_server, &QTcpServer::newConnection, this, [this] {
                while (QTcpSocket* s = m_server->nextPendingConnection()) {
                    connect(s, &QTcpSocket::readyRead, s, [s] {
                        if (!s->readAll().contains("\r\n\r\n"))
                            return;
                        s->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nCache-Control: no-store\r\n"
                                 "Content-Length: 2\r\nConnection: close\r\n\r\nok");
                        s->disconnectFromHost();
                    });
                    connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                }
            });
        }
        if (!m_page) {
            // A control of our own, never shown, set up as the pages are.
            m_page = new WebBrowserControl(nullptr);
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
        QUrl url;
        url.setScheme(QStringLiteral("http"));
        url.setHost(QStringLiteral("127.0.0.1"));
        url.setPort(m_server->serverPort());
        url.setPath(QStringLiteral("/proxy-probe"));
        url.setQuery(QStringLiteral("n=%1").arg(serial));
        m_page->Navigate(url.toString());
    }

    void probeEnded()
    {
        if (!m_busy)
            return;
        m_busy = false;
        // The next probe starts from the event queue, after the engine's
        // own tasks of the one that ended.
        QTimer::singleShot(0, this, [this] { next(); });
    }

    void finish()
    {
        m_remaining = 0;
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

    QTcpServer* m_server = nullptr;
    WebBrowserControl* m_page = nullptr;
    QList<std::function<void()>> m_waiting;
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

void SetProcessProxy(ProxyAccess access, const QString& host, quint16 port, std::function<void()> done,
                     bool settle)
{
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
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, host, port));
        break;
    }
    if (settle || settler().pending())
        settler().settle(std::move(done));
    else if (done)
        QTimer::singleShot(0, &settler(), std::move(done));
}

bool ProxyChangePending() { return settler().pending(); }

} // namespace webctl
