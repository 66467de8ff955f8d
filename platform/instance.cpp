#include "platform/instance.h"
#include "platform/instancefolder.h"
#include "platform/toldonce.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMutex>
#include <QPointer>
#include <QSet>
#include <algorithm>
#include <map>
#include <utility>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace instance {

using namespace detail;

namespace {

// The user id of the process at the other end of a connected local socket.
std::optional<uid_t> PeerUid(qintptr fd)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    if (fd < 0 || ::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return std::nullopt;
    return cred.uid;
}

// Whether path is a socket file of this user's; when it is another user's
// (or not a socket), a notice says so.
bool OwnSocketFile(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    if (S_ISSOCK(st.st_mode) && st.st_uid == Me())
        return true;
    Notice(QStringLiteral("Instance endpoint %1 belongs to user %2%3: not used")
               .arg(path)
               .arg(st.st_uid)
               .arg(S_ISSOCK(st.st_mode) ? QString() : QStringLiteral(" and is no socket")));
    return false;
}


// The endpoints in a folder: the main file name first, then the names
// beside it (the main name, a dot and a process id) by process id.
QStringList EndpointsIn(const QString& folder)
{
    const QDir dir(folder);
    const QString main = MainFileName();
    const QString prefix = main + QLatin1Char('.');
    QList<std::pair<qint64, QString>> beside;
    bool hasMain = false;
    for (const QString& name : dir.entryList(QDir::System | QDir::Files | QDir::Hidden)) {
        if (name == main) {
            hasMain = true;
            continue;
        }
        bool isNumber = false;
        const qint64 pid = name.startsWith(prefix) ? name.mid(prefix.size()).toLongLong(&isNumber) : 0;
        if (isNumber)
            beside.append({pid, dir.filePath(name)});
    }
    std::sort(beside.begin(), beside.end());
    QStringList out;
    if (hasMain)
        out.append(dir.filePath(main));
    for (const auto& b : beside)
        out.append(b.second);
    return out;
}

QString BesideName(const QString& main, qint64 pid) { return main + QLatin1Char('.') + QString::number(pid); }

// ---- Closing -------------------------------------------------------------------

// A browser whose close is under way holds the lock of a mark beside its
// endpoint (the main name, ".closing-" and its process id) until it ends;
// the kernel lets go of it however the process ends.
QString ClosingMarkPrefix() { return MainFileName() + QStringLiteral(".closing-"); }

std::function<void(const QString&)>& closingHandOff()
{
    static std::function<void(const QString&)> handOff;
    return handOff;
}

// A request taken while the close was beginning: a command line goes to a
// new start.
void HandOffWhileClosing(const Request& r)
{
    if (r.op == RequestOp::Execute && !r.text.isEmpty() && closingHandOff())
        closingHandOff()(r.text);
}

// The servers of this process. Never destroyed: a server kept in a static
// of the program goes after the statics of this file.
QList<InstanceServer*>& servers()
{
    static auto* all = new QList<InstanceServer*>;
    return *all;
}

// The closing marks this process holds (open and locked until they go).
struct HeldMark {
    QByteArray path;
    int fd;
};
QList<HeldMark>& heldMarks()
{
    static auto* marks = new QList<HeldMark>;
    return *marks;
}

// Whether the process pid lives (one of another user's counts).
bool ProcessLives(qint64 pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM); }

// Whether a browser holds a closing mark in folder now. The marks that
// browsers which have ended without removing theirs (killed) left are
// removed: only names that are exactly a mark's, of a process that no
// longer lives, whose lock no one holds.
bool ClosingIn(const QString& folder)
{
    bool closing = false;
    const QDir dir(folder);
    const QString prefix = ClosingMarkPrefix();
    for (const QString& name : dir.entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System)) {
        const QString number = name.mid(prefix.size());
        bool isNumber = number.size() <= 10
            && std::all_of(number.begin(), number.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        const qint64 pid = isNumber ? number.toLongLong(&isNumber) : 0;
        if (!isNumber)
            continue;
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != Me())
            continue;
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat opened {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (!ProcessLives(pid) && ::fstat(fd, &opened) == 0 && opened.st_ino == st.st_ino && opened.st_dev == st.st_dev)
                ::unlink(path.constData());
        } else if (errno == EWOULDBLOCK) {
            closing = true;
        }
        ::close(fd);
    }
    return closing;
}

