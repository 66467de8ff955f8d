#include "platform/webctl_FrameAgent.h"
#include "platform/webctl.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonArray>
#include <QMap>
#include <QPointer>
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

// SHA-256, HMAC-SHA-256 and the sealing of the agents' messages. Pages over
// http have no Web Crypto, and nothing of the page's world may be relied
// on, so the agent brings its own. The text defines `corvaneKeyed`:
//   keyed(secretHex) -> { mac(parts), check(mac, parts), seal(label, text),
//                         open(label, box) }
// mac is HMAC-SHA-256 (hex) over the JSON text of `parts`; seal encrypts
// with a key stream of HMAC-SHA-256 blocks over the JSON text of `label` and
// the block number, and gives base64; open reverses it. The keys for the two
// are derived from the secret apart from each other. A label is never used
// for two texts (it holds a nonce made fresh for each request).
const char* const kKeyedHashSource = R"JS(
var corvaneKeyed = (function () {
  'use strict';
  var K = [
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2];

  function sha256(data) {
    var n = data.length;
    var total = ((n + 72) >>> 6) << 6;
    var buf = new Uint8Array(total);
    buf.set(data);
    buf[n] = 0x80;
    var hi = Math.floor(n / 0x20000000), lo = (n << 3) >>> 0;
    for (var b = 0; b < 4; ++b) {
      buf[total - 8 + b] = hi >>> (24 - 8 * b);
      buf[total - 4 + b] = lo >>> (24 - 8 * b);
    }
    var H = [0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19];
    var w = new Int32Array(64);
    for (var off = 0; off < total; off += 64) {
      var t;
      for (t = 0; t < 16; ++t) {
        var p = off + 4 * t;
        w[t] = (buf[p] << 24) | (buf[p + 1] << 16) | (buf[p + 2] << 8) | buf[p + 3];
      }
      for (t = 16; t < 64; ++t) {
        var x = w[t - 15], y = w[t - 2];
        var s0 = ((x >>> 7) | (x << 25)) ^ ((x >>> 18) | (x << 14)) ^ (x >>> 3);
        var s1 = ((y >>> 17) | (y << 15)) ^ ((y >>> 19) | (y << 13)) ^ (y >>> 10);
        w[t] = (w[t - 16] + s0 + w[t - 7] + s1) | 0;
      }
      var a = H[0], bb = H[1], c = H[2], d = H[3], e = H[4], f = H[5], g = H[6], h = H[7];
      for (t = 0; t < 64; ++t) {
        var S1 = ((e >>> 6) | (e << 26)) ^ ((e >>> 11) | (e << 21)) ^ ((e >>> 25) | (e << 7));
        var t1 = (h + S1 + ((e & f) ^ (~e & g)) + K[t] + w[t]) | 0;
        var S0 = ((a >>> 2) | (a << 30)) ^ ((a >>> 13) | (a << 19)) ^ ((a >>> 22) | (a << 10));
        var t2 = (S0 + ((a & bb) ^ (a & c) ^ (bb & c))) | 0;
        h = g; g = f; f = e; e = (d + t1) | 0; d = c; c = bb; bb = a; a = (t1 + t2) | 0;
      }
      H[0] = (H[0] + a) | 0; H[1] = (H[1] + bb) | 0; H[2] = (H[2] + c) | 0; H[3] = (H[3] + d) | 0;
      H[4] = (H[4] + e) | 0; H[5] = (H[5] + f) | 0; H[6] = (H[6] + g) | 0; H[7] = (H[7] + h) | 0;
    }
    var out = new Uint8Array(32);
    for (var i = 0; i < 8; ++i)
      for (var j = 0; j < 4; ++j) out[4 * i + j] = H[i] >>> (24 - 8 * j);
    return out;
  }

  function hmac(key, data) {
    if (key.length > 64) key = sha256(key);
    var inner = new Uint8Array(64 + data.length), outer = new Uint8Array(96);
    for (var i = 0; i < 64; ++i) {
      var k = i < key.length ? key[i] : 0;
      inner[i] = k ^ 0x36;
      outer[i] = k ^ 0x5c;
    }
    inner.set(data, 64);
    outer.set(sha256(inner), 64);
    return sha256(outer);
  }

  var encoder = new TextEncoder(), decoder = new TextDecoder();
  function utf8(text) { return encoder.encode(text); }
  function hex(bytes) {
    var s = '';
    for (var i = 0; i < bytes.length; ++i) s += (bytes[i] < 16 ? '0' : '') + bytes[i].toString(16);
    return s;
  }
  function fromHex(text) {
    var out = new Uint8Array(text.length >> 1);
    for (var i = 0; i < out.length; ++i) out[i] = parseInt(text.substr(2 * i, 2), 16);
    return out;
  }
  function base64(bytes) {
    var s = '';
    for (var i = 0; i < bytes.length; i += 0x8000)
      s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(s);
  }
  function fromBase64(text) {
    var bin = atob(text), out = new Uint8Array(bin.length);
    for (var i = 0; i < bin.length; ++i) out[i] = bin.charCodeAt(i);
    return out;
  }

  function keyed(secretHex) {
    var root = fromHex(secretHex);
    var macKey = hmac(root, utf8('corvane frame agent: mac'));
    var sealKey = hmac(root, utf8('corvane frame agent: seal'));
    function mac(parts) { return hex(hmac(macKey, utf8(JSON.stringify(parts)))); }
    function xorStream(label, bytes) {
      var prefix = JSON.stringify(label) + '#';
      for (var block = 0, at = 0; at < bytes.length; ++block, at += 32) {
        var k = hmac(sealKey, utf8(prefix + block));
        for (var i = 0; i < 32 && at + i < bytes.length; ++i) bytes[at + i] ^= k[i];
      }
      return bytes;
    }
    return {
      mac: mac,
      check: function (code, parts) {
        if (typeof code !== 'string' || code.length !== 64) return false;
        var want = mac(parts);
        var diff = 0;
        for (var i = 0; i < want.length; ++i) diff |= code.charCodeAt(i) ^ want.charCodeAt(i);
        return diff === 0;
      },
      seal: function (label, text) { return base64(xorStream(label, utf8(text))); },
      open: function (label, box) { return decoder.decode(xorStream(label, fromBase64(box))); }
    };
  }

  return { sha256: sha256, hmac: hmac, utf8: utf8, hex: hex, keyed: keyed };
})();
)JS";

