// The frame agent: a script of ours that runs in every frame of a page, in a
// script world of its own that the page's scripts cannot see, and does the
// page's document work for the program.
//
// A sub-frame's agent is there from the moment its document is made; the
// main frame's is put into the document when the program first asks it
// something (most documents never are, and the agent's text is long), and
// reports in. A main-frame document only tells the program that it is made:
// what was asked while a load was under way then goes to it.
//
// Only the main frame's agent talks to C++ (the engine gives the channel to the
// main frame alone). A request goes to it; it runs the operation in the main
// frame, passes the request to the agent of every sub-frame with postMessage,
// collects their answers and hands all of them back in one reply, frames in
// depth-first order. Operations are a fixed set of named functions registered
// before the first page exists: a message can only choose among them, never
// bring code of its own. Every answer, above all one from a sub-frame, is
// untrusted data about a page; nothing in it makes the program act.
//
// What a page can do to the agents. The page's own scripts cannot read the
// agents' variables, but they see every message posted in their windows: the
// top page sees what the sub-frames post to the top, and a frame's page sees
// what the top posts to that frame. So the messages between the agents hold
// nothing a page can use:
//  - Each page has a secret of its own, made by the program when the page is
//    made and written into the agent's source; only the program and the
//    agents' world hold it.
//  - A sub-frame's agent acts only on a request sealed for it: the top agent
//    first asks the frame's agent (authenticated, as below) for a fresh
//    one-time number (a nonce), then
//    sends the request with operation and arguments encrypted and a message
//    authentication code (HMAC-SHA-256 with the secret, computed in the
//    agent: pages over http have no Web Crypto) over the request id, the
//    nonce, the frame's path and the encrypted text. The frame's agent
//    checks the code against its own path, takes the nonce only once and
//    each request id only once. A copied, replayed or redirected request, or
//    one a page wrote itself, does nothing.
//  - Answers are encrypted and authenticated the same way and posted to the
//    origin the request came from, so the top page reads nothing of another
//    origin's frame, and no frame can answer in the name of another.
//  - Requests and answers carry only what the operation needs.
// Left open: a page learns that requests and answers pass and how long they
// are; a page can keep its own frames from answering (remove or reload
// them, keep their event loop busy); a frame's own page can see a program
// script that runs in it (it runs there as the page's own script), and can
// make a run of one look done or failed in that frame; and a page that takes
// over its renderer process holds the secret of that page.
#pragma once
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <functional>

class QWebChannel;
class QWebEnginePage;
class QTimer;

namespace webctl {

// The answer of one frame: its place in the frame tree ("" for the main
// frame, "0", "0.1", ... for the n-th frame of the frame above), the name of
// the document that answered (made by its agent, unique to that document),
// and either a value or an error. A frame whose agent did not answer in time
// has answered false.
struct FrameResult {
    QString path;
    bool answered = false;
    QVariant value;
    QString error;
    QString document;
};
using FrameResults = QList<FrameResult>;

// The object the main-frame agent sees through the channel. Only these
// members are reachable from the agent's world.
class FrameAgentBridge : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE void ready(const QString& url, int document);
    Q_INVOKABLE void answer(int id, const QVariant& results);
    // A frame element of the main document or of one of its frames has
    // loaded a document. A notice only: it carries nothing, and a page can
    // fake it (by sending a load event to its own frame element) no more
    // than make the program look at its frames again.
    Q_INVOKABLE void frameLoaded();
    // The main frame has made a new document (sent by every main-frame
    // document as it is made, before the page's own scripts run).
    Q_INVOKABLE void created();
signals:
    // target: null for every frame, "" for the main frame, "*" for every
    // sub-frame, else a frame path. document: when not empty, only the
    // document of that name acts; another one answers an error.
    void request(int id, const QString& op, const QVariant& args, const QVariant& target, const QString& document);
    void agentReady(const QString& url, int document);
    void agentAnswered(int id, const QVariant& results);
    void agentFrameLoaded();
    void documentCreated();
};

