#include "platform/instance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <unistd.h>

namespace instance {

namespace {

constexpr qint64 kMaxRequestBytes = 1024 * 1024;

QJsonObject ExchangeWith(const QString& endpoint, const QJsonObject& request, int timeoutMs, bool* ok)
{
    *ok = false;
    QLocalSocket socket;
    socket.connectToServer(endpoint);
    if (!socket.waitForConnected(timeoutMs))
        return {};
    socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return {};
    QByteArray reply;
    while (!reply.contains('\n')) {
        if (!socket.waitForReadyRead(timeoutMs))
            return {};
        reply += socket.readAll();
    }
    socket.disconnectFromServer();
    const QJsonDocument doc = QJsonDocument::fromJson(reply.left(reply.indexOf('\n')));
    if (!doc.isObject())
        return {};
    *ok = doc.object().value(QStringLiteral("ok")).toBool();
    return doc.object();
}

QJsonObject Exchange(const QJsonObject& request, int timeoutMs, bool* ok)
{
    return ExchangeWith(EndpointName(), request, timeoutMs, ok);
}

bool Simple(const QString& op, int timeoutMs)
{
    bool ok;
    Exchange(QJsonObject{{QStringLiteral("op"), op}}, timeoutMs, &ok);
    return ok;
}

// The endpoints of instances running beside the endpoint's holder: the main
// name, a dot and the process id.
QString BesideName(qint64 pid) { return EndpointName() + QLatin1Char('.') + QString::number(pid); }

// The main endpoint and every endpoint beside it that exists now.
QStringList AllEndpoints()
{
    const QFileInfo main(EndpointName());
    QStringList out{main.absoluteFilePath()};
    const QString prefix = main.fileName() + QLatin1Char('.');
    const QDir dir = main.absoluteDir();
    for (const QString& name : dir.entryList(QDir::System | QDir::Files | QDir::Hidden)) {
        bool isNumber = false;
        if (name.startsWith(prefix) && (name.mid(prefix.size()).toLongLong(&isNumber), isNumber))
            out.append(dir.filePath(name));
    }
    return out;
}

} // namespace

QString EndpointName()
{
    const QString overridden = qEnvironmentVariable("CORVANE_INSTANCE_ENDPOINT");
    if (!overridden.isEmpty())
        return overridden;
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty() || !QDir(dir).exists())
        dir = QDir::tempPath();
    // The topic holds characters a socket name should not; its hash plus the
    // user id make the name unique per user.
    const QByteArray hash = QCryptographicHash::hash(QString::fromUtf16(kLinkTopic).toUtf8(),
                                                     QCryptographicHash::Sha1).toHex().left(12);
    return dir + QStringLiteral("/CorvaneIE-%1-%2").arg(getuid()).arg(QString::fromLatin1(hash));
}

InstanceServer::InstanceServer(QObject* parent) : QObject(parent), m_gatherTimer(this)
{
    m_gatherTimer.setSingleShot(true);
    connect(&m_gatherTimer, &QTimer::timeout, this, &InstanceServer::ActOnGathered);
}

InstanceServer::~InstanceServer() { Close(); }

bool InstanceServer::Listen()
{
    if (m_server && m_server->isListening())
        return true;
    if (!m_server) {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &InstanceServer::OnNewConnection);
    }
    m_beside = false;
    const QString name = EndpointName();
    // Listening replaces a socket file that is in the way, so ask first
    // whether a live instance answers on it; one that does not is a leftover
    // of an instance that died, and is replaced.
    if (QFile::exists(name)) {
        if (client::IsRunning(500))
            return false;
        QLocalServer::removeServer(name);
    }
    return m_server->listen(name);
}

bool InstanceServer::ListenOn(const QString& name)
{
    if (!m_server) {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &InstanceServer::OnNewConnection);
    }
    // The name holds this process's id: a file of that name is a leftover.
    QLocalServer::removeServer(name);
    return m_server->listen(name);
}

bool InstanceServer::ListenBeside()
{
    if (m_server && m_server->isListening())
        return true;
    m_beside = true;
    return ListenOn(BesideName(QCoreApplication::applicationPid()));
}

void InstanceServer::Close()
{
    if (m_server)
        m_server->close();
}

bool InstanceServer::IsListening() const { return m_server && m_server->isListening(); }

void InstanceServer::OnNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket]() { OnReadyRead(socket); });
        if (socket->bytesAvailable() > 0)
            OnReadyRead(socket);
    }
}