// The agent itself. %1 is the table of operations, %2 the time in
// milliseconds the main frame waits for the sub-frames' answers, %3 the
// bridge's name, %4 the keyed hash (kKeyedHashSource), %5 the page's secret,
// %6 the number of the document the program puts the main frame's agent into
// (an expression: see topScript).
//
// The exchange between the top agent and the agent of one sub-frame, for
// request `id` (each message tagged corvaneFrameAgent = its kind):
//   top -> frame  hello   {id, mac(['hello', id, path])}
//   frame -> top  nonce   {id, nonce, mac(['nonce', id, nonce, path])}
//   top -> frame  request {id, nonce, box = seal(['request', id, nonce, path],
//                          {op, args, doc}), mac(['request', id, nonce, path, box])}
//   frame -> top  answer  {id, nonce, box = seal(['answer', id, nonce, path],
//                          {value | error, doc}), mac(['answer', id, nonce, path, box])}
// `path` is the frame's place in the frame tree: the top agent's for the
// frame it means, the frame agent's for itself.
const char* const kAgentSource = R"JS(
(function () {
  'use strict';
  // A second install in the same document only reports the agent again.
  var installed = window.__corvaneAgentInstalled;
  if (typeof installed === 'function') return installed(%6);
  var OPS = %1;
  var TAG = 'corvaneFrameAgent';
  var FRAME_TIMEOUT = %2;
  var MAX_OPEN_NONCES = 64;
  %4
  var keys = corvaneKeyed.keyed('%5');
  var hasOwn = Object.prototype.hasOwnProperty;
  // This document's own name: every answer carries it, and a request bound
  // to a document runs only in that one (not in a document that took its
  // frame's place).
  var DOC = (function () {
    var b = new Uint8Array(16);
    crypto.getRandomValues(b);
    return corvaneKeyed.hex(b);
  })();

  // Runs an operation; the promise holds { value } or { error }, and doc.
  function runOp(op, args, doc) {
    return runBound(op, args, doc).then(function (r) {
      r.doc = DOC;
      return r;
    });
  }
  function runBound(op, args, doc) {
    return new Promise(function (resolve) {
      if (doc !== null && doc !== undefined && doc !== DOC) {
        resolve({ error: 'another document' });
        return;
      }
      if (typeof op !== 'string' || !hasOwn.call(OPS, op)) {
        resolve({ error: 'unknown operation' });
        return;
      }
      var v;
      try {
        v = OPS[op](args === undefined ? null : args);
      } catch (e) {
        resolve({ error: String(e) });
        return;
      }
      if (v && typeof v.then === 'function') {
        v.then(function (x) { resolve({ value: x === undefined ? null : x }); },
               function (e) { resolve({ error: String(e) }); });
      } else {
        resolve({ value: v === undefined ? null : v });
      }
    });
  }

  function isId(id) { return typeof id === 'number' && id > 0 && id === Math.floor(id); }

  function toJson(r) {
    try { return JSON.stringify(r); } catch (e) { return JSON.stringify({ error: 'no answer in JSON' }); }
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
      out.push({ path: p.join('.'), win: w, nonce: null });
      collectFrames(w, p, out);
    }
    return out;
  }

  function isFrameElement(t) {
    return !!t && t.nodeType === 1 && /^i?frame$/i.test(String(t.nodeName));
  }

  if (window.top !== window) {
    // A sub-frame: acts only on requests sealed for this frame, each once.
    window.__corvaneAgentInstalled = function () { return true; };
    var issued = Object.create(null), openFor = Object.create(null), issuedOrder = [];
    var accepted = Object.create(null);

    function ownPath() {
      var parts = [];
      try {
        for (var w = window; w !== w.top; w = w.parent) {
          var p = w.parent, n = p.frames.length, at = -1;
          for (var i = 0; i < n; ++i) {
            if (p.frames[i] === w) { at = i; break; }
          }
          if (at < 0) return null;
          parts.unshift(at);
        }
      } catch (e) {
        return null;
      }
      return parts.join('.');
    }
    function newNonce() {
      var b = new Uint8Array(16);
      crypto.getRandomValues(b);
      return corvaneKeyed.hex(b);
    }
    // Answers go to the origin the request came from; an origin that cannot
    // be named (an opaque one, a local file) gets them sealed all the same.
    function answerTo(ev, msg) {
      var origin = String(ev.origin);
      var target = /^https?:\/\//.test(origin) ? origin : '*';
      try { window.top.postMessage(msg, target); } catch (e) {}
    }

    window.addEventListener('message', function (ev) {
      if (ev.source !== window.top) return;
      var d = ev.data;
      if (!d || typeof d !== 'object') return;
      var kind = d[TAG], id = d.id;
      if ((kind !== 'hello' && kind !== 'request') || !isId(id) || accepted[id]) return;
      var path = ownPath();
      if (path === null) return;
      if (kind === 'hello') {
        // Only the top agent can ask for a nonce; asking again for the same
        // request gets the same one.
        if (!keys.check(d.mac, ['hello', id, path])) return;
        var fresh = openFor[id];
        if (fresh === undefined) {
          fresh = newNonce();
          issued[fresh] = id;
          openFor[id] = fresh;
          issuedOrder.push(fresh);
          while (issuedOrder.length > MAX_OPEN_NONCES) {
            var old = issuedOrder.shift();
            delete openFor[issued[old]];
            delete issued[old];
          }
        }
        var offer = { id: id, nonce: fresh, mac: keys.mac(['nonce', id, fresh, path]) };
        offer[TAG] = 'nonce';
        answerTo(ev, offer);
        return;
      }
      var nonce = d.nonce, box = d.box;
      if (typeof nonce !== 'string' || typeof box !== 'string' || issued[nonce] !== id) return;
      if (!keys.check(d.mac, ['request', id, nonce, path, box])) return;
      delete issued[nonce];
      delete openFor[id];
      accepted[id] = true;
      var req = null;
      try { req = JSON.parse(keys.open(['request', id, nonce, path], box)); } catch (e) { req = null; }
      if (!req || typeof req !== 'object') return;
      runOp(req.op, req.args, typeof req.doc === 'string' ? req.doc : null).then(function (r) {
        var sealed = keys.seal(['answer', id, nonce, path], toJson(r));
        var msg = { id: id, nonce: nonce, box: sealed, mac: keys.mac(['answer', id, nonce, path, sealed]) };
        msg[TAG] = 'answer';
        answerTo(ev, msg);
      });
    });
    // A frame of this document has loaded a document (also one added after
    // the page completed): the top agent is told, so that frames nested in
    // frames are looked at as well. A notice only, carrying nothing.
    document.addEventListener('load', function (ev) {
      if (!isFrameElement(ev.target)) return;
      var path = ownPath();
      if (path === null) return;
      var note = { mac: keys.mac(['framed', path]) };
      note[TAG] = 'framed';
      try { window.top.postMessage(note, '*'); } catch (e) {}
    }, true);
    return;
  }

  var bridge = null;
  var pending = Object.create(null);

  function finish(id) {
    var entry = pending[id];
    if (!entry) return;
    delete pending[id];
    clearTimeout(entry.timer);
    bridge.answer(id, entry.own ? [entry.own].concat(entry.slots) : entry.slots);
  }
  function maybeFinish(id) {
    var entry = pending[id];
    if (entry && !entry.ownPending && (entry.framesLeft === 0 || entry.timedOut)) finish(id);
  }

  window.addEventListener('message', function (ev) {
    var d = ev.data;
    if (!d || typeof d !== 'object') return;
    var kind = d[TAG], id = d.id;
    if (kind === 'framed') {
      // The notice of a frame's agent that a frame in its document loaded.
      var all = collectFrames(window, [], []);
      for (var k = 0; k < all.length; ++k) {
        if (all[k].win !== ev.source) continue;
        if (bridge && keys.check(d.mac, ['framed', all[k].path])) bridge.frameLoaded();
        return;
      }
      return;
    }
    if ((kind !== 'nonce' && kind !== 'answer') || !isId(id)) return;
    var entry = pending[id];
    if (!entry) return;
    // A message counts only for the frame it came from.
    for (var i = 0; i < entry.frames.length; ++i) {
      var f = entry.frames[i];
      if (f.win !== ev.source) continue;
      if (kind === 'nonce') {
        if (f.nonce !== null || typeof d.nonce !== 'string') return;
        if (!keys.check(d.mac, ['nonce', id, d.nonce, f.path])) return;
        f.nonce = d.nonce;
        var box = keys.seal(['request', id, f.nonce, f.path], toJson({ op: entry.op, args: entry.args, doc: entry.doc }));
        var req = { id: id, nonce: f.nonce, box: box, mac: keys.mac(['request', id, f.nonce, f.path, box]) };
        req[TAG] = 'request';
        try { f.win.postMessage(req, '*'); } catch (e) {}
        return;
      }
      var slot = entry.slots[i];
      if (slot.answered || f.nonce === null || d.nonce !== f.nonce || typeof d.box !== 'string') return;
      if (!keys.check(d.mac, ['answer', id, f.nonce, f.path, d.box])) return;
      var r = null;
      try { r = JSON.parse(keys.open(['answer', id, f.nonce, f.path], d.box)); } catch (e) { return; }
      if (!r || typeof r !== 'object') r = {};
      slot.answered = true;
      slot.value = hasOwn.call(r, 'value') ? r.value : null;
      slot.error = hasOwn.call(r, 'error') ? String(r.error) : '';
      slot.doc = typeof r.doc === 'string' ? r.doc : '';
      --entry.framesLeft;
      maybeFinish(id);
      return;
    }
  });

  // target: null for every frame, '' for the main frame alone, '*' for
  // every sub-frame, or the path of one sub-frame. doc: when not empty, only
  // the document of that name acts.
  function onRequest(id, op, args, target, doc) {
    if (!isId(id) || pending[id]) return;
    var entry = { op: String(op), args: args === undefined ? null : args, frames: [], slots: [], own: null,
                  ownPending: false, framesLeft: 0, timedOut: false, timer: null,
                  doc: typeof doc === 'string' && doc ? doc : null };
    pending[id] = entry;
    var own = target === null || target === undefined || target === '';
    if (target !== '') {
      var frames = collectFrames(window, [], []);
      if (typeof target === 'string' && target !== '*')
        frames = frames.filter(function (f) { return f.path === target; });
      entry.frames = frames;
      entry.slots = frames.map(function (f) {
        return { path: f.path, answered: false, value: null, error: '', doc: '' };
      });
      entry.framesLeft = frames.length;
    }
    if (entry.frames.length > 0) {
      entry.timer = setTimeout(function () { entry.timedOut = true; maybeFinish(id); }, FRAME_TIMEOUT);
      for (var j = 0; j < entry.frames.length; ++j) {
        var hello = { id: id, mac: keys.mac(['hello', id, entry.frames[j].path]) };
        hello[TAG] = 'hello';
        try { entry.frames[j].win.postMessage(hello, '*'); } catch (e) {}
      }
    }
    if (own) {
      entry.ownPending = true;
      runOp(entry.op, entry.args, entry.doc).then(function (r) {
        entry.own = { path: '', answered: true, value: hasOwn.call(r, 'value') ? r.value : null,
                      error: hasOwn.call(r, 'error') ? String(r.error) : '', doc: DOC };
        entry.ownPending = false;
        maybeFinish(id);
      });
    }
    maybeFinish(id);
  }

  function connect() {
    if (typeof qt === 'undefined' || !qt.webChannelTransport) return false;
    // The program counts its documents: a report of this agent names the
    // one it was put into last, so that a late report of a document that
    // has gone is not taken for the next document's.
    var serial = %6;
    window.__corvaneAgentInstalled = function (again) {
      serial = again;
      if (bridge) bridge.ready(String(location.href), serial);
      return true;
    };
    new QWebChannel(qt.webChannelTransport, function (channel) {
      bridge = channel.objects.%3;
      bridge.request.connect(onRequest);
      bridge.ready(String(location.href), serial);
      // A frame of this document has loaded a document (also one added
      // after this document completed): only the notice, nothing else.
      document.addEventListener('load', function (ev) {
        if (isFrameElement(ev.target)) bridge.frameLoaded();
      }, true);
    });
    return true;
  }
  return connect();
})();
)JS";

