/*
 * Serves canned HTTP answers to tests over plain TCP and, once its TLS half is started, over TLS,
 * with both listeners sharing one handler table. Construction fills that table with standard
 * pages, which a test may replace before or after starting. Bytes from a socket collect in a
 * buffer of its own until a whole request is there; the request is then recorded, announced by
 * signal and answered from the table. An answer can also be cut short, reset, stalled, chunked or
 * streamed. Everything runs on socket signals, so the owning thread needs a running event loop.
 */
#include "support/HttpTestServer.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QNetworkProxy>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <sys/socket.h>

namespace {

// A status not listed gets the neutral word "Status", so a handler may return any number without
// an entry here.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// The result declares UTF-8 in its own markup, so a page in another encoding has to be built
// without this helper.
QByteArray page(const QByteArray& title, const QByteArray& body)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body>" + body
        + "</body></html>";
}

// A link or button that fills the top-left 400x300 pixels of the page, so
// that a click at (100, 100) hits it.
const QByteArray kBigBlock = "display:block;position:absolute;left:0;top:0;width:400px;height:300px;";

// Encoded at run time so that the engine gets a picture it can really decode. The fill is needed
// because a new QImage has undefined pixels.
QByteArray pngPicture()
{
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// Leaves the remaining fields of the answer at their defaults; callers that want a stall, such as
// "/never", set them on the result.
HttpTestServer::Response fixed(const QByteArray& contentType, const QByteArray& body, int status = 200)
{
    HttpTestServer::Response r;
    r.status = status;
    r.contentType = contentType;
    r.body = body;
    return r;
}

// Ends an answer's connection: closed once everything is written, or reset
// (RST) once what was written has left this side.
void finish(QTcpSocket* socket, HttpTestServer::Response::End end)
{
    // disconnectFromHost still sends what is queued before it closes, so callers may call this
    // straight after write().
    if (end != HttpTestServer::Response::End::Reset) {
        socket->disconnectFromHost();
        return;
    }
    auto reset = [socket] {
        // Lingering switched on with a time of 0 makes the close send RST in place of the usual
        // FIN. The option has to be set before abort(), which gives up the descriptor.
        const linger hard{1, 0};
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        socket->abort();
    };
    if (socket->bytesToWrite() == 0) {
        reset();
        return;
    }
    // Data is still queued in Qt, and abort() would discard it, so the reset waits for the queue
    // to drain. bytesWritten can come several times for one answer; the state test keeps the reset
    // to a socket that is still connected.
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket, reset] {
        if (socket->bytesToWrite() == 0 && socket->state() == QAbstractSocket::ConnectedState)
            reset();
    });
}

} // namespace

HttpTestServer::HttpTestServer(QObject* parent) : QObject(parent) { addStandardPages(); }

HttpTestServer::~HttpTestServer()
{
    for (const auto& s : m_heldOpen)
        if (s)
            s->abort();
}

