// The per-user local endpoint of a running browser. It stands in for the
// inter-instance link of the browser ("澜钧浏览器|MDIForm1"): a second start
// hands its command line over, brings the running main window forward, the
// update program asks the browser to close, and automation clients ask for a
// page.
//
// Requests are single lines of JSON over a local socket; each gets one line
// of JSON in reply (platform/instancerequest). The server's connections are
// served from a thread of their own, so that a start is answered at once
// however busy the window's thread is: what needs no window (a ping, a
// refusal while closing, the "taken" of a hand-over) is answered there, and
// what does (acting on a hand-over, the automation requests) goes to the
// thread that owns the server, which acts when it can. The client side
// blocks with time-outs (it is used before any window exists, by a second
// start and by the update program).
//
// A hand-over is acted on exactly once, by the start or by the holder: the
// holder's "taken" is its promise, and the start's commit line, written on
// the same connection once it read "taken" in time, makes it binding. The
// holder acts only on a committed line; a start that had no answer in time
// sends no commit and is a browser itself. A holder that gives up on a
// connection first shuts its reading side, so that a commit can no longer
// arrive unseen: the start's write of it fails, and the start knows the
// line is still its own.
//
// Only processes of the same user talk: the sockets live in a folder private
// to the user ($XDG_RUNTIME_DIR, or <temp>/CorvaneIE-<uid>/, each used only
// when it is a real folder of the user's with mode 0700), a socket file
// another user owns is never used, and both ends check the user id of the
// process on the other end of every connection (SO_PEERCRED). Where the
// usual folder or name is held by someone else, the browser says so and
// listens in a fresh private folder or under a fresh name, where the
// user's later starts still find it.
#pragma once
#include "platform/instancerequest.h"
#include "platform/livelock.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>

namespace instance {

// The link topic the endpoint is named after.
inline constexpr const char16_t* kLinkTopic = u"澜钧浏览器|MDIForm1";

// Whether a folder may hold the user's endpoints.
enum class FolderVerdict {
    Private,      // a folder (not a link) of the user's, mode 0700
    Missing,
    SymbolicLink,
    NotAFolder,
    OtherOwner,
    OpenToOthers, // any mode but 0700
};
FolderVerdict CheckPrivateFolder(const QString& path, uid_t user);
// For the log: what is wrong with a folder.
QString FolderVerdictText(FolderVerdict verdict);

// Full name of the main endpoint for this user: a socket in $XDG_RUNTIME_DIR
// or in <temp>/CorvaneIE-<uid>/, unless CORVANE_INSTANCE_ENDPOINT names
// another. Only a name: whether its folder may be used is checked where it
// is used.
QString EndpointName();
// The user's private folder (mode 0700, the user's own) that holds the
// endpoints, made when missing; where the usual one is someone else's, a
// fresh one of the user's. Empty when there is none to use.
QString PrivateFolder();

// Where the endpoint module's notices go (a name held by someone else, a
// connection from another user refused, a folder refused). Unset: standard
// error. Each notice is given once per process.
void SetNoticeSink(std::function<void(const QString&)> sink);

// What a start finds at the user's endpoint, and what it does then.
enum class Holder {
    None,    // no browser holds it
    Dead,    // a browser that has ended left its socket there
    Closing, // a browser of the user is closing
    Slow,    // a live browser holds it and has not answered yet
    Silent,  // a live browser holds it and did not answer within the bound
    Took,    // the live browser took this start's line
};
enum class StartRoad {
    Listen,          // this start is the browser on the endpoint (a dead one's socket is replaced)
    WaitForEnd,      // wait until the closing browser has ended, then look again
    Ask,             // hand the line over and wait for the answer, up to the bound
    End,             // handed over: the start ends
    Beside,          // several browsers allowed: a browser beside the holder
    BesideUnanswered // the holder did not answer in time: a browser beside it, logged
};
// The road of a start that finds `holder`; `severalAllowed` is OnlyOne=1.
// A start never hands over to a browser that is closing, and with one
// browser allowed it runs beside a live one only once that one let the
// whole bound pass without an answer.
StartRoad DecideStart(Holder holder, bool severalAllowed);

class InstanceServer : public QObject {
    Q_OBJECT
public:
    explicit InstanceServer(QObject* parent = nullptr);
    ~InstanceServer() override;

    // Takes the main endpoint's name for this browser before it listens:
    // a lock beside the socket that the browser holds as long as it lives,
    // so that a start finds it alive while it is still starting or too busy
    // to answer. False when another live process holds it. Listen takes it
    // too; Close lets it go.
    bool Claim();
    bool HasClaim() const { return m_claim && m_claim->held(); }
    // Starts listening on the main endpoint. An endpoint left behind by an
    // instance that died (nobody holds its lock, nobody listens on it) is
    // replaced; a live holder's is never touched. Where the
    // user's folder or the main name is held by someone else, it listens in
    // a fresh private folder or under a fresh name instead (a notice says
    // so) and still counts as listening. False when a live browser of this
    // user holds the endpoint, or no socket can be made.
    bool Listen();
    // For an instance that runs beside the one holding the endpoint (several
    // instances allowed): listens on an endpoint of its own beside the main
    // one. It answers every request as the holder does, so a new start can
    // hand over to it, the update program closes it, and it stays reachable
    // when the holder ends.
    bool ListenBeside();
    void Close();
    bool IsListening() const;
    // The socket this server listens on (empty when it does not).
    QString ListeningName() const;

