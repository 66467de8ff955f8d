/*
 * Plays the manager's side of XSMP on top of libSM and libICE. start() registers the protocol
 * callbacks, opens the listening sockets and starts a thread whose loop polls a command pipe, the
 * listeners and the accepted connections. Calls from the test thread reach that loop as single
 * bytes in the pipe, so the SM and ICE calls on clients stay on one thread. Results come back
 * through atomic counters. A connection goes through accept(), then the callbacks run by
 * IceProcessMessages, and ends in drop().
 */
#include "support/XsmpManager.h"

#include <X11/ICE/ICElib.h>
#include <X11/ICE/ICEutil.h>
#include <X11/SM/SMlib.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The transport library's switch that keeps a transport from listening
// (libICE exports it): the manager listens on the local socket alone.
extern "C" int _IceTransNoListen(const char* protocol);

// A program connected to the manager.
struct XsmpClient {
    SmsConn sms = nullptr;
    IceConn ice = nullptr;
    bool registered = false;
    // Set by a shutdown command and read when this program's save is done: it turns that answer
    // into SmsDie.
    bool dieWhenDone = false;
    // Marks a program that has closed. It is no longer counted or sent commands, but its entry
    // stays in the list.
    bool gone = false;
};
using Client = XsmpClient;

struct XsmpManager::State {
    int listenCount = 0;
    IceListenObj* listenObjs = nullptr;
    QString address;
    int commandPipe[2] = {-1, -1};
    std::thread thread;
    // Only the manager's thread touches the clients.
    std::vector<std::unique_ptr<Client>> clients;
    // Holds accepted connections, including those whose program has not registered yet.
    std::vector<IceConn> connections;
    // Recounted from the clients on each pass of run(), so it can fall as well as rise; the two
    // counters below only grow.
    std::atomic<int> registered{0};
    std::atomic<int> savesDone{0};
    std::atomic<int> closed{0};

    void run();
    void accept(IceListenObj listen);
    // Called from the test's thread, unlike the other three, which run on the manager's thread.
    void command(char c);
    void drop(IceConn ice);
};

namespace {

Bool allowLocal(char*) { return True; }

// Gives each program a fresh id, even one that offers an earlier id to resume. The callback owns
// previousId and the generated id, so both are freed here. If no id can be generated, a fixed one
// is sent instead.
Status registerClient(SmsConn sms, SmPointer data, char* previousId)
{
    auto* client = static_cast<Client*>(data);
    if (previousId)
        free(previousId);
    char* id = SmsGenerateClientID(sms);
    const Status ok = SmsRegisterClientReply(sms, id ? id : const_cast<char*>("1CorvaneTestClient"));
    if (id)
        free(id);
    client->registered = ok != 0;
    return ok;
}

// Permission to interact is granted at once, without queueing one program behind another.
void interactRequest(SmsConn sms, SmPointer, int) { SmsInteract(sms); }
// The Bool, a program's wish to cancel the shutdown, is ignored.
void interactDone(SmsConn, SmPointer, Bool) {}
// A program's own request for a save starts nothing; saves begin only with a command from the
// test.
void saveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
void saveYourselfPhase2Request(SmsConn sms, SmPointer) { SmsSaveYourselfPhase2(sms); }
// Properties are not kept, but the callback owns them: each one and then the array must be freed.
void setProperties(SmsConn, SmPointer, int count, SmProp** props)
{
    for (int i = 0; i < count; ++i)
        SmFreeProperty(props[i]);
    free(props);
}
void deleteProperties(SmsConn, SmPointer, int count, char** names)
{
    for (int i = 0; i < count; ++i)
        free(names[i]);
    free(names);
}
// Answers with an empty list, since setProperties stores nothing.
void getProperties(SmsConn sms, SmPointer) { SmsReturnProperties(sms, 0, nullptr); }

} // namespace

XsmpManager::XsmpManager() : d(std::make_unique<State>()) {}

XsmpManager::~XsmpManager()
{
    // The thread must end before the listeners and the pipe go, because its loop polls both. If
    // start() failed or was never called there is no thread to join, and only what was opened is
    // released.
    if (d->thread.joinable()) {
        d->command('q');
        d->thread.join();
    }
    if (d->listenObjs)
        IceFreeListenObjs(d->listenCount, d->listenObjs);
    for (int fd : d->commandPipe)
        if (fd >= 0)
            ::close(fd);
}

