// A small HTTP server on 127.0.0.1 (or another address of this machine) for
// the engine tests: serves a set of
// standard pages (links, frames, pop-ups, images, scripts, media, an object,
// a GBK form, a page that never finishes, a 404) plus any page a test adds,
// including answers that misbehave (a chunked body that breaks off, a
// connection reset mid-file, a length that does not match the body),
// over plain HTTP and, when asked, over TLS with a self-signed certificate made
// at start. Every request it receives is recorded, so that a test can tell
// what the engine fetched and what it did not.
#pragma once
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

class HttpTestServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray path;  // path and query as sent
        QMap<QByteArray, QByteArray> headers; // names lower-cased
        QByteArray body;
        bool tls = false;
        QByteArray pathOnly() const { return path.left(path.indexOf('?') < 0 ? path.size() : path.indexOf('?')); }
    };
    struct Response {
        int status = 200;
        QByteArray contentType = "text/html; charset=utf-8";
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        // Send the headers and the first part of the body, then nothing more
        // and keep the connection open: the page never finishes loading.
        bool neverFinish = false;
        // The Content-Length sent: -1 the size of what is sent, -2 none (the
        // end of the connection ends the body), else this number whatever is
        // sent (an answer that closes early or sends more than announced).
        qint64 announcedLength = -1;
        // After the body, this many bytes of filler, written as the client
        // takes them: a large answer that is never held in memory here.
        qint64 streamBytes = 0;
        // The body in chunks of at most this many bytes with
        // "Transfer-Encoding: chunked" (no Content-Length, no filler); 0: not
        // chunked.
        int chunkSize = 0;
        // How the answer ends once the body (and any filler) is written:
        // Complete as HTTP says, BreakOff closes the connection without the
        // end (a chunked body without its last chunk), Reset resets the
        // connection (RST) instead of closing it.
        enum class End { Complete, BreakOff, Reset };
        End end = End::Complete;
        // When set, these bytes are sent as they are in place of the whole
        // answer (status line, fields and body), which then ends as `end`
        // says, or stays open with neverFinish.
        QByteArray raw;
    };
    using Handler = std::function<Response(const Request&)>;

    explicit HttpTestServer(QObject* parent = nullptr);
    ~HttpTestServer() override;

    // Starts listening on 127.0.0.1 (a free port). False when it cannot.
    bool start();
    // The same on another address of this machine; url() then names it.
    bool start(const QHostAddress& address);
    // Starts the TLS listener too, with a self-signed certificate for
    // 127.0.0.1 made with `openssl`. False (with the reason in
    // tlsError()) when that is not possible here.
    bool startTls();
    QString tlsError() const { return m_tlsError; }
    // The TLS listener's certificate (null before startTls).
    QSslCertificate tlsCertificate() const { return m_certificate; }

    QUrl url(const QString& pathAndQuery = QStringLiteral("/")) const;
    QUrl tlsUrl(const QString& pathAndQuery = QStringLiteral("/")) const;

    // Serves `path` (without query) with a fixed answer or a handler; replaces
    // a standard page of the same path.
    void setPage(const QByteArray& path, const QByteArray& html);
    void setResponse(const QByteArray& path, const Response& response);
    void setHandler(const QByteArray& path, Handler handler);

    // What was received, oldest first.
    QList<Request> requests() const { return m_requests; }
    // Requests whose path (without query) is `path`.
    QList<Request> requestsFor(const QByteArray& path) const;
    bool wasRequested(const QByteArray& path) const { return !requestsFor(path).isEmpty(); }
    void clearRequests() { m_requests.clear(); }

signals:
    void requestReceived(const HttpTestServer::Request& request);

private:
    void addStandardPages();
    void accept(QTcpSocket* socket, bool tls);
    void onReadyRead(QTcpSocket* socket, bool tls);
    void respond(QTcpSocket* socket, const Request& request);

    QTcpServer* m_server = nullptr;
    QString m_host = QStringLiteral("127.0.0.1");
    QTcpServer* m_tlsServer = nullptr;
    std::unique_ptr<QTemporaryDir> m_certDir;
    QString m_tlsError;
    QSslCertificate m_certificate;
    QHash<QByteArray, Handler> m_handlers;
    QList<Request> m_requests;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QList<QPointer<QTcpSocket>> m_heldOpen;
};

// While it lives, this process trusts the certificate of a test server's TLS
// listener as it trusts the system's authorities.
class TrustedTestServer {
public:
    explicit TrustedTestServer(const HttpTestServer& server)
    {
        QSslConfiguration trusting = m_saved;
        trusting.addCaCertificate(server.tlsCertificate());
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    ~TrustedTestServer() { QSslConfiguration::setDefaultConfiguration(m_saved); }
    TrustedTestServer(const TrustedTestServer&) = delete;
    TrustedTestServer& operator=(const TrustedTestServer&) = delete;

private:
    QSslConfiguration m_saved = QSslConfiguration::defaultConfiguration();
};