// Read once: every page's main-frame agent brings it.
const QString& channelLibrary()
{
    static const QString text = [] {
        QFile f(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }();
    return text;
}

// The agent's text with this page's operations and secret; `document` is
// the script expression that gives the number of its document.
QString agentSource(const QString& secret, const QString& document)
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
    return QString::fromUtf8(kAgentSource)
        .arg(ops, QString::number(FrameAgent::kFrameTimeoutMs), QString::fromLatin1(kBridgeName),
             QString::fromLatin1(kKeyedHashSource), secret, document);
}

// The script every document of the page gets as it is made. A sub-frame's
// agent must be there before the frame is asked anything; the main frame's
// is put in when the program first asks the document something (most
// documents are never asked), so the main frame only skims this text: the
// agent is inside a function that runs in sub-frames alone.
QString frameScript(const QString& secret)
{
    // The main frame's document only tells the program that it is there, in
    // the channel's own words (a call of the bridge's `created`).
    const int created = FrameAgentBridge::staticMetaObject.indexOfMethod("created()");
    return QStringLiteral("(function () {\n"
                          "  if (window.top === window) {\n"
                          "    if (typeof qt !== 'undefined' && qt.webChannelTransport)\n"
                          "      qt.webChannelTransport.send(JSON.stringify({ type: 6, object: '%1', method: %2, args: [], id: 0 }));\n"
                          "    return;\n"
                          "  }\n"
                          "  agent();\n"
                          "  function agent() {\n")
               .arg(QString::fromLatin1(kBridgeName))
               .arg(created)
        + agentSource(secret, QStringLiteral("0")) + QStringLiteral("\n  }\n})();");
}