namespace {

// Holds the state the protocol callbacks work on. They are plain function pointers and cannot
// capture it, so they look it up here.
struct SaveDoneHook {
    static XsmpManager::State*& state()
    {
        static XsmpManager::State* s = nullptr;
        return s;
    }
};

} // namespace

bool XsmpManager::start(QString* why)
{
    char error[256] = {};
    // Only IceListenForConnections writes into error; for the other failures the text after the
    // colon stays empty.
    const auto fail = [&](const QString& text) {
        if (why)
            *why = text + QStringLiteral(": ") + QString::fromLocal8Bit(error);
        return false;
    };
    SaveDoneHook::state() = d.get();
    // SmsInitialize registers the protocol for the whole process, so it runs once however many
    // managers are started. newClient therefore reads the hook at each call, and a manager started
    // later gets its own clients.
    static const bool initialised = [] {
        char text[256] = {};
        const auto newClient = [](SmsConn sms, SmPointer, unsigned long* mask, SmsCallbacks* callbacks,
                                  char**) -> Status {
            XsmpManager::State* state = SaveDoneHook::state();
            auto client = std::make_unique<Client>();
            client->sms = sms;
            client->ice = SmsGetIceConnection(sms);
            // The callbacks keep this raw pointer. It stays valid when the vector grows, because
            // the vector moves only the owning pointers, not the Client objects.
            Client* c = client.get();
            state->clients.push_back(std::move(client));
            std::memset(callbacks, 0, sizeof *callbacks);
            callbacks->register_client.callback = registerClient;
            callbacks->register_client.manager_data = c;
            callbacks->interact_request.callback = interactRequest;
            callbacks->interact_done.callback = interactDone;
            callbacks->save_yourself_request.callback = saveYourselfRequest;
            callbacks->save_yourself_phase2_request.callback = saveYourselfPhase2Request;
            callbacks->save_yourself_done.callback = [](SmsConn sms, SmPointer data, Bool) {
                auto* client = static_cast<Client*>(data);
                SaveDoneHook::state()->savesDone.fetch_add(1);
                // The flag is cleared before SmsDie, so one shutdown command leads to one die
                // message for this program.
                if (client->dieWhenDone) {
                    client->dieWhenDone = false;
                    SmsDie(sms);
                }
            };
            callbacks->save_yourself_done.manager_data = c;
            // Only marks the client. The SmsConn is still in use by the message being processed,
            // so run() frees it through drop() after IceProcessMessages returns.
            callbacks->close_connection.callback = [](SmsConn, SmPointer data, int count, char** reasons) {
                SmFreeReasons(count, reasons);
                static_cast<Client*>(data)->gone = true;
            };
            callbacks->close_connection.manager_data = c;
            callbacks->set_properties.callback = setProperties;
            callbacks->delete_properties.callback = deleteProperties;
            callbacks->get_properties.callback = getProperties;
            *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask
                | SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask
                | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask
                | SmsGetPropertiesProcMask;
            return 1;
        };
        return SmsInitialize(const_cast<char*>("CorvaneTest"), const_cast<char*>("1.0"), newClient, nullptr,
                             allowLocal, sizeof text, text)
            != 0;
    }();
    if (!initialised)
        return fail(QStringLiteral("SmsInitialize"));
    // Must come before IceListenForConnections, which opens the transports.
    _IceTransNoListen("tcp");
    if (!IceListenForConnections(&d->listenCount, &d->listenObjs, sizeof error, error))
        return fail(QStringLiteral("IceListenForConnections"));
    for (int i = 0; i < d->listenCount; ++i) {
        // Accepts the ICE connection without an authentication entry; the same function given to
        // SmsInitialize does so for the XSMP set-up that follows.
        IceSetHostBasedAuthProc(d->listenObjs[i], allowLocal);
        char* text = IceGetListenConnectionString(d->listenObjs[i]);
        const QString one = QString::fromLocal8Bit(text);
        free(text);
        // The first local address wins; later ones are listened on too but not reported.
        if (d->address.isEmpty() && (one.startsWith(QLatin1String("local/")) || one.startsWith(QLatin1String("unix/"))))
            d->address = one;
    }
    if (d->address.isEmpty())
        return fail(QStringLiteral("no local socket"));
    if (::pipe2(d->commandPipe, O_CLOEXEC) != 0)
        return fail(QStringLiteral("pipe"));
    // Started last: the address, listeners and pipe are complete by then, so the thread can read
    // them without a lock.
    d->thread = std::thread([state = d.get()] { state->run(); });
    return true;
}