class FrameAgent : public QObject {
    Q_OBJECT
public:
    // Adds an operation that every agent of pages created afterwards knows:
    // `function` is the text of a JavaScript function expression taking one
    // argument (the request's arguments) and returning a value that can be
    // passed as JSON, or a promise of one. It runs in the agent's world of
    // each frame.
    static void registerOperation(const QString& name, const QString& function);
    static QStringList operations();

    // Milliseconds a request waits for sub-frame agents and for the reply.
    static constexpr int kFrameTimeoutMs = 3000;
    static constexpr int kReplyTimeoutMs = 10000;

    // The keyed hash, the message authentication code and the sealing of the
    // agents' messages, as JavaScript: a script that defines
    // `corvaneKeyed` (exposed for tests).
    static QString keyedHashSource();

    explicit FrameAgent(QWebEnginePage* page, QObject* parent = nullptr);
    ~FrameAgent() override;

    // Runs a registered operation in every frame of the current document. The
    // callback runs once, on the GUI thread, later: with the answers, or with
    // no frames when the document went away first. It does not run when the
    // agent itself (its control) is destroyed first.
    void run(const QString& op, const QVariant& args, std::function<void(const FrameResults&)> callback);

    // The same in one frame only: "" for the main frame, else the frame's
    // path as the answers give it ("0", "0.1"). A frame that does not exist
    // gives no answers. A reference made by frameReference names the
    // document as well: the operation then runs only in that document, and
    // a document that has taken its frame's place since (the page moved or
    // reloaded its frames) answers an error and does nothing.
    void runIn(const QString& framePath, const QString& op, const QVariant& args,
               std::function<void(const FrameResults&)> callback);
    // The reference of the document that gave `answer`, for runIn.
    static QString frameReference(const FrameResult& answer);

    // The same in every sub-frame, not in the main frame.
    void runInSubFrames(const QString& op, const QVariant& args, std::function<void(const FrameResults&)> callback);

    // The same in the main frame with a time of its own for the reply (an
    // operation that waits for the network).
    void runInMainFrame(const QString& op, const QVariant& args, int timeoutMs,
                        std::function<void(const FrameResults&)> callback);

    // The main frame's agent of the current document has reported in.
    bool isReady() const { return m_ready; }
    // Puts the agent into the current document now (or into the next one,
    // while a load is under way) instead of at the first request.
    void prepare();

    // The page started a new top-level load: the old agent is going.
    void documentReplaced();
    // The top-level load ended, with or without a new document.
    void loadEnded();

signals:
    void ready(const QString& url);
    // A frame of the current document has loaded a document.
    void frameLoaded();

private:
    struct Pending {
        QString op;
        QVariant args;
        QVariant target;
        QString document;
        std::function<void(const FrameResults&)> callback;
        QTimer* timer = nullptr;
        bool sent = false;
    };
    void start(const QString& op, const QVariant& args, const QVariant& target, const QString& document,
               int timeoutMs, std::function<void(const FrameResults&)> callback);
    void send(int id);
    void finish(int id, const QVariant& results);
    // Runs the main frame's agent in the current document.
    void install();
    // Whether open requests or prepare() want the agent.
    bool wanted() const;

    QWebEnginePage* m_page;
    // The main frame's agent, with this page's secret and operations.
    QString m_topScript;
    // This page's secret (hex), shared with its agents only.
    QString m_secret;
    QWebChannel* m_channel;
    FrameAgentBridge* m_bridge;
    bool m_ready = false;
    // The agent was run in the current document and has not reported in.
    bool m_installing = false;
    // A top-level load is under way and its document has not come yet: the
    // main frame still shows the one it replaces.
    bool m_loading = false;
    // prepare() asked for the agent.
    bool m_wanted = false;
    // Counts the documents: an answer of a replaced one is passed over.
    int m_documentSerial = 0;
    int m_nextId = 1;
    QHash<int, Pending> m_pending;
};

// Turns the agent's reply into frame results (exposed for tests).
FrameResults frameResultsFromReply(const QVariant& reply);

} // namespace webctl
