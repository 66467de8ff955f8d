// The per-user local endpoint of a running browser. It stands in for the
// inter-instance link of the browser ("澜钧浏览器|MDIForm1"): a second start
// hands its command line over, brings the running main window forward, the
// update program asks the browser to close, and automation clients ask for a
// page.
//
// Requests are single lines of JSON over a QLocalSocket; each gets one line
// of JSON in reply. The server side runs in the GUI thread's event loop; the
// client side blocks with time-outs (it is used before any window exists, by
// a second start and by the update program).
#pragma once
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

class QLocalServer;
class QLocalSocket;

namespace instance {

// The link topic the endpoint is named after.
inline constexpr const char16_t* kLinkTopic = u"澜钧浏览器|MDIForm1";

// Full name of the endpoint for this user: a socket in $XDG_RUNTIME_DIR (or
// the temporary folder), unless CORVANE_INSTANCE_ENDPOINT names another.
QString EndpointName();

class InstanceServer : public QObject {
    Q_OBJECT
public:
    explicit InstanceServer(QObject* parent = nullptr);
    ~InstanceServer() override;

    // Starts listening. An endpoint left behind by an instance that died is
    // detected (nobody answers on it) and replaced. False when another live
    // instance holds the endpoint or the socket cannot be made.
    bool Listen();
    // For an instance that runs beside the one holding the endpoint (several
    // instances allowed): listens on an endpoint of its own, beside the main
    // one, that answers only the update program (ping and close), so that
    // no running browser is left out when files are replaced.
    bool ListenBeside();
    void Close();
    bool IsListening() const;

    // Answers an automation client's request for the application object:
    // returns the id of the page it may drive, or a negative number when no
    // page can be given. Unset: the request is refused.
    std::function<int()> ApplicationObjectHandler;
    // Navigates the page with the given id; false when there is none.
    std::function<bool(int pageId, const QString& url)> NavigateHandler;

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
    struct Request {
        QString op;
        QString text;
    };
    void OnNewConnection();
    void OnReadyRead(QLocalSocket* socket);
    bool ListenOn(const QString& name);
    void Gather(Request request);
    void ActOnGathered();
    QLocalServer* m_server = nullptr;
    bool m_beside = false;
    QList<Request> m_gathered;
    QTimer m_gatherTimer; // a child: it goes with the server to another thread
    QElapsedTimer m_gatherSince;
    int m_gatherGapMs = kGatherGapMs;
    int m_gatherMostMs = kGatherMostMs;
};

// The client side. Each call connects, sends one request and waits at most
// timeoutMs for the reply; false when no instance answers in time.
namespace client {
bool IsRunning(int timeoutMs = 1000);
bool Execute(const QString& commandLine, int timeoutMs = 5000);
bool BringToFront(int timeoutMs = 2000);
bool RequestClose(int timeoutMs = 5000);
// The update program's view: every running browser, the ones running beside
// the endpoint's holder included. RequestCloseAll asks each to close (true
// when at least one answered); AnyRunning is true while one still answers.
bool RequestCloseAll(int timeoutMs = 5000);
bool AnyRunning(int timeoutMs = 1000);
// The page id the running browser offers, or -1.
int RequestApplicationObject(int timeoutMs = 5000);
bool Navigate(int pageId, const QString& url, int timeoutMs = 5000);
} // namespace client

} // namespace instance