// Paths are matched whole before their first folder is tried, so "/frame/one" and "/res/app.js"
// need entries of their own, while one "/page" handler covers "/page/a", "/page/b" and so on.
void HttpTestServer::addStandardPages()
{
    setPage("/", page("Index", "<a id=\"a\" href=\"/page/a\">A</a> <a id=\"b\" href=\"/page/b\">B</a>"));
    // /page/<name>: a page titled "Page <name>" that links to page a.
    setHandler("/page", [](const Request& req) {
        // Drops the six characters of "/page/": "/page/linked" gives "linked", hence the title
        // "Page linked".
        const QByteArray name = req.pathOnly().mid(6);
        return fixed("text/html; charset=utf-8",
                     page("Page " + name, "<p>" + name + "</p><a id=\"link\" href=\"/page/a\">a</a>"));
    });
    setPage("/links", page("Links", "<a id=\"link\" style=\"" + kBigBlock + "\" href=\"/page/linked\">go</a>"));
    setPage("/frames",
            page("Frames", "<iframe id=\"f1\" src=\"/frame/one\"></iframe><iframe id=\"f2\" src=\"/frame/two\"></iframe>"));
    setPage("/frame/one", page("Frame one", "<p>one</p><iframe id=\"inner\" src=\"/frame/inner\"></iframe>"));
    setPage("/frame/two", page("Frame two", "<p>two</p>"));
    setPage("/frame/inner", page("Frame inner", "<p>inner</p>"));
    // The title changes before the window is opened, so a test can tell a click that missed from a
    // popup that was blocked.
    setPage("/popup-click",
            page("Popup click", "<button id=\"open\" style=\"" + kBigBlock
                                    + "\" onclick=\"document.title='clicked';window.open('/page/popped')\">open</button>"));
    // Opens its window from a timer, without any user gesture, unlike "/popup-click".
    setPage("/popup-timer",
            page("Popup timer", "<script>setTimeout(function(){ window.open('/page/timed'); }, 100);</script>"));
    setPage("/images", page("Images", "<img id=\"pic\" src=\"/res/pic.png\" width=\"40\" height=\"40\">"));
    setPage("/scripts", page("Scripts", "<script src=\"/res/app.js\"></script>"));
    setPage("/media", page("Media", "<video id=\"v\" src=\"/res/clip.webm\" autoplay muted></video>"
                                    "<audio id=\"s\" src=\"/res/sound.ogg\" autoplay></audio>"));
    // An object the engine shows with a plug-in of its own (the PDF viewer).
    setPage("/object", page("Object", "<object id=\"o\" data=\"/res/doc.pdf\" type=\"application/pdf\""
                                      " width=\"200\" height=\"200\"></object>"));
    // A form in GBK: "中文" is D6D0 CEC4 in code page 936.
    setResponse("/form-gbk",
                fixed("text/html; charset=gbk",
                      "<!DOCTYPE html><html><head><meta charset=\"gbk\"><title>Form</title></head><body>"
                      "<form id=\"f\" method=\"post\" action=\"/form/submit\">"
                      "<input name=\"q\" value=\"\xD6\xD0\xCE\xC4\"><input type=\"submit\" id=\"go\"></form>"
                      "</body></html>"));
    setPage("/form/submit", page("Submitted", "<p>received</p>"));
    // The markup stops inside an open paragraph and the connection is held, so the title can
    // arrive while the page is still loading.
    Response never = fixed("text/html; charset=utf-8", "<!DOCTYPE html><html><head><title>Never</title></head><body><p>");
    never.neverFinish = true;
    setResponse("/never", never);
    setResponse("/secure", fixed("text/html; charset=utf-8", page("Secure", "<p>secret</p>")));

    setResponse("/res/pic.png", fixed("image/png", pngPicture()));
    setResponse("/res/app.js", fixed("application/javascript", "document.title = 'script ran';"));
    // Zero bytes are not playable media; the entry serves to have the request made and answered
    // with a media type.
    setResponse("/res/clip.webm", fixed("video/webm", QByteArray(64, '\0')));
    setResponse("/res/sound.ogg", fixed("audio/ogg", QByteArray(64, '\0')));
    setResponse("/res/doc.pdf", fixed("application/pdf", "%PDF-1.1\n%%EOF\n"));
}

bool HttpTestServer::start() { return start(QHostAddress(QHostAddress::LocalHost)); }

// Port 0 lets the system choose a free port, which url() reads back. A further call changes
// nothing, even with another address, and only reports whether the first one is listening.
bool HttpTestServer::start(const QHostAddress& address)
{
    if (m_server)
        return m_server->isListening();
    m_host = address.toString();
    m_server = new QTcpServer(this);
    // A listener on another address than loopback would otherwise ask the
    // application proxy, which a test may have set.
    m_server->setProxy(QNetworkProxy::NoProxy);
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket* s = m_server->nextPendingConnection())
            accept(s, false);
    });
    return m_server->listen(address, 0);
}