// ---- The client's exchange -----------------------------------------------------

// One request to one endpoint: whether it went out (a browser may act on
// a request it never answered, unless it is a command line, which it acts
// on only once this start has committed it), and the reply, when one came
// in time.
struct Exchange {
    bool sent = false;
    std::optional<Reply> reply;
};

Exchange ExchangeOnce(const QString& endpoint, const Request& request, int connectMs, int timeoutMs)
{
    Exchange out;
    if (!OwnSocketFile(endpoint))
        return out;
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(endpoint);
    if (!socket.waitForConnected(std::min(connectMs, timeoutMs)))
        return out;
    const std::optional<uid_t> peer = PeerUid(socket.socketDescriptor());
    if (peer != Me()) {
        Notice(QStringLiteral("Instance endpoint %1 is answered by user %2: not used")
                   .arg(endpoint, peer ? QString::number(*peer) : QStringLiteral("?")));
        socket.abort();
        return out;
    }
    out.sent = true;
    // A command line is committed once its "taken" came in time.
    Request sent = request;
    sent.commit = request.op == RequestOp::Execute;
    socket.write(FormatRequest(sent));
    if (!socket.waitForBytesWritten(int(std::max<qint64>(deadline.remainingTime(), 1))))
        return out;
    LineReader reader;
    std::optional<QByteArray> line;
    while (!(line = reader.Take())) {
        if (reader.Overflowed() || !socket.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1))))
            return out;
        reader.Add(socket.readAll());
    }
    out.reply = ParseReply(*line);
    if (sent.commit && out.reply && out.reply->ok) {
        // The line is the holder's once the commit is written; a commit
        // that cannot be written (the holder gave the connection up) leaves
        // it with this start, and the holder never acts on it.
        socket.write(FormatRequest(Request{RequestOp::Commit, {}, -1}));
        socket.flush();
        if (socket.bytesToWrite() > 0)
            socket.waitForBytesWritten(int(std::max<qint64>(deadline.remainingTime(), 100)));
        if (socket.bytesToWrite() > 0 || socket.state() != QLocalSocket::ConnectedState) {
            socket.abort();
            return Exchange{};
        }
    }
    socket.disconnectFromServer();
    return out;
}

std::optional<Reply> ExchangeWith(const QString& endpoint, const Request& request, int timeoutMs)
{
    return ExchangeOnce(endpoint, request, timeoutMs, timeoutMs).reply;
}

// The lock beside the main endpoint that its holder keeps while it lives.
QString ClaimFile() { return EndpointName() + QStringLiteral(".lock"); }

// Whether anyone listens on the socket file `path` of this user's: a
// connection is taken, or the listener's queue is full. Asked without
// waiting; no socket file of the user's counts as nobody.
enum class Listener { Nobody, NoSocket, Someone };
Listener ListenerOn(const QString& path, std::optional<uid_t>* listener = nullptr)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != Me())
        return Listener::NoSocket;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (size_t(name.size()) >= sizeof addr.sun_path)
        return Listener::Someone;
    memcpy(addr.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Listener::Someone;
    const int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    const int error = errno;
    if (rc == 0 && listener)
        *listener = PeerUid(fd);
    ::close(fd);
    if (rc == 0)
        return Listener::Someone;
    // Refused: the socket of a browser that has ended. Anything else (a
    // full queue among them) is not known to be dead.
    return error == ECONNREFUSED ? Listener::Nobody : error == ENOENT ? Listener::NoSocket : Listener::Someone;
}

// The first of the user's browsers that answers `request`; with
// `needOk`, the first that also grants it. *endpoint gets its name.
std::optional<Reply> AskFirst(const Request& request, int timeoutMs, bool needOk = false, QString* endpoint = nullptr)
{
    for (const QString& e : client::Endpoints()) {
        const std::optional<Reply> reply = ExchangeWith(e, request, timeoutMs);
        if (reply && (reply->ok || !needOk)) {
            if (endpoint)
                *endpoint = e;
            return reply;
        }
    }
    return std::nullopt;
}

