#include "platform/webctl_FrameAgent.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonArray>
#include <QMap>
#include <QTimer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace webctl {

namespace {

// Name of the bridge object in the channel and the tag of the agents'
// messages between frames.
constexpr auto kBridgeName = "corvaneAgent";

// Operations known to every agent, by name.
QMap<QString, QString>& operationTable()
{
    static QMap<QString, QString> table = {
        {QStringLiteral("documentInfo"),
         QStringLiteral("function(args) { return { url: String(location.href), title: String(document.title),"
                        " elementCount: document.getElementsByTagName(\"*\").length,"
                        " readyState: String(document.readyState) }; }")},
    };
    return table;
}

// The agent itself. %1 is the table of operations, %2 the time in
// milliseconds the main frame waits for the sub-frames' answers.
const char* const kAgentSource = R"JS(
(function () {
  'use strict';
  if (window.__corvaneAgentInstalled) return;
  window.__corvaneAgentInstalled = true;
  var OPS = %1;
  var TAG = 'corvaneFrameAgent';
  var FRAME_TIMEOUT = %2;

  function runOp(op, args) {
    if (!Object.prototype.hasOwnProperty.call(OPS, op))
      return { error: 'unknown operation' };
    try {
      var v = OPS[op](args === undefined ? null : args);
      return { value: v === undefined ? null : v };
    } catch (e) {
      return { error: String(e) };
    }
  }

  // Every frame below `win`, depth first, with its path of frame indexes.
  function collectFrames(win, prefix, out) {
    var n = 0;
    try { n = win.frames.length; } catch (e) { n = 0; }
    for (var i = 0; i < n; ++i) {
      var w = null;
      try { w = win.frames[i]; } catch (e) { w = null; }
      if (!w) continue;
      var p = prefix.concat([i]);
      out.push({ path: p.join('.'), win: w });
      collectFrames(w, p, out);
    }
    return out;
  }

  if (window.top !== window) {
    // A sub-frame: answers requests that come from the top window only.
    window.addEventListener('message', function (ev) {
      var d = ev.data;
      if (!d || typeof d !== 'object' || d[TAG] !== 'request') return;
      if (ev.source !== window.top) return;
      var msg = { id: d.id, result: runOp(String(d.op), d.args) };
      msg[TAG] = 'answer';
      try { window.top.postMessage(msg, '*'); } catch (e) {}
    });
    return;
  }

  var bridge = null;
  var pending = {};

  function finish(id) {
    var entry = pending[id];
    if (!entry) return;
    delete pending[id];
    clearTimeout(entry.timer);
    bridge.answer(id, entry.own ? [entry.own].concat(entry.slots) : entry.slots);
  }

  window.addEventListener('message', function (ev) {
    var d = ev.data;
    if (!d || typeof d !== 'object' || d[TAG] !== 'answer') return;
    var entry = pending[d.id];
    if (!entry) return;
    // An answer counts only for the frame it came from.
    for (var i = 0; i < entry.frames.length; ++i) {
      if (entry.frames[i].win !== ev.source) continue;
      var slot = entry.slots[i];
      if (slot.answered) return;
      var r = (d.result && typeof d.result === 'object') ? d.result : {};
      slot.answered = true;
      slot.value = ('value' in r) ? r.value : null;
      slot.error = ('error' in r) ? String(r.error) : '';
      if (--entry.left === 0) finish(d.id);
      return;
    }
  });

  // target: null for every frame, '' for the main frame alone, or the path
  // of one sub-frame.
  function onRequest(id, op, args, target) {
    var own = null;
    if (target === null || target === undefined || target === '') {
      var r = runOp(op, args);
      own = { path: '', answered: true, value: ('value' in r) ? r.value : null,
              error: ('error' in r) ? r.error : '' };
    }
    var frames = [];
    if (target !== '') {
      frames = collectFrames(window, [], []);
      if (typeof target === 'string')
        frames = frames.filter(function (f) { return f.path === target; });
    }
    var slots = frames.map(function (f) {
      return { path: f.path, answered: false, value: null, error: '' };
    });
    var entry = { frames: frames, own: own, slots: slots, left: frames.length };
    pending[id] = entry;
    if (frames.length === 0) { finish(id); return; }
    entry.timer = setTimeout(function () { finish(id); }, FRAME_TIMEOUT);
    var msg = { id: id, op: op, args: args };
    msg[TAG] = 'request';
    for (var j = 0; j < frames.length; ++j) {
      try { frames[j].win.postMessage(msg, '*'); } catch (e) {}
    }
  }

  function connect() {
    if (typeof qt === 'undefined' || !qt.webChannelTransport) return;
    new QWebChannel(qt.webChannelTransport, function (channel) {
      bridge = channel.objects.%3;
      bridge.request.connect(onRequest);
      bridge.ready(String(location.href));
    });
  }
  connect();
})();
)JS";