QString XsmpManager::address() const { return d->address; }
int XsmpManager::clients() const { return d->registered.load(); }
int XsmpManager::savesDone() const { return d->savesDone.load(); }
int XsmpManager::closed() const { return d->closed.load(); }
void XsmpManager::checkpoint() { d->command('c'); }
void XsmpManager::shutdown() { d->command('s'); }

// One byte is one command, and the pipe keeps their order. Without a successful start() the
// descriptor is -1, the write fails and the command is dropped.
void XsmpManager::State::command(char c) { [[maybe_unused]] const ssize_t n = ::write(commandPipe[1], &c, 1); }

void XsmpManager::State::accept(IceListenObj listen)
{
    IceAcceptStatus status;
    IceConn ice = IceAcceptConnection(listen, &status);
    if (!ice)
        return;
    // The connection's set-up runs until it is taken or refused.
    IceConnectStatus connect;
    // Blocks the manager's thread until the handshake ends. After an I/O error the status is not
    // accepted, so the connection is closed below.
    while ((connect = IceConnectionStatus(ice)) == IceConnectPending) {
        if (IceProcessMessages(ice, nullptr, nullptr) == IceProcessMessagesIOError)
            break;
    }
    if (connect != IceConnectAccepted) {
        // Without negotiation IceCloseConnection closes at once instead of asking the other side
        // first.
        IceSetShutdownNegotiation(ice, False);
        IceCloseConnection(ice);
        return;
    }
    connections.push_back(ice);
}

void XsmpManager::State::drop(IceConn ice)
{
    for (const auto& client : clients) {
        // Clients already cleaned up have a null sms and are skipped, so SmsCleanUp runs once for
        // each.
        if (client->ice != ice || !client->sms)
            continue;
        client->gone = true;
        // The SM layer goes first, as it still refers to the ICE connection closed below.
        if (client->sms)
            SmsCleanUp(client->sms);
        client->sms = nullptr;
    }
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
    std::erase(connections, ice);
    closed.fetch_add(1);
}

void XsmpManager::State::run()
{
    for (;;) {
        int now = 0;
        for (const auto& c : clients)
            now += c->registered && !c->gone ? 1 : 0;
        registered.store(now);

        std::vector<pollfd> fds;
        fds.push_back({commandPipe[0], POLLIN, 0});
        for (int i = 0; i < listenCount; ++i)
            fds.push_back({IceGetListenConnectionNumber(listenObjs[i]), POLLIN, 0});
        // A snapshot, because accept() and drop() change connections during the pass. In fds the
        // pipe is entry 0, the listeners follow, then the snapshot: with 2 listeners, polled[0] is
        // at fds[3].
        const std::vector<IceConn> polled = connections;
        for (IceConn ice : polled)
            fds.push_back({IceConnectionNumber(ice), POLLIN, 0});
        if (::poll(fds.data(), nfds_t(fds.size()), 200) < 0)
            continue;
        if (fds[0].revents & POLLIN) {
            char c = 0;
            if (::read(commandPipe[0], &c, 1) == 1) {
                if (c == 'q') {
                    // Iterates over a copy, since drop() erases from connections.
                    for (IceConn ice : std::vector<IceConn>(connections))
                        drop(ice);
                    return;
                }
                for (const auto& client : clients) {
                    if (!client->registered || client->gone)
                        continue;
                    if (c == 'c') {
                        SmsSaveYourself(client->sms, SmSaveBoth, False, SmInteractStyleNone, False);
                    } else if (c == 's') {
                        // Set before the request goes out, so the answer finds it.
                        client->dieWhenDone = true;
                        SmsSaveYourself(client->sms, SmSaveBoth, True, SmInteractStyleAny, False);
                    }
                    // ICE buffers its output; without the flush the request could wait while the
                    // loop polls.
                    IceFlush(client->ice);
                }
            }
        }
        for (int i = 0; i < listenCount; ++i)
            if (fds[size_t(1 + i)].revents & POLLIN)
                accept(listenObjs[i]);
        for (size_t i = 0; i < polled.size(); ++i) {
            const pollfd& p = fds[size_t(1 + listenCount) + i];
            if (!(p.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            IceConn ice = polled[i];
            bool gone = IceProcessMessages(ice, nullptr, nullptr) == IceProcessMessagesIOError;
            // A connection ends either by an I/O error or by a close message that marked its
            // client during the call above.
            for (const auto& client : clients)
                gone = gone || (client->ice == ice && client->gone);
            if (gone)
                drop(ice);
            else
                IceFlush(ice);
        }
    }
}