    // Answers an automation client's request for the application object:
    // returns the id of the page it may drive, or a negative number when no
    // page can be given. Unset: the request is refused. Both handlers run
    // in the thread that owns the server, when it gets to them; a request
    // it gets to later than kWindowAnswerMs after it came (its client has
    // given up) is refused without running them.
    std::function<int()> ApplicationObjectHandler;
    // Navigates the page with the given id; false when there is none.
    std::function<bool(int pageId, const QString& url)> NavigateHandler;
    static constexpr int kWindowAnswerMs = 5000;
    // How long a "taken" waits for its start's commit at most; a start
    // that commits later finds its write refused.
    static constexpr int kCommitWaitMs = 60000;

    // How long the requests that act on the browser (hand-over, front,
    // close) are gathered: they are acted on together, in the order they
    // came, once none came for kGatherGapMs, or kGatherMostMs after the
    // first. Many starts at once (sixty files opened together) then open
    // their pages in one turn of the event loop instead of repainting the
    // browser between each two.
    static constexpr int kGatherGapMs = 25;
    static constexpr int kGatherMostMs = 300;
    void SetGatherTimes(int gapMs, int mostMs)
    {
        m_gatherGapMs = gapMs;
        m_gatherMostMs = mostMs;
    }

signals:
    // A command line handed over by a second start (as received, unchanged).
    void ExecuteReceived(const QString& commandLine);
    void BringToFrontRequested();
    // The update program wants the browser closed without confirmation.
    void CloseRequested();

private:
    friend void BeginClosing();
    class Endpoint; // the connections, in the endpoint's thread
    bool ListenOn(const QString& name);
    // Runs f in the endpoint's thread and waits for it.
    void OnEndpointThread(const std::function<void()>& f);
    // A request the holder took (its "taken" written, and committed where
    // the start commits), in the owning thread.
    void Gather(Request request);
    void ActOnGathered();
    // An automation request, in the owning thread; the answer goes back to
    // the endpoint's thread for connection `id`.
    void AnswerForWindow(quint64 id, const Request& request, QDeadlineTimer deadline);
    Endpoint* m_endpoint = nullptr;
    QThread m_endpointThread;
    QString m_listeningName;
    QString m_freshFolder; // a folder this server made for itself, removed at Close
    std::unique_ptr<LiveLock> m_claim; // the main name's lock, while this server has it
    QList<Request> m_gathered;
    std::atomic<bool> m_closing{false}; // every request is refused
    QTimer m_gatherTimer; // a child: it goes with the server to another thread
    QElapsedTimer m_gatherSince;
    int m_gatherGapMs = kGatherGapMs;
    int m_gatherMostMs = kGatherMostMs;
};

// The close of this browser is under way: its endpoints stop listening (a
// new start hands nothing to a browser that is closing), and until the
// process ends it holds a closing mark beside them, which a new start waits
// on (client::WaitForClosing).
void BeginClosing();
// The close is over and the process ends: its closing marks go.
void EndClosing();
// Where a command line goes that a closing browser took a moment before its
// close began and had not opened yet (a new start of the program). Unset:
// it is dropped.
void SetClosingHandOff(std::function<void(const QString&)> handOff);

// The client side. Each call connects, sends one request and waits at most
// timeoutMs for the reply. The single-browser calls go to the first of the
// user's browsers that answers, the holder of the main endpoint first, then
// the others in the order they started; false when none answers in time.
namespace client {
// Every endpoint of the user's running browsers that may be asked, in that
// order (socket files of the user's in the user's private folders).
QStringList Endpoints();
bool IsRunning(int timeoutMs = 1000);
// How the main endpoint stands now: Closing while a browser of the user is
// closing (unless closingCounts is false), Slow while a live process holds
// its name, Dead when only a socket of an ended browser is left, None.
Holder LookAtHolder(bool closingCounts = true);
// What came of a request to the holder of the main endpoint.
enum class Delivery {
    NotSent,    // no connection (the holder does not listen yet, or its queue is full)
    Unanswered, // sent; no answer within the time
    Refused,    // answered no: the holder is closing
    Taken,
};
Delivery AskHolder(const Request& request, int timeoutMs);
// Waits while a browser of the user is closing, at most timeoutMs; true
// when none is closing (any more).
bool WaitForClosing(int timeoutMs);
bool Execute(const QString& commandLine, int timeoutMs = 5000);
bool BringToFront(int timeoutMs = 2000);
bool RequestClose(int timeoutMs = 5000);
// The update program's view: every running browser. RequestCloseAll asks
// each to close (true when at least one answered); AnyRunning is true while
// one still answers or is closing.
bool RequestCloseAll(int timeoutMs = 5000);
bool AnyRunning(int timeoutMs = 1000);
// The page id a running browser offers, or -1; Navigate then goes to the
// browser that offered it.
int RequestApplicationObject(int timeoutMs = 5000);
bool Navigate(int pageId, const QString& url, int timeoutMs = 5000);
} // namespace client

} // namespace instance