bool AskFirstOk(RequestOp op, int timeoutMs)
{
    const std::optional<Reply> r = AskFirst(Request{op, {}, -1}, timeoutMs);
    return r && r->ok;
}

// The browser that offered the last application object.
QString& automationEndpoint()
{
    static QString endpoint;
    return endpoint;
}

} // namespace

StartRoad DecideStart(Holder holder, bool severalAllowed)
{
    switch (holder) {
    case Holder::None:
    case Holder::Dead: return StartRoad::Listen;
    case Holder::Closing: return StartRoad::WaitForEnd;
    case Holder::Took: return StartRoad::End;
    case Holder::Slow: return severalAllowed ? StartRoad::Beside : StartRoad::Ask;
    case Holder::Silent: return severalAllowed ? StartRoad::Beside : StartRoad::BesideUnanswered;
    }
    return StartRoad::Listen;
}


// ---- The endpoint's thread ------------------------------------------------------

// The listening socket and its connections, in a thread of their own. It
// answers what needs no window at once and hands the rest to the thread
// that owns the server; nothing here touches a window or a global of the
// program (notices go to the owning thread too).
class InstanceServer::Endpoint : public QObject {
public:
    explicit Endpoint(InstanceServer* owner) : m_owner(owner), m_sweep(this)
    {
        m_sweep.setInterval(1000);
        connect(&m_sweep, &QTimer::timeout, this, &Endpoint::Sweep);
    }

    bool Listen(const QString& name)
    {
        if (!m_server) {
            m_server = new QLocalServer(this);
            // The folder is the user's alone: the socket needs no mode of its
            // own, and without options the name is bound directly, so that of
            // two starts at once only one gets it.
            m_server->setSocketOptions(QLocalServer::NoOptions);
            connect(m_server, &QLocalServer::newConnection, this, &Endpoint::Accept);
        }
        const bool listening = m_server->listen(name);
        if (listening)
            m_sweep.start();
        return listening;
    }
    QString Name() const { return m_server && m_server->isListening() ? m_server->fullServerName() : QString(); }

    // Stops listening and ends every connection. The lines whose start
    // committed before the end are returned: they are the holder's.
    QList<Request> Close()
    {
        if (m_server)
            m_server->close();
        m_sweep.stop();
        QList<Request> committed;
        for (auto& [id, c] : m_connections)
            if (std::optional<Request> r = Retire(c))
                committed.append(*r);
        m_connections.clear();
        return committed;
    }

    // The owning thread's answer to an automation request.
    void Answered(quint64 id, const Reply& reply)
    {
        const auto found = m_connections.find(id);
        if (found == m_connections.end())
            return; // the client has gone
        Connection& c = found->second;
        c.waitingForWindow = false;
        Write(c, reply);
        Serve(id);
    }

private:
    struct Connection {
        QLocalSocket* socket = nullptr;
        LineReader reader;
        std::optional<Request> uncommitted; // "taken" written, the commit not read yet
        QElapsedTimer since;                // of the uncommitted request
        QList<Request> afterWrite;          // acted on once their reply is written (starts without commit)
        bool waitingForWindow = false;      // an automation request is with the owning thread
    };

    void Tell(const QString& text)
    {
        QMetaObject::invokeMethod(m_owner, [text] { Notice(text); }, Qt::QueuedConnection);
    }
    void Take(const Request& request)
    {
        InstanceServer* owner = m_owner;
        QMetaObject::invokeMethod(owner, [owner, request] { owner->Gather(request); }, Qt::QueuedConnection);
    }

