// Site icon decisions of the page window, as plain functions: whether a
// cached icon calls for a new fetch, whether a page address may be fetched
// for, which icon link of the page's head is taken and what the icon
// fetcher is given.
#pragma once
#include "platform/webctl_Proxy.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace pagehost {

// A fetch is due for a missing icon file, one with no image (it is deleted
// by the caller) or one 7 or more whole days old.
bool IconFetchDue(bool exists, int imageCount, double ageDays);

// The page address may be fetched for: at least 8 characters, http:// or
// https:/ at the start (any case), not ending in .rar, .zip or .exe, not an
// ftp address, and neither it nor the page's caption empty or "about:blank".
bool IconFetchAllowed(const QString& address, const QString& caption);

// The icon address a page declares: the first direct LINK child of a head
// (pairs of rel and href, document order) whose rel is "shortcut icon" or
// "icon" (any case) and whose href is an http or https address or a path
// (an icon of any picture kind); made absolute with the scheme, host and
// port of the document's address. Empty when none qualifies.
QString ChooseIconLink(const QList<QPair<QString, QString>>& links, const QString& documentAddress);

// What the fetcher is given for an icon address: empty for the site's own
// /favicon.ico named bare ("/favicon.ico", "favicon.ico", "\favicon.ico").
QString IconAddressForFetch(const QString& iconLink);

// The fetcher's arguments: the way the pages take ("--system", "--direct",
// or "--proxy" with the host and the port of the proxy the engine is
// handed), then the page address and the icon address, each one argument,
// unchanged. The way comes first and from the program alone.
QStringList FavgrabArguments(const webctl::ProxyWay& way, const QString& pageAddress, const QString& iconAddress);

// The icon fetches under way, one per host: the fetcher writes one icon file
// per host, so a page whose host is being fetched for waits for that fetch's
// file instead of starting one of its own. A fetch that never reported its
// end counts as over once the fetcher's own time limit has passed.
class IconFetches {
public:
    static constexpr qint64 kStaleMs = 30000;
    // Whether a fetch for the host may start at nowMs (milliseconds of a
    // steady clock); one that may is counted as under way from then on.
    bool Begin(const QString& host, qint64 nowMs);
    void End(const QString& host);

private:
    QHash<QString, qint64> m_started; // lower-cased host, start time
};

} // namespace pagehost