// The main frame's agent, made once for the page: it brings the channel
// library to reach the program. Each run puts the document's number before it
// (topScriptFor).
QString topScript(const QString& secret)
{
    return channelLibrary() + QStringLiteral("\n") + agentSource(secret, QStringLiteral("corvaneDocument"));
}

QString topScriptFor(const QString& script, int document)
{
    return QStringLiteral("var corvaneDocument = %1;\n").arg(document) + script;
}

} // namespace

void FrameAgentBridge::ready(const QString& url, int document) { emit agentReady(url, document); }
void FrameAgentBridge::answer(int id, const QVariant& results) { emit agentAnswered(id, results); }
void FrameAgentBridge::frameLoaded() { emit agentFrameLoaded(); }
void FrameAgentBridge::created() { emit documentCreated(); }

void FrameAgent::registerOperation(const QString& name, const QString& function)
{
    operationTable().insert(name, function);
}

QStringList FrameAgent::operations() { return operationTable().keys(); }

QString FrameAgent::keyedHashSource() { return QString::fromLatin1(kKeyedHashSource); }

FrameAgent::FrameAgent(QWebEnginePage* page, QObject* parent)
    : QObject(parent), m_page(page), m_channel(new QWebChannel(this)), m_bridge(new FrameAgentBridge(this))
{
    // 256 bits from the system's source, made for this page alone.
    m_secret = RandomHex(32);

    m_channel->registerObject(QString::fromLatin1(kBridgeName), m_bridge);
    m_page->setWebChannel(m_channel, QWebEngineScript::ApplicationWorld);

    QWebEngineScript script;
    script.setName(QStringLiteral("corvane-frame-agent"));
    script.setSourceCode(frameScript(m_secret));
    m_topScript = topScript(m_secret);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(true);
    m_page->scripts().insert(script);

    connect(m_bridge, &FrameAgentBridge::agentReady, this, [this](const QString& url, int document) {
        if (document != m_documentSerial || m_ready)
            return; // the agent of a document that has gone, or reported again
        // A new document's agent: every open request goes to it (one sent
        // before it had connected was lost).
        m_ready = true;
        m_installing = false;
        m_wanted = false;
        const auto ids = m_pending.keys();
        for (int id : ids)
            send(id);
        emit ready(url);
    });
    connect(m_bridge, &FrameAgentBridge::agentAnswered, this, &FrameAgent::finish);
    connect(m_bridge, &FrameAgentBridge::agentFrameLoaded, this, &FrameAgent::frameLoaded);
    connect(m_bridge, &FrameAgentBridge::documentCreated, this, [this] {
        // The main frame has a new document: an agent before it is gone,
        // and whatever waits is asked of this one.
        documentReplaced();
        loadEnded();
    });
}