// A failure before the server object is made leaves m_tlsServer null, so a later call tries again
// from the beginning. After a failed listen the object stays, and later calls return false. The
// reason is in m_tlsError.
bool HttpTestServer::startTls()
{
    if (m_tlsServer)
        return m_tlsServer->isListening();
    if (!QSslSocket::supportsSsl()) {
        m_tlsError = QStringLiteral("no TLS support in this Qt");
        return false;
    }
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty()) {
        m_tlsError = QStringLiteral("openssl not installed");
        return false;
    }
    m_certDir = std::make_unique<QTemporaryDir>();
    const QString key = m_certDir->filePath(QStringLiteral("key.pem"));
    const QString cert = m_certDir->filePath(QStringLiteral("cert.pem"));
    QProcess p;
    p.start(openssl, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                      QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                      QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("2"),
                      QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                      QStringLiteral("subjectAltName=IP:127.0.0.1")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        m_tlsError = QStringLiteral("openssl failed: ") + QString::fromLocal8Bit(p.readAllStandardError());
        return false;
    }
    QFile kf(key), cf(cert);
    if (!kf.open(QIODevice::ReadOnly) || !cf.open(QIODevice::ReadOnly)) {
        m_tlsError = QStringLiteral("cannot read the certificate");
        return false;
    }
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setPrivateKey(QSslKey(kf.readAll(), QSsl::Rsa));
    m_certificate = QSslCertificate(cf.readAll());
    conf.setLocalCertificate(m_certificate);
    // No certificate is asked of the client.
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    auto* server = new QSslServer(this);
    server->setSslConfiguration(conf);
    m_tlsServer = server;
    connect(server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket* s = m_tlsServer->nextPendingConnection())
            accept(s, true);
    });
    if (!server->listen(QHostAddress::LocalHost, 0)) {
        m_tlsError = server->errorString();
        return false;
    }
    return true;
}

QUrl HttpTestServer::url(const QString& pathAndQuery) const
{
    // The path goes in last: an escape in it such as "%20" would otherwise be taken for a place
    // marker by a following arg(). The port is 0 until start() has been called.
    return QUrl(QStringLiteral("http://%1:%2%3").arg(m_host).arg(m_server ? m_server->serverPort() : 0).arg(pathAndQuery));
}

QUrl HttpTestServer::tlsUrl(const QString& pathAndQuery) const
{
    return QUrl(
        QStringLiteral("https://127.0.0.1:%1%2").arg(m_tlsServer ? m_tlsServer->serverPort() : 0).arg(pathAndQuery));
}

void HttpTestServer::setPage(const QByteArray& path, const QByteArray& html)
{
    setResponse(path, fixed("text/html; charset=utf-8", html));
}

// The handler holds its own copy, so changing the caller's object afterwards has no effect.
// Setting a path again replaces its earlier answer.
void HttpTestServer::setResponse(const QByteArray& path, const Response& response)
{
    m_handlers.insert(path, [response](const Request&) { return response; });
}

void HttpTestServer::setHandler(const QByteArray& path, Handler handler) { m_handlers.insert(path, std::move(handler)); }

QList<HttpTestServer::Request> HttpTestServer::requestsFor(const QByteArray& path) const
{
    QList<Request> out;
    for (const Request& r : m_requests)
        if (r.pathOnly() == path)
            out.append(r);
    return out;
}

void HttpTestServer::accept(QTcpSocket* socket, bool tls)
{
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, tls] { onReadyRead(socket, tls); });
    // Deletion is deferred because this runs inside a signal of the socket itself.
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        m_buffers.remove(socket);
        socket->deleteLater();
    });
    // Bytes may have arrived before readyRead was connected, and no further signal is certain to
    // come for them.
    if (socket->bytesAvailable() > 0)
        onReadyRead(socket, tls);
}

// Can be entered with part of a request or with several. An incomplete one stays in the buffer and
// is parsed again from its start when more bytes come.
void HttpTestServer::onReadyRead(QTcpSocket* socket, bool tls)
{
    QByteArray& buf = m_buffers[socket];
    buf += socket->readAll();
    for (;;) {
        const int end = buf.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buf.left(end).split('\n');
        Request req;
        req.tls = tls;
        // Splitting at '\n' leaves a '\r' on the line, which trimmed() removes. "GET /page/a?x=1
        // HTTP/1.1" gives the method "GET" and the path "/page/a?x=1"; a missing part becomes
        // empty.
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        req.method = first.value(0);
        req.path = first.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            // Names are stored in lower case, so look them up that way, as with "content-length"
            // below.
            if (colon > 0)
                req.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        // With the blank line found at 50 and a length of 10, the request is complete at 64 bytes:
        // 50, the 4 of the separator, and the body.
        const int length = req.headers.value("content-length", "0").toInt();
        if (buf.size() < end + 4 + length)
            return; // wait for the rest of the body
        req.body = buf.mid(end + 4, length);
        buf.remove(0, end + 4 + length);
        // Recorded and announced before it is answered, so a test sees the request even when its
        // answer never ends.
        m_requests.append(req);
        emit requestReceived(req);
        respond(socket, req);
        // Ending the answer can disconnect the socket at once, and the disconnected handler then
        // removes the entry that buf refers to. buf must not be touched again in that case.
        if (socket->state() != QAbstractSocket::ConnectedState)
            return;
    }
}