void InstanceServer::OnReadyRead(QLocalSocket* socket)
{
    QByteArray buffered = socket->property("buffered").toByteArray() + socket->readAll();
    if (buffered.size() > kMaxRequestBytes) {
        socket->abort();
        return;
    }
    const qsizetype end = buffered.indexOf('\n');
    if (end < 0) {
        socket->setProperty("buffered", buffered);
        return;
    }
    socket->setProperty("buffered", QByteArray());
    const QJsonDocument doc = QJsonDocument::fromJson(buffered.left(end));
    const QJsonObject request = doc.object();
    const QString op = request.value(QStringLiteral("op")).toString();
    QJsonObject reply{{QStringLiteral("ok"), true}};
    // Answer before acting: acting may close the window (and the server).
    bool known = true;
    int pageId = -1;
    if (m_beside && op != QLatin1String("ping") && op != QLatin1String("close")) {
        // Beside the endpoint's holder only the update program is answered.
        known = false;
        reply.insert(QStringLiteral("ok"), false);
    } else if (op == QLatin1String("ping")) {
    } else if (op == QLatin1String("execute") || op == QLatin1String("front")
               || op == QLatin1String("close")) {
    } else if (op == QLatin1String("appobject")) {
        pageId = ApplicationObjectHandler ? ApplicationObjectHandler() : -1;
        reply.insert(QStringLiteral("ok"), pageId >= 0);
        reply.insert(QStringLiteral("page"), pageId);
    } else if (op == QLatin1String("navigate")) {
        const bool done = NavigateHandler
            && NavigateHandler(request.value(QStringLiteral("page")).toInt(-1),
                               request.value(QStringLiteral("url")).toString());
        reply.insert(QStringLiteral("ok"), done);
    } else {
        known = false;
        reply.insert(QStringLiteral("ok"), false);
    }
    socket->write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
    socket->flush();
    if (!known)
        return;
    // Acted on from the event loop, after this read has returned: acting
    // may run a dialog's own loop, in which the client's disconnection
    // deletes this socket while its read would still be unwinding.
    if (op == QLatin1String("execute") || op == QLatin1String("front") || op == QLatin1String("close"))
        Gather({op, request.value(QStringLiteral("text")).toString()});
}

void InstanceServer::Gather(Request request)
{
    m_gathered.append(std::move(request));
    if (!m_gatherTimer.isActive())
        m_gatherSince.start();
    else if (m_gatherSince.elapsed() >= m_gatherMostMs)
        return;
    m_gatherTimer.start(m_gatherGapMs);
}

void InstanceServer::ActOnGathered()
{
    // One at a time from the front: a request acted on in a dialog's loop
    // that an earlier one runs keeps its place behind it. Acting may end
    // this server.
    const QPointer<InstanceServer> self(this);
    while (self && !m_gathered.isEmpty()) {
        const Request r = m_gathered.takeFirst();
        if (r.op == QLatin1String("execute"))
            emit ExecuteReceived(r.text);
        else if (r.op == QLatin1String("front"))
            emit BringToFrontRequested();
        else if (r.op == QLatin1String("close"))
            emit CloseRequested();
    }
}

namespace client {

bool IsRunning(int timeoutMs) { return Simple(QStringLiteral("ping"), timeoutMs); }

bool Execute(const QString& commandLine, int timeoutMs)
{
    bool ok;
    Exchange(QJsonObject{{QStringLiteral("op"), QStringLiteral("execute")},
                         {QStringLiteral("text"), commandLine}},
             timeoutMs, &ok);
    return ok;
}

bool BringToFront(int timeoutMs) { return Simple(QStringLiteral("front"), timeoutMs); }

bool RequestClose(int timeoutMs) { return Simple(QStringLiteral("close"), timeoutMs); }

bool RequestCloseAll(int timeoutMs)
{
    bool any = false;
    for (const QString& endpoint : AllEndpoints()) {
        bool ok = false;
        ExchangeWith(endpoint, QJsonObject{{QStringLiteral("op"), QStringLiteral("close")}}, timeoutMs, &ok);
        any = any || ok;
    }
    return any;
}

bool AnyRunning(int timeoutMs)
{
    for (const QString& endpoint : AllEndpoints()) {
        bool ok = false;
        ExchangeWith(endpoint, QJsonObject{{QStringLiteral("op"), QStringLiteral("ping")}}, timeoutMs, &ok);
        if (ok)
            return true;
    }
    return false;
}

int RequestApplicationObject(int timeoutMs)
{
    bool ok;
    const QJsonObject reply = Exchange(QJsonObject{{QStringLiteral("op"), QStringLiteral("appobject")}},
                                       timeoutMs, &ok);
    return ok ? reply.value(QStringLiteral("page")).toInt(-1) : -1;
}

bool Navigate(int pageId, const QString& url, int timeoutMs)
{
    bool ok;
    Exchange(QJsonObject{{QStringLiteral("op"), QStringLiteral("navigate")},
                         {QStringLiteral("page"), pageId},
                         {QStringLiteral("url"), url}},
             timeoutMs, &ok);
    return ok;
}

} // namespace client
} // namespace instance