QString channelLibrary()
{
    QFile f(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

QString agentScript()
{
    QString ops = QStringLiteral("{");
    const auto& table = operationTable();
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        // Names are quoted as JSON strings; the functions are our own code.
        ops += QString::fromUtf8(QJsonDocument(QJsonArray{it.key()}).toJson(QJsonDocument::Compact))
                   .mid(1)
                   .chopped(1);
        ops += QStringLiteral(": (") + it.value() + QStringLiteral("),\n");
    }
    ops += QStringLiteral("}");
    return channelLibrary() + QStringLiteral("\n")
        + QString::fromUtf8(kAgentSource)
              .arg(ops, QString::number(FrameAgent::kFrameTimeoutMs), QString::fromLatin1(kBridgeName));
}

} // namespace

void FrameAgentBridge::ready(const QString& url) { emit agentReady(url); }
void FrameAgentBridge::answer(int id, const QVariant& results) { emit agentAnswered(id, results); }

void FrameAgent::registerOperation(const QString& name, const QString& function)
{
    operationTable().insert(name, function);
}

QStringList FrameAgent::operations() { return operationTable().keys(); }

FrameAgent::FrameAgent(QWebEnginePage* page, QObject* parent)
    : QObject(parent), m_page(page), m_channel(new QWebChannel(this)), m_bridge(new FrameAgentBridge(this))
{
    m_channel->registerObject(QString::fromLatin1(kBridgeName), m_bridge);
    m_page->setWebChannel(m_channel, QWebEngineScript::ApplicationWorld);

    QWebEngineScript script;
    script.setName(QStringLiteral("corvane-frame-agent"));
    script.setSourceCode(agentScript());
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(true);
    m_page->scripts().insert(script);

    connect(m_bridge, &FrameAgentBridge::agentReady, this, [this](const QString& url) {
        // A new document's agent: every open request goes to it (one sent
        // before it had connected was lost).
        m_ready = true;
        const auto ids = m_pending.keys();
        for (int id : ids)
            send(id);
        emit ready(url);
    });
    connect(m_bridge, &FrameAgentBridge::agentAnswered, this, &FrameAgent::finish);
}

FrameAgent::~FrameAgent()
{
    // Callbacks of requests still open are dropped with the agent: their
    // owner (the control) is going away.
}

void FrameAgent::run(const QString& op, const QVariant& args, std::function<void(const FrameResults&)> callback)
{
    start(op, args, QVariant(), std::move(callback));
}

void FrameAgent::runIn(const QString& framePath, const QString& op, const QVariant& args,
                       std::function<void(const FrameResults&)> callback)
{
    start(op, args, framePath.isNull() ? QString(QLatin1String("")) : framePath, std::move(callback));
}

void FrameAgent::start(const QString& op, const QVariant& args, const QVariant& target,
                       std::function<void(const FrameResults&)> callback)
{
    const int id = m_nextId++;
    Pending p;
    p.op = op;
    p.args = args;
    p.target = target;
    p.callback = std::move(callback);
    p.timer = new QTimer(this);
    p.timer->setSingleShot(true);
    connect(p.timer, &QTimer::timeout, this, [this, id] { finish(id, QVariant()); });
    p.timer->start(kReplyTimeoutMs);
    m_pending.insert(id, p);
    if (m_ready)
        send(id);
}

void FrameAgent::send(int id)
{
    Pending& p = m_pending[id];
    p.sent = true;
    emit m_bridge->request(id, p.op, p.args, p.target);
}

void FrameAgent::documentReplaced()
{
    m_ready = false;
    // Requests sent to the old document cannot be answered any more.
    const auto ids = m_pending.keys();
    for (int id : ids)
        if (m_pending[id].sent)
            finish(id, QVariant());
}

void FrameAgent::loadEnded()
{
    // A load that ended without a new document (stopped, refused, no
    // content) leaves the old document and its agent in place; a new
    // document's agent has reported in by now, or will, and is then sent
    // every open request again.
    if (m_ready)
        return;
    m_ready = true;
    const auto ids = m_pending.keys();
    for (int id : ids)
        if (!m_pending[id].sent)
            send(id);
}

void FrameAgent::finish(int id, const QVariant& results)
{
    auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    Pending p = it.value();
    m_pending.erase(it);
    p.timer->deleteLater();
    if (p.callback)
        p.callback(frameResultsFromReply(results));
}

FrameResults frameResultsFromReply(const QVariant& reply)
{
    FrameResults out;
    const QVariantList list = reply.toList();
    for (const QVariant& item : list) {
        const QVariantMap m = item.toMap();
        if (!m.contains(QStringLiteral("path")))
            continue;
        FrameResult r;
        r.path = m.value(QStringLiteral("path")).toString();
        r.answered = m.value(QStringLiteral("answered")).toBool();
        r.value = m.value(QStringLiteral("value"));
        r.error = m.value(QStringLiteral("error")).toString();
        out.append(r);
    }
    return out;
}

} // namespace webctl