    void Accept()
    {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            const std::optional<uid_t> peer = PeerUid(socket->socketDescriptor());
            if (peer != Me()) {
                Tell(QStringLiteral("Instance endpoint %1 refused a connection of user %2")
                         .arg(m_server->fullServerName(), peer ? QString::number(*peer) : QStringLiteral("?")));
                socket->abort();
                socket->deleteLater();
                continue;
            }
            const quint64 id = ++m_lastId;
            m_connections[id].socket = socket;
            connect(socket, &QLocalSocket::readyRead, this, [this, id] { Read(id); });
            connect(socket, &QLocalSocket::bytesWritten, this, [this, id] { Written(id); });
            // Later, never inside a write: a client that has gone is seen
            // as the reply is written to it, and the connection a write
            // was given must outlive the write.
            connect(socket, &QLocalSocket::disconnected, this, [this, id] { Gone(id); }, Qt::QueuedConnection);
            if (socket->bytesAvailable() > 0)
                Read(id);
        }
    }

    void Read(quint64 id)
    {
        const auto found = m_connections.find(id);
        if (found == m_connections.end())
            return;
        found->second.reader.Add(found->second.socket->readAll());
        Serve(id);
    }

    // Answers the complete lines that came, in order; stops while an
    // automation request of the connection is with the owning thread.
    void Serve(quint64 id)
    {
        for (;;) {
            const auto found = m_connections.find(id);
            if (found == m_connections.end())
                return;
            Connection& c = found->second;
            if (c.waitingForWindow)
                return;
            const std::optional<QByteArray> line = c.reader.Take();
            if (!line) {
                if (c.reader.Overflowed())
                    Drop(id);
                return;
            }
            const std::optional<Request> request = ParseRequest(*line);
            // Only the line right after a "taken" can commit it.
            const std::optional<Request> uncommitted = std::exchange(c.uncommitted, std::nullopt);
            if (request && request->op == RequestOp::Commit) {
                if (uncommitted)
                    Take(*uncommitted);
                continue; // a commit gets no reply
            }
            // A browser that is closing takes nothing more.
            if (!request || m_owner->m_closing) {
                Write(c, Reply{false, -1});
                continue;
            }
            switch (request->op) {
            case RequestOp::Ping:
            case RequestOp::Commit:
                Write(c, Reply{true, -1});
                break;
            case RequestOp::AppObject:
            case RequestOp::Navigate: {
                c.waitingForWindow = true;
                InstanceServer* owner = m_owner;
                const QDeadlineTimer deadline(kWindowAnswerMs);
                const Request r = *request;
                QMetaObject::invokeMethod(owner, [owner, id, r, deadline] { owner->AnswerForWindow(id, r, deadline); },
                                          Qt::QueuedConnection);
                return;
            }
            case RequestOp::Execute:
            case RequestOp::Front:
            case RequestOp::Close:
                if (!Write(c, Reply{true, -1}))
                    break; // the start never had its "taken"
                if (request->commit) {
                    c.uncommitted = *request;
                    c.since.start();
                } else if (c.socket->bytesToWrite() == 0) {
                    Take(*request);
                } else {
                    c.afterWrite.append(*request);
                }
                break;
            }
        }
    }

    // Writes a reply; false when the connection is gone.
    static bool Write(Connection& c, const Reply& reply)
    {
        c.socket->write(FormatReply(reply));
        c.socket->flush();
        return c.socket->state() == QLocalSocket::ConnectedState;
    }

    void Written(quint64 id)
    {
        const auto found = m_connections.find(id);
        if (found == m_connections.end() || found->second.socket->bytesToWrite() > 0)
            return;
        for (const Request& r : std::exchange(found->second.afterWrite, {}))
            Take(r);
    }

    // The client has gone: what it sent before is still read (a commit
    // among it), then the connection goes.
    void Gone(quint64 id)
    {
        Read(id);
        Drop(id);
    }

    void Drop(quint64 id)
    {
        const auto found = m_connections.find(id);
        if (found == m_connections.end())
            return;
        Connection c = std::move(found->second);
        m_connections.erase(found);
        c.socket->disconnect(this);
        c.socket->abort();
        c.socket->deleteLater();
    }

    // Gives up a connection. A start whose "taken" is not committed yet
    // may be writing its commit right now: reading is shut first (a commit
    // written after that fails on the start's side), then whatever arrived
    // before is read. The request when its commit was among it.
    std::optional<Request> Retire(Connection& c)
    {
        std::optional<Request> committed;
        c.socket->disconnect(this);
        if (c.uncommitted) {
            const int fd = int(c.socket->socketDescriptor());
            if (fd >= 0)
                ::shutdown(fd, SHUT_RD);
            QByteArray rest = c.socket->readAll();
            char buffer[4096];
            ssize_t n = 0;
            while (fd >= 0 && (n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
                rest.append(buffer, n);
            c.reader.Add(rest);
            if (const std::optional<QByteArray> line = c.reader.Take()) {
                const std::optional<Request> r = ParseRequest(*line);
                if (r && r->op == RequestOp::Commit)
                    committed = c.uncommitted;
            }
        }
        c.socket->abort();
        c.socket->deleteLater();
        return committed;
    }

    // Connections whose start has let the commit wait too long are given up.
    void Sweep()
    {
        QList<quint64> stale;
        for (const auto& [id, c] : m_connections)
            if (c.uncommitted && c.since.elapsed() > kCommitWaitMs)
                stale.append(id);
        for (const quint64 id : stale) {
            const auto found = m_connections.find(id);
            Connection c = std::move(found->second);
            m_connections.erase(found);
            if (const std::optional<Request> r = Retire(c))
                Take(*r);
        }
    }

    InstanceServer* m_owner;
    QLocalServer* m_server = nullptr;
    std::map<quint64, Connection> m_connections;
    quint64 m_lastId = 0;
    QTimer m_sweep;
};

InstanceServer::InstanceServer(QObject* parent) : QObject(parent), m_gatherTimer(this)
{
    m_gatherTimer.setSingleShot(true);
    connect(&m_gatherTimer, &QTimer::timeout, this, &InstanceServer::ActOnGathered);
    m_endpointThread.setObjectName(QStringLiteral("instance endpoint"));
    servers().append(this);
}

InstanceServer::~InstanceServer()
{
    servers().removeAll(this);
    Close();
    if (m_endpoint) {
        // Deleted in its own thread as that thread ends.
        connect(&m_endpointThread, &QThread::finished, m_endpoint, &QObject::deleteLater);
        m_endpointThread.quit();
        m_endpointThread.wait();
        m_endpoint = nullptr;
    }
}

void InstanceServer::OnEndpointThread(const std::function<void()>& f)
{
    if (!m_endpoint)
        return;
    if (QThread::currentThread() == m_endpoint->thread())
        f();
    else
        QMetaObject::invokeMethod(m_endpoint, f, Qt::BlockingQueuedConnection);
}

void SetClosingHandOff(std::function<void(const QString&)> handOff) { closingHandOff() = std::move(handOff); }

void BeginClosing()
{
    for (InstanceServer* server : std::as_const(servers())) {
        if (server->m_closing)
            continue;
        // A command line taken a moment ago but not acted on yet is not
        // opened in a window that is closing: it goes on to a new start,
        // which waits until this browser has ended.
        server->m_closing = true;
        for (const Request& r : std::exchange(server->m_gathered, {}))
            HandOffWhileClosing(r);
        const QString name = server->ListeningName();
        if (name.isEmpty())
            continue;
        // The mark first: a new start finds this browser listening or closing.
        const QByteArray mark = QFile::encodeName(QFileInfo(name).absolutePath() + QLatin1Char('/') + ClosingMarkPrefix()
                                                  + QString::number(QCoreApplication::applicationPid()));
        const int fd = ::open(mark.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            heldMarks().append({mark, fd});
        else if (fd >= 0)
            ::close(fd);
        server->Close();
    }
}

void EndClosing()
{
    // Removed while still locked: a start that looks meanwhile finds the
    // browser closing, then nothing.
    for (const HeldMark& mark : std::exchange(heldMarks(), {})) {
        ::unlink(mark.path.constData());
        ::close(mark.fd);
    }
}

bool InstanceServer::Listen()
{
    if (IsListening())
        return true;
    const std::optional<QString> folder = UsableMainFolder(true);
    if (!folder) {
        // The usual folder is someone else's: a fresh one of our own.
        m_freshFolder = MakeFreshFolder();
        if (m_freshFolder.isEmpty())
            return false;
        Notice(QStringLiteral("This browser listens in the fresh private folder %1").arg(m_freshFolder));
        return ListenOn(m_freshFolder + QLatin1Char('/') + MainFileName());
    }
    // The name is this browser's only once it holds the name's lock: a
    // live holder keeps it however busy it is, from before it listens.
    if (!Claim())
        return false;
    const QString name = EndpointName();
    const QByteArray path = QFile::encodeName(name);
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return ListenOn(name);
    uid_t holder = st.st_uid;
    if (S_ISSOCK(st.st_mode) && holder == Me()) {
        // With the lock, a socket there is one a browser left when it
        // ended; it is replaced only when nobody listens on it (a browser
        // that keeps no lock may still).
        std::optional<uid_t> listener;
        const Listener found = ListenerOn(name, &listener);
        if (found == Listener::Nobody || found == Listener::NoSocket) {
            ::unlink(path.constData());
            return ListenOn(name);
        }
        if (!listener || *listener == Me()) {
            m_claim.reset();
            return false;
        }
        holder = *listener;
    }
    // Held by someone else: this browser is still the first of the user's,
    // under a fresh name beside it, where the user's starts do not wait on
    // the main name's lock.
    m_claim.reset();
    const QString fresh = BesideName(name, QCoreApplication::applicationPid());
    Notice(QStringLiteral("Instance endpoint %1 is held by user %2: this browser listens on %3")
               .arg(name)
               .arg(holder)
               .arg(fresh));
    return ListenOn(fresh);
}

bool InstanceServer::Claim()
{
    if (HasClaim())
        return true;
    // Without the usual folder every browser listens in a folder of its
    // own: there is no name to claim.
    if (!UsableMainFolder(true))
        return true;
    const QString file = ClaimFile();
    auto claim = std::make_unique<LiveLock>(file);
    if (claim->held()) {
        m_claim = std::move(claim);
        return true;
    }
    if (LiveLock::IsHeld(file))
        return false;
    // A lock that cannot be had for another reason: the endpoint itself
    // still tells a live holder from a dead one.
    Notice(QStringLiteral("Instance endpoint lock %1 cannot be taken: %2").arg(file, claim->error()));
    return true;
}

bool InstanceServer::ListenOn(const QString& name)
{
    if (!m_endpoint) {
        // Made in the owning thread, then handed to its own.
        m_endpoint = new Endpoint(this);
        m_endpoint->moveToThread(&m_endpointThread);
        m_endpointThread.start();
    }
    // A name that holds this process's id is a leftover where it exists.
    if (name.endsWith(QLatin1Char('.') + QString::number(QCoreApplication::applicationPid())))
        QLocalServer::removeServer(name);
    bool listening = false;
    QString full;
    OnEndpointThread([&] {
        listening = m_endpoint->Listen(name);
        full = m_endpoint->Name();
    });
    m_listeningName = listening ? full : QString();
    return listening;
}

bool InstanceServer::ListenBeside()
{
    if (IsListening())
        return true;
    const std::optional<QString> folder = UsableMainFolder(true);
    if (!folder)
        return Listen();
    return ListenOn(BesideName(EndpointName(), QCoreApplication::applicationPid()));
}

void InstanceServer::Close()
{
    // The socket goes before the lock: a start that finds the lock free
    // finds no live socket either.
    QList<Request> committed;
    OnEndpointThread([&] { committed = m_endpoint->Close(); });
    m_listeningName.clear();
    m_claim.reset();
    if (!m_freshFolder.isEmpty()) {
        QDir().rmdir(m_freshFolder);
        m_freshFolder.clear();
    }
    for (const Request& r : committed)
        Gather(r);
}

bool InstanceServer::IsListening() const { return !m_listeningName.isEmpty(); }

QString InstanceServer::ListeningName() const { return m_listeningName; }

void InstanceServer::AnswerForWindow(quint64 id, const Request& request, QDeadlineTimer deadline)
{
    Reply reply{false, -1};
    // Giving a page may open one or tell the user (a dialog's own loop), in
    // which this server may go. A request whose client has given up is not
    // acted on.
    const QPointer<InstanceServer> self(this);
    if (!m_closing && !deadline.hasExpired()) {
        if (request.op == RequestOp::AppObject) {
            reply.page = ApplicationObjectHandler ? ApplicationObjectHandler() : -1;
            reply.ok = reply.page >= 0;
        } else if (request.op == RequestOp::Navigate) {
            reply.ok = NavigateHandler && NavigateHandler(request.page, request.text);
        }
    }
    if (!self || !m_endpoint)
        return;
    Endpoint* endpoint = m_endpoint;
    QMetaObject::invokeMethod(endpoint, [endpoint, id, reply] { endpoint->Answered(id, reply); }, Qt::QueuedConnection);
}

void InstanceServer::Gather(Request request)
{
    if (m_closing) {
        HandOffWhileClosing(request);
        return;
    }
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
        if (r.op == RequestOp::Execute)
            emit ExecuteReceived(r.text);
        else if (r.op == RequestOp::Front)
            emit BringToFrontRequested();
        else if (r.op == RequestOp::Close)
            emit CloseRequested();
    }
}

namespace client {

QStringList Endpoints()
{
    QStringList out;
    if (const std::optional<QString> folder = UsableMainFolder(false))
        out = EndpointsIn(*folder);
    for (const QString& fresh : FreshFolders())
        out += EndpointsIn(fresh);
    return out;
}

bool IsRunning(int timeoutMs) { return AskFirstOk(RequestOp::Ping, timeoutMs); }

bool WaitForClosing(int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        QStringList folders = FreshFolders();
        if (const std::optional<QString> folder = UsableMainFolder(false))
            folders.prepend(*folder);
        if (std::none_of(folders.begin(), folders.end(), ClosingIn))
            return true;
        if (waited.elapsed() >= timeoutMs)
            return false;
        ::usleep(50 * 1000);
    }
}

Holder LookAtHolder(bool closingCounts)
{
    if (closingCounts && !WaitForClosing(0))
        return Holder::Closing;
    if (!UsableMainFolder(false))
        return Holder::None;
    if (LiveLock::IsHeld(ClaimFile()))
        return Holder::Slow;
    // A process of another user on the name is no browser of this one's.
    std::optional<uid_t> listener;
    switch (ListenerOn(EndpointName(), &listener)) {
    case Listener::Someone: return listener && *listener != Me() ? Holder::None : Holder::Slow;
    case Listener::Nobody: return Holder::Dead;
    case Listener::NoSocket: break;
    }
    return Holder::None;
}

Delivery AskHolder(const Request& request, int timeoutMs)
{
    // The connection is made at once or not at all: a holder that does not
    // listen yet, or whose queue is full, is asked again.
    const Exchange e = ExchangeOnce(EndpointName(), request, 500, timeoutMs);
    if (!e.sent)
        return Delivery::NotSent;
    if (!e.reply)
        return Delivery::Unanswered;
    return e.reply->ok ? Delivery::Taken : Delivery::Refused;
}

bool Execute(const QString& commandLine, int timeoutMs)
{
    const std::optional<Reply> r = AskFirst(Request{RequestOp::Execute, commandLine, -1}, timeoutMs);
    return r && r->ok;
}

bool BringToFront(int timeoutMs) { return AskFirstOk(RequestOp::Front, timeoutMs); }

bool RequestClose(int timeoutMs) { return AskFirstOk(RequestOp::Close, timeoutMs); }

bool RequestCloseAll(int timeoutMs)
{
    bool any = false;
    for (const QString& endpoint : Endpoints()) {
        const std::optional<Reply> r = ExchangeWith(endpoint, Request{RequestOp::Close, {}, -1}, timeoutMs);
        any = any || (r && r->ok);
    }
    return any;
}

bool AnyRunning(int timeoutMs)
{
    for (const QString& endpoint : Endpoints()) {
        const std::optional<Reply> r = ExchangeWith(endpoint, Request{RequestOp::Ping, {}, -1}, timeoutMs);
        if (r && r->ok)
            return true;
    }
    // One that is closing runs until it has ended.
    return !WaitForClosing(0);
}

int RequestApplicationObject(int timeoutMs)
{
    QString endpoint;
    const std::optional<Reply> r = AskFirst(Request{RequestOp::AppObject, {}, -1}, timeoutMs, true, &endpoint);
    automationEndpoint() = r ? endpoint : QString();
    return r ? r->page : -1;
}

bool Navigate(int pageId, const QString& url, int timeoutMs)
{
    const Request request{RequestOp::Navigate, url, pageId};
    std::optional<Reply> r;
    if (!automationEndpoint().isEmpty())
        r = ExchangeWith(automationEndpoint(), request, timeoutMs);
    else
        r = AskFirst(request, timeoutMs);
    return r && r->ok;
}

} // namespace client
} // namespace instance