void HttpTestServer::respond(QTcpSocket* socket, const Request& request)
{
    const QByteArray path = request.pathOnly();
    Handler handler = m_handlers.value(path);
    if (!handler) {
        // A handler for a folder serves everything below it.
        const int slash = path.indexOf('/', 1);
        // Only the first folder is tried: "/page/a/b" looks up "/page", not "/page/a". A path with
        // no second slash goes straight to the 404 answer.
        if (slash > 0)
            handler = m_handlers.value(path.left(slash));
    }
    Response r = handler ? handler(request) : fixed("text/html; charset=utf-8", page("Not Found", "<p>404</p>"), 404);
    // Raw bytes replace the whole answer, status line included; of the other fields, only
    // neverFinish and end still count.
    if (!r.raw.isEmpty()) {
        socket->write(r.raw);
        if (r.neverFinish) {
            socket->flush();
            m_heldOpen.append(socket);
        } else {
            finish(socket, r.end);
        }
        return;
    }

    QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reasonPhrase(r.status) + "\r\n";
    head += "Content-Type: " + r.contentType + "\r\n";
    head += "Cache-Control: no-store\r\n";
    for (const auto& h : r.headers)
        head += h.first + ": " + h.second + "\r\n";
    // Tested before chunking and streaming, so a held answer ignores both. flush() hands the first
    // part to the system now.
    if (r.neverFinish) {
        // No end: the page stays loading until the client gives up or the
        // server goes away (with a length, the answer stalls mid-file).
        if (r.announcedLength >= 0)
            head += "Content-Length: " + QByteArray::number(r.announcedLength) + "\r\n";
        head += "Connection: keep-alive\r\n\r\n";
        socket->write(head + r.body);
        socket->flush();
        m_heldOpen.append(socket);
        return;
    }
    // A body of 10 bytes with a chunkSize of 4 goes out as pieces of 4, 4 and 2, each after its
    // size in hexadecimal. Without the closing zero chunk the client can tell that the body was
    // cut off.
    if (r.chunkSize > 0) {
        head += "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
        QByteArray body;
        for (qsizetype at = 0; at < r.body.size(); at += r.chunkSize) {
            const QByteArray piece = r.body.mid(at, r.chunkSize);
            body += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
        }
        if (r.end == Response::End::Complete)
            body += "0\r\n\r\n";
        socket->write(head + body);
        finish(socket, r.end);
        return;
    }
    // -1 announces the true size: a body of 5 bytes with 100 streamed bytes gives 105. A value
    // from 0 up is sent as it is, even if it disagrees with the body; anything below -1 sends no
    // length, and the close marks the end.
    if (r.announcedLength == -1)
        head += "Content-Length: " + QByteArray::number(r.body.size() + r.streamBytes) + "\r\n";
    else if (r.announcedLength >= 0)
        head += "Content-Length: " + QByteArray::number(r.announcedLength) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head + r.body);
    if (r.streamBytes <= 0) {
        finish(socket, r.end);
        return;
    }
    // Shared because each copy of the lambda, the connected one and the one called here, must
    // count down the same number.
    auto left = std::make_shared<qint64>(r.streamBytes);
    const Response::End end = r.end;
    auto feed = [socket, left, end] {
        constexpr qint64 chunk = 64 * 1024;
        // Refills only while less than 64 KiB is queued, so a huge answer never sits in memory
        // whole. For 100000 bytes the first round queues 65536, and the remaining 34464 follow
        // once the queue has drained below the mark.
        while (*left > 0 && socket->bytesToWrite() < chunk) {
            const qint64 n = std::min(chunk, *left);
            socket->write(QByteArray(n, 'z'));
            *left -= n;
        }
        if (*left == 0) {
            *left = -1;
            // The count is now -1, so the bytesWritten signals still to come for the last piece do
            // not finish the answer a second time.
            finish(socket, end);
        }
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, feed);
    feed();
}
