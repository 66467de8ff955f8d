// The process's proxy: put in force for the engine's pages (and for Qt's own
// network access that does not choose a proxy of its own) through the
// application proxy. The engine reads a change lazily, when a later request
// asks for it, so the first load after a change could still take the old
// way; SetProcessProxy therefore makes the engine read it at once with a
// few probe loads to a server of its own on 127.0.0.1 and reports done only
// after that.
#pragma once
#include <QString>
#include <functional>

namespace webctl {

enum class ProxyAccess { System, Direct, Named };

// Puts the setting in force. `host` and `port` name the proxy of a Named
// setting (an HTTP proxy). `done` runs once, later, on the calling thread,
// when the engine's next loads use the setting. A change made while an
// earlier one is settling makes both wait for the last. Without `settle`
// (the setting of the start, before the engine has loaded anything: it
// takes the setting as it starts its network side) no probe is made and
// `done` runs from the event queue.
void SetProcessProxy(ProxyAccess access, const QString& host = QString(), quint16 port = 0,
                     std::function<void()> done = {}, bool settle = true);

// True while a change is not yet in force for the engine.
bool ProxyChangePending();

} // namespace webctl
