// The frame agent: a script of ours that runs in every frame of a page, in a
// script world of its own that the page's scripts cannot see, and does the
// page's document work for the program.
//
// Only the main frame's agent talks to C++ (the engine gives the channel to the
// main frame alone). A request goes to it; it runs the operation in the main
// frame, passes the request to the agent of every sub-frame with postMessage,
// collects their answers and hands all of them back in one reply, frames in
// depth-first order. Operations are a fixed set of named functions registered
// before the first page exists: a message can only choose among them, never
// bring code of its own. Every answer, above all one from a sub-frame, is
// untrusted data about a page; nothing in it makes the program act.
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
// frame, "0", "0.1", ... for the n-th frame of the frame above), and either a
// value or an error. A frame whose agent did not answer in time has answered
// false.
struct FrameResult {
    QString path;
    bool answered = false;
    QVariant value;
    QString error;
};
using FrameResults = QList<FrameResult>;

// The object the main-frame agent sees through the channel. Only these three
// members are reachable from the agent's world.
class FrameAgentBridge : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE void ready(const QString& url);
    Q_INVOKABLE void answer(int id, const QVariant& results);
signals:
    // target: null for every frame, "" for the main frame, else a frame path.
    void request(int id, const QString& op, const QVariant& args, const QVariant& target);
    void agentReady(const QString& url);
    void agentAnswered(int id, const QVariant& results);
};

class FrameAgent : public QObject {
    Q_OBJECT
public:
    // Adds an operation that every agent of pages created afterwards knows:
    // `function` is the text of a JavaScript function expression taking one
    // argument (the request's arguments) and returning a value that can be
    // passed as JSON. It runs in the agent's world of each frame.
    static void registerOperation(const QString& name, const QString& function);
    static QStringList operations();

    // Milliseconds a request waits for sub-frame agents and for the reply.
    static constexpr int kFrameTimeoutMs = 3000;
    static constexpr int kReplyTimeoutMs = 10000;

    explicit FrameAgent(QWebEnginePage* page, QObject* parent = nullptr);
    ~FrameAgent() override;

    // Runs a registered operation in every frame of the current document. The
    // callback runs once, on the GUI thread, later: with the answers, or with
    // no frames when the document went away first. It does not run when the
    // agent itself (its control) is destroyed first.
    void run(const QString& op, const QVariant& args, std::function<void(const FrameResults&)> callback);

    // The same in one frame only: "" for the main frame, else the frame's
    // path as the answers give it ("0", "0.1"). A frame that does not exist
    // gives no answers.
    void runIn(const QString& framePath, const QString& op, const QVariant& args,
               std::function<void(const FrameResults&)> callback);

    // The main frame's agent of the current document has reported in.
    bool isReady() const { return m_ready; }

    // The page started a new top-level load: the old agent is going.
    void documentReplaced();
    // The top-level load ended, with or without a new document.
    void loadEnded();

signals:
    void ready(const QString& url);

private:
    struct Pending {
        QString op;
        QVariant args;
        QVariant target;
        std::function<void(const FrameResults&)> callback;
        QTimer* timer = nullptr;
        bool sent = false;
    };
    void start(const QString& op, const QVariant& args, const QVariant& target,
               std::function<void(const FrameResults&)> callback);
    void send(int id);
    void finish(int id, const QVariant& results);

    QWebEnginePage* m_page;
    QWebChannel* m_channel;
    FrameAgentBridge* m_bridge;
    bool m_ready = false;
    int m_nextId = 1;
    QHash<int, Pending> m_pending;
};

// Turns the agent's reply into frame results (exposed for tests).
FrameResults frameResultsFromReply(const QVariant& reply);

} // namespace webctl