FrameAgent::~FrameAgent()
{
    // Callbacks of requests still open are dropped with the agent: their
    // owner (the control) is going away.
}

void FrameAgent::run(const QString& op, const QVariant& args, std::function<void(const FrameResults&)> callback)
{
    start(op, args, QVariant(), QString(), kReplyTimeoutMs, std::move(callback));
}

namespace {
// A frame reference: the path, then '#' and the document's name when bound.
constexpr QChar kDocumentMark = QLatin1Char('#');
} // namespace

void FrameAgent::runIn(const QString& framePath, const QString& op, const QVariant& args,
                       std::function<void(const FrameResults&)> callback)
{
    const qsizetype mark = framePath.indexOf(kDocumentMark);
    const QString path = mark < 0 ? framePath : framePath.left(mark);
    const QString document = mark < 0 ? QString() : framePath.mid(mark + 1);
    start(op, args, path.isNull() ? QString(QLatin1String("")) : path, document, kReplyTimeoutMs,
          std::move(callback));
}

QString FrameAgent::frameReference(const FrameResult& answer)
{
    if (answer.document.isEmpty())
        return answer.path.isNull() ? QString(QLatin1String("")) : answer.path;
    return answer.path + kDocumentMark + answer.document;
}

void FrameAgent::runInSubFrames(const QString& op, const QVariant& args,
                                std::function<void(const FrameResults&)> callback)
{
    start(op, args, QStringLiteral("*"), QString(), kReplyTimeoutMs, std::move(callback));
}

