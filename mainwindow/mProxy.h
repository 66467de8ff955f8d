// Proxy switching decisions: which items of the WWW代理 menu are checked and
// enabled, and which proxy setting is put in force, from the two settings
// (UseProxy, UseIndex) and the proxy list. Plain functions, no window.
#pragma once
#include "app/AppGlobals.h"

#include <QList>
#include <QString>
#include <optional>

namespace proxy {

// Menu ids of the WWW代理 pop-up.
enum : int { kNoProxyItem = 40, kSystemProxyItem = 41, kListPlaceholderItem = 42, kFirstListItem = 200 };

// The check and enable marks of the menu for the settings.
struct MenuState {
    bool noProxyChecked = false; // item 40
    bool listEnabled = false;    // item 41 and the list items
    int checkedId = 0;           // 41 or 200 + n; 0: none of them
};
MenuState MenuStateFor(int16_t useProxy, int16_t index, int32_t count);

// The index after the list was built: 0 when the list is empty or the index
// lies outside 0..count.
int16_t IndexAfterRebuild(int16_t index, int32_t count);

// What is put in force: the system's settings, no proxy, or a named proxy.
enum class Access { System = 0, Direct = 1, Named = 3 };
struct Setting {
    Access access = Access::System;
    QString server; // "address:port" of a named proxy
    QString bypass; // the bypass text of a named proxy
};
// The setting for the settings and the list (entries 1..count of `list`);
// none when the index names no entry (nothing is applied then).
std::optional<Setting> SettingFor(int16_t useProxy, int16_t index, const QList<ProxyEntry>& list, int32_t count);

// The bypass text of an entry: "<local>", or "<local> " and its own list
// with ";" turned into blanks and line breaks removed.
QString BypassText(const ProxyEntry& entry);

// A proxy server text "host:port" taken apart; none when it cannot name a
// proxy: no host, no port, a port that is not a number from 1 to 65535, or
// blanks or other characters a host name cannot hold.
struct Server {
    QString host;
    quint16 port = 0;
};
std::optional<Server> ParseServer(const QString& text);

// The menu text of an entry: its name without trailing blanks.
QString MenuText(const ProxyEntry& entry);

// The Internet options dialog shows the same choice as a list: row 0 no
// proxy, row 1 the system's settings, row n + 1 entry n of the list. The row
// the settings stand at (row 1 when the index names no entry), and the
// settings a row puts in place.
int ChoiceRow(int16_t useProxy, int16_t index, int32_t count);
struct Choice {
    int16_t useProxy = 0;
    int16_t index = 0;
    bool operator==(const Choice&) const = default;
};
Choice ChoiceOfRow(int row, int32_t count);

} // namespace proxy
