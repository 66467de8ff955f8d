// HTTP for what the programs fetch outside the engine: the update program's
// texts and files and the favourites' icons. Every fetch is one GET over a
// connection of its own (https through TLS with the system's trust, never
// through a cache, and through a proxy only when the caller names one: never
// the application proxy), read with HttpAnswerReader, so that an answer
// counts only when it arrived whole: a connection that fails, is reset or
// closes before the answer's end (a chunked answer without its last chunk,
// fewer bytes than announced), or sends nothing for the time limit, is a
// failure with its reason.
#pragma once
#include "platform/httpanswer.h"

#include <QByteArray>
#include <QNetworkProxy>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>

class QTcpSocket;
class QTimer;

namespace net {

// One GET and its answer. Create, connect the signals, then Start. The
// signals come on the creating thread; after Ended or Stop none follows.
class HttpGet : public QObject {
    Q_OBJECT
public:
    // `idleTimeoutMs`: the longest wait for the connection, for the answer
    // and between two reads of its bytes. `readBuffer`: how much the
    // connection may hold ahead of what the signals have handed on.
    HttpGet(const QUrl& url, int idleTimeoutMs, qint64 readBuffer, QObject* parent = nullptr);
    ~HttpGet() override;

    // The proxy to go through, named before Start: an HTTP proxy is asked
    // for an http address in absolute form and for an https one through a
    // tunnel (CONNECT); a SOCKS5 proxy carries both. Any other type: straight
    // to the server, as without one.
    void SetProxy(const QNetworkProxy& proxy) { m_proxy = proxy; }

    void Start();
    // Ends the exchange without further signals and closes the connection;
    // the object deletes itself later. Safe inside its own signals.
    void Stop();

    QUrl Url() const { return m_url; }
    // The answer as read so far: status, fields, announced length.
    const HttpAnswerReader& Answer() const { return m_answer; }
    // The exchange ended because nothing came for the time limit.
    bool TimedOut() const { return m_timedOut; }

signals:
    // Connecting to "host:port".
    void Connecting(const QString& address);
    // The status line and the fields have arrived.
    void HeadArrived();
    // Bytes of the body, as they arrive.
    void BodyArrived(const QByteArray& bytes);
    // The answer is whole (`error` empty) or failed (why).
    void Ended(const QString& error);

private:
    void SendRequest();
    void OnData();
    void OnClosed();
    void OnSocketError();
    void OnIdle();
    void Take(const QByteArray& bytes);
    void End(const QString& error);
    void CloseSocket();

    QUrl m_url;
    QNetworkProxy m_proxy{QNetworkProxy::NoProxy};
    bool m_absoluteForm = false; // the request goes to an HTTP proxy as it is
    QString m_connectHost;       // where the connection goes
    int m_idleTimeoutMs;
    qint64 m_readBuffer;
    HttpAnswerReader m_answer;
    QPointer<QTcpSocket> m_socket;
    QTimer* m_idle;
    bool m_stopped = false;
    bool m_timedOut = false;
};

struct FetchResult {
    int status = 0;          // HTTP status of the final answer; 0 when none came
    QByteArray body;         // at most maxBytes of the body; empty when the fetch failed
    bool truncated = false;  // the body was longer than maxBytes (the rest was not read)
    QString error;           // why the answer did not arrive whole; empty when it did
    bool ok() const { return status == 200 && error.isEmpty(); }
};

// Starts a fetch and returns at once; `done` is called once, on the calling
// thread, when the answer is whole, has passed maxBytes (its first maxBytes
// are kept and `truncated` is set), has failed, or no data came for
// timeoutMs. Redirects are followed only within the same host. When
// `context` is destroyed first, the fetch stops and `done` is not called.
// Every request of the fetch goes through `proxy` (see HttpGet::SetProxy).
void FetchText(const QUrl& url, qsizetype maxBytes, QObject* context,
               std::function<void(const FetchResult&)> done, int timeoutMs = 30000,
               const QNetworkProxy& proxy = QNetworkProxy(QNetworkProxy::NoProxy));

// A redirect from `from` to `to` that a fetch follows: the same host and
// port over http or https (or the same host from http to https).
bool IsSameHostRedirect(const QUrl& from, const QUrl& to);

} // namespace net
