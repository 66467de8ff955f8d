// Clearing of the browsing data (cache, cookies, history of visited
// addresses), the work-offline switch, and the folder picker.
//
// The browsing data belongs to the engine: ClearUrlCache clears it in the
// engine profile the pages use. The offline switch is stored in the
// registry and held in memory for the request filter of the pages.
#pragma once
#include <QString>
#include <QtGlobal>
#include <functional>

class QWidget;

// Kinds of cache entries, as callers name them in the keep mask.
inline constexpr quint32 NORMAL_CACHE_ENTRY = 0x000001;
inline constexpr quint32 COOKIE_CACHE_ENTRY = 0x100000;
inline constexpr quint32 URLHISTORY_CACHE_ENTRY = 0x200000;

// What one ClearUrlCache call deletes: the cached content, the cookies,
// the history of visited addresses.
struct UrlCacheClearing {
    bool content = false;
    bool cookies = false;
    bool history = false;
    bool operator==(const UrlCacheClearing&) const = default;
};

// "cookie:" selects the cookies, "visited:" the history, any other pattern
// (callers pass "*.*") every kind; a kind is deleted when its bits and the
// keep mask have none in common.
UrlCacheClearing UrlCacheClearingFor(const QString& pattern, quint32 keepMask);

// Deletes the selected browsing data of the profile the pages use
// (webctl::WebBrowserControl::defaultProfile()). The cookies and the history
// go at once; the engine empties the cache in the background and `done` runs
// (on the main thread) once it has, and the cookies kept are back in force
// (webctl::ClearHttpCache). Cookies not selected stay in force throughout,
// bar a moment while the engine starts its network context afresh.
void ClearUrlCache(const QString& pattern, quint32 keepMask, std::function<void()> done = {});

// Reads the stored switch: true exactly when "GlobalUserOffline" is 1.
bool IsGlobalOffline();
// Stores the switch (any non-zero value is offline, written as 1) and puts
// what the store then holds in force for every following request of the
// pages (webctl::SetWebOffline).
void SetGlobalOffline(qint16 offline);
// The switch in force for the pages' request filter. The first call of a run
// puts the stored switch in force: the start calls it once so that a browser
// left offline starts offline.
bool GlobalOfflineInForce();

// Lets the user pick a file-system folder. The prompt is the dialog's title
// ("选择文件夹：" when empty). True with the folder in `path`; false
// with a null `path` when the user cancels.
bool BrowseForFolder(QString& path, const QString& prompt, QWidget* owner);
