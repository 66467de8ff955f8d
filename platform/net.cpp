#include "platform/net.h"

#include <QNetworkProxy>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace net {

namespace {

// Redirects a fetch follows before it gives up.
constexpr int kMaxRedirects = 10;

bool IsRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

bool IsSameHostRedirect(const QUrl& from, const QUrl& to)
{
    const QString scheme = to.scheme().toLower();
    if ((scheme != u"http" && scheme != u"https") || to.host().isEmpty()
        || to.host().compare(from.host(), Qt::CaseInsensitive) != 0)
        return false;
    // Another port is another server, unless the move is from http to https.
    const int defaultPort = scheme == u"https" ? 443 : 80;
    return scheme != from.scheme().toLower()
        || to.port(defaultPort) == from.port(defaultPort);
}

HttpGet::HttpGet(const QUrl& url, int idleTimeoutMs, qint64 readBuffer, QObject* parent)
    : QObject(parent)
    , m_url(url)
    , m_idleTimeoutMs(idleTimeoutMs)
    , m_readBuffer(readBuffer)
    , m_idle(new QTimer(this))
{
    m_idle->setSingleShot(true);
    connect(m_idle, &QTimer::timeout, this, &HttpGet::OnIdle);
}

HttpGet::~HttpGet() = default;

void HttpGet::Start()
{
    const QString scheme = m_url.scheme().toLower();
    if (!m_url.isValid() || (scheme != u"http" && scheme != u"https") || m_url.host().isEmpty()) {
        // Reported as every other failure: after Start has returned.
        const QString reason = QStringLiteral("The address cannot be read: ") + m_url.toString();
        QMetaObject::invokeMethod(this, [this, reason] { End(reason); }, Qt::QueuedConnection);
        return;
    }
    const bool tls = scheme == u"https";
    QSslSocket* secure = tls ? new QSslSocket(this) : nullptr;
    QTcpSocket* socket = tls ? secure : new QTcpSocket(this);
    const bool httpProxy = m_proxy.type() == QNetworkProxy::HttpProxy;
    m_absoluteForm = httpProxy && !tls;
    // Never the application proxy: what is not named here goes straight.
    socket->setProxy((httpProxy && tls) || m_proxy.type() == QNetworkProxy::Socks5Proxy ? m_proxy
                                                                                          : QNetworkProxy::NoProxy);
    socket->setReadBufferSize(m_readBuffer);
    m_socket = socket;
    quint16 port = quint16(m_url.port(tls ? 443 : 80));
    const QString address = m_url.host() + u':' + QString::number(port);
    m_connectHost = m_url.host();
    if (m_absoluteForm) {
        m_connectHost = m_proxy.hostName();
        port = m_proxy.port();
    }
    connect(socket, &QAbstractSocket::stateChanged, this, [this, address](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::ConnectingState && !m_stopped)
            emit Connecting(address);
    });
    if (secure)
        connect(secure, &QSslSocket::encrypted, this, &HttpGet::SendRequest);
    else
        connect(socket, &QAbstractSocket::connected, this, &HttpGet::SendRequest);
    connect(socket, &QIODevice::readyRead, this, &HttpGet::OnData);
    connect(socket, &QAbstractSocket::disconnected, this, &HttpGet::OnClosed);
    connect(socket, &QAbstractSocket::errorOccurred, this, &HttpGet::OnSocketError);
    m_idle->start(m_idleTimeoutMs);
    if (secure)
        secure->connectToHostEncrypted(m_connectHost, port);
    else
        socket->connectToHost(m_connectHost, port);
}

void HttpGet::SendRequest()
{
    if (!m_socket)
        return;
    QByteArray target = m_url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (m_url.hasQuery())
        target += '?' + m_url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = m_url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (m_url.port() != -1)
        host += ':' + QByteArray::number(m_url.port());
    if (m_absoluteForm)
        target = "http://" + host + target;
    // One answer per connection, its bytes as they are stored.
    m_socket->write("GET " + target + " HTTP/1.1\r\nHost: " + host
                    + "\r\nUser-Agent: Mozilla/5.0\r\nAccept: */*\r\nAccept-Encoding: identity\r\n"
                      "Cache-Control: no-cache\r\nConnection: close\r\n\r\n");
}

void HttpGet::Stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    m_idle->stop();
    CloseSocket();
    deleteLater();
}

void HttpGet::CloseSocket()
{
    QTcpSocket* socket = m_socket;
    m_socket = nullptr;
    if (!socket)
        return;
    socket->disconnect(this);
    // Closing from inside one of the socket's own signals upsets it, also
    // from an event loop that a handler of the signal opened (a message box):
    // the socket closes as it is deleted, once control is back in the loop
    // that sent the signal.
    socket->deleteLater();
}

void HttpGet::OnData()
{
    if (!m_socket || m_stopped)
        return;
    m_idle->start(m_idleTimeoutMs);
    Take(m_socket->readAll());
}

void HttpGet::Take(const QByteArray& bytes)
{
    const bool hadHead = m_answer.HeadDone();
    QByteArray body;
    const HttpAnswerReader::State state = m_answer.Feed(bytes, body);
    if (!hadHead && m_answer.HeadDone()) {
        emit HeadArrived();
        if (m_stopped)
            return;
    }
    // What came before a fault in the answer is handed on before the fault.
    if (!body.isEmpty()) {
        emit BodyArrived(body);
        if (m_stopped)
            return;
    }
    if (state == HttpAnswerReader::State::Failed)
        End(m_answer.Error());
    else if (state == HttpAnswerReader::State::Done)
        End(QString());
}