void FrameAgent::runInMainFrame(const QString& op, const QVariant& args, int timeoutMs,
                                std::function<void(const FrameResults&)> callback)
{
    start(op, args, QString(QLatin1String("")), QString(), timeoutMs, std::move(callback));
}

void FrameAgent::start(const QString& op, const QVariant& args, const QVariant& target, const QString& document,
                       int timeoutMs, std::function<void(const FrameResults&)> callback)
{
    const int id = m_nextId++;
    Pending p;
    p.op = op;
    p.args = args;
    p.target = target;
    p.document = document;
    p.callback = std::move(callback);
    p.timer = new QTimer(this);
    p.timer->setSingleShot(true);
    connect(p.timer, &QTimer::timeout, this, [this, id] { finish(id, QVariant()); });
    p.timer->start(timeoutMs);
    m_pending.insert(id, p);
    if (m_ready)
        send(id);
    else
        install();
}

void FrameAgent::send(int id)
{
    Pending& p = m_pending[id];
    p.sent = true;
    emit m_bridge->request(id, p.op, p.args, p.target, p.document);
}

bool FrameAgent::wanted() const
{
    if (m_wanted)
        return true;
    for (const Pending& p : std::as_const(m_pending))
        if (!p.sent)
            return true;
    return false;
}

void FrameAgent::install()
{
    // While a load is under way the main frame may still show the document
    // it replaces: the agent waits for the new one or for the load's end.
    if (m_ready || m_installing || m_loading)
        return;
    m_installing = true;
    const int serial = m_documentSerial;
    QPointer<FrameAgent> self(this);
    m_page->runJavaScript(topScriptFor(m_topScript, serial), QWebEngineScript::ApplicationWorld, [self, serial](const QVariant& v) {
        // Not run (the document went first) or not connected: the next
        // request, or the end of the load, tries again.
        if (self && serial == self->m_documentSerial && !self->m_ready && v.toBool() != true)
            self->m_installing = false;
    });
}

void FrameAgent::documentReplaced()
{
    m_ready = false;
    m_installing = false;
    m_loading = true;
    ++m_documentSerial;
    // Requests sent to the old document cannot be answered any more.
    const auto ids = m_pending.keys();
    for (int id : ids)
        if (m_pending[id].sent)
            finish(id, QVariant());
}

void FrameAgent::loadEnded()
{
    // The document shown now answers: the new one, or the old one when the
    // load ended without one (stopped, refused, no content). Running the
    // agent in a document that has it only makes it report in again.
    m_loading = false;
    m_installing = false; // a run in a document that went never reports
    if (!m_ready && wanted())
        install();
}

void FrameAgent::prepare()
{
    m_wanted = true;
    install();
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
        r.document = m.value(QStringLiteral("doc")).toString();
        out.append(r);
    }
    return out;
}

} // namespace webctl