void HttpGet::OnClosed()
{
    QTcpSocket* socket = m_socket;
    if (!socket || m_stopped)
        return;
    // What arrived before the end is read first.
    Take(socket->readAll());
    if (m_stopped)
        return;
    m_answer.Closed();
    End(m_answer.Error());
}

void HttpGet::OnSocketError()
{
    QTcpSocket* socket = m_socket;
    if (!socket || m_stopped)
        return;
    switch (socket->error()) {
    case QAbstractSocket::RemoteHostClosedError:
        OnClosed();
        return;
    case QAbstractSocket::HostNotFoundError:
        End(QStringLiteral("Host ") + m_connectHost + QStringLiteral(" not found"));
        return;
    default:
        End(socket->errorString());
        return;
    }
}

void HttpGet::OnIdle()
{
    if (m_stopped)
        return;
    m_timedOut = true;
    End(QStringLiteral("No data for ") + QString::number(m_idleTimeoutMs / 1000.0) + QStringLiteral(" s"));
}

void HttpGet::End(const QString& error)
{
    if (m_stopped)
        return;
    m_idle->stop();
    CloseSocket();
    emit Ended(error);
    Stop();
}

namespace {

// A text fetch: follows redirects within the host, keeps at most maxBytes of
// the body, and hands on the result once. Deletes itself when done.
class TextFetch : public QObject {
public:
    TextFetch(qsizetype maxBytes, QObject* context, std::function<void(const FetchResult&)> done,
              int timeoutMs, const QNetworkProxy& proxy)
        : m_maxBytes(maxBytes)
        , m_timeoutMs(timeoutMs)
        , m_proxy(proxy)
        , m_done(std::move(done))
    {
        // Gone with its context: stop, say nothing.
        if (context)
            connect(context, &QObject::destroyed, this, [this] {
                m_contextGone = true;
                Finish(std::nullopt);
            });
    }

    void Start(const QUrl& url)
    {
        m_body.clear();
        m_status = 0;
        // Qt buffers no more than this ahead of what has been read.
        m_get = new HttpGet(url, m_timeoutMs, std::max<qsizetype>(m_maxBytes + 1, 4096), this);
        m_get->SetProxy(m_proxy);
        connect(m_get, &HttpGet::HeadArrived, this, &TextFetch::OnHead);
        connect(m_get, &HttpGet::BodyArrived, this, &TextFetch::OnBody);
        connect(m_get, &HttpGet::Ended, this, &TextFetch::OnEnded);
        m_get->Start();
    }

private:
    void OnHead()
    {
        const HttpAnswerReader& answer = m_get->Answer();
        m_status = answer.Status();
        const QByteArray location = answer.Header("location");
        if (!IsRedirectStatus(m_status) || location.isEmpty())
            return;
        const QUrl from = m_get->Url();
        const QUrl to = from.resolved(QUrl::fromEncoded(location));
        m_get->Stop();
        m_status = 0;
        if (!IsSameHostRedirect(from, to))
            Fail(QStringLiteral("redirected to another host: ") + to.toString());
        else if (++m_redirects > kMaxRedirects)
            Fail(QStringLiteral("too many redirects: ") + to.toString());
        else
            Start(to);
    }

    void OnBody(const QByteArray& bytes)
    {
        const qsizetype room = m_maxBytes - m_body.size();
        if (bytes.size() <= room) {
            m_body.append(bytes);
            return;
        }
        // The rest of an over-long answer is never fetched.
        m_body.append(bytes.left(room));
        m_get->Stop();
        FetchResult result;
        result.status = m_status;
        result.body = m_body;
        result.truncated = true;
        Finish(result);
    }

    void OnEnded(const QString& error)
    {
        if (error.isEmpty()) {
            FetchResult result;
            result.status = m_status;
            result.body = m_body;
            Finish(result);
            return;
        }
        const qint64 length = m_get->Answer().Length();
        QString reason = error;
        if (length >= 0 && !m_get->TimedOut() && m_body.size() < length)
            reason += QStringLiteral(" after ") + QString::number(m_body.size()) + QStringLiteral(" of ")
                + QString::number(length) + QStringLiteral(" bytes");
        Fail(reason);
    }

    void Fail(const QString& error)
    {
        // Nothing of an answer that did not arrive whole is handed on.
        FetchResult result;
        result.status = m_status;
        result.error = error;
        Finish(result);
    }

    void Finish(const std::optional<FetchResult>& result)
    {
        if (m_finished)
            return;
        m_finished = true;
        if (m_get)
            m_get->Stop();
        if (!result) {
            deleteLater();
            return;
        }
        // Handed on from the event loop, never from inside the connection's
        // signals: the caller may open a window and wait in it.
        QMetaObject::invokeMethod(this, [this, r = *result] {
            deleteLater();
            if (!m_contextGone)
                m_done(r);
        }, Qt::QueuedConnection);
    }

    qsizetype m_maxBytes;
    int m_timeoutMs;
    QNetworkProxy m_proxy;
    std::function<void(const FetchResult&)> m_done;
    QPointer<HttpGet> m_get;
    QByteArray m_body;
    int m_status = 0;
    int m_redirects = 0;
    bool m_finished = false;
    bool m_contextGone = false;
};

} // namespace

void FetchText(const QUrl& url, qsizetype maxBytes, QObject* context,
               std::function<void(const FetchResult&)> done, int timeoutMs, const QNetworkProxy& proxy)
{
    auto* fetch = new TextFetch(maxBytes, context, std::move(done), timeoutMs, proxy);
    fetch->Start(url);
}

} // namespace net
