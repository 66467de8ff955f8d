/*
 * Decides whether a site's icon is fetched again, which address it is fetched from and how the
 * fetcher is called. The free functions keep no state and work from their arguments alone.
 * IconFetches is the exception: it remembers the start time of each host's fetch, so Begin has to
 * come before the fetch starts and End after it finishes.
 */
#include "pagehost/mSiteIcons.h"

#include "app/mSystemUtil.h"

#include <QStringList>
#include <QUrl>
#include <cmath>

namespace pagehost {

bool IconFetchDue(bool exists, int imageCount, double ageDays)
{
    if (!exists || imageCount <= 0)
        return true;
    // Only whole days count: 6.9 days floors to 6 and is not due, 7.0 is.
    return std::floor(ageDays) >= 7;
}

bool IconFetchAllowed(const QString& address, const QString& caption)
{
    if (address.size() < 8)
        return false;
    const QString head = address.left(7).toLower();
    if (head != QLatin1String("http://") && head != QLatin1String("https:/"))
        return false;
    const QString tail = address.right(4).toLower();
    if (tail == QLatin1String(".rar") || tail == QLatin1String(".zip") || tail == QLatin1String(".exe"))
        return false;
    if (address.left(3).toLower() == QLatin1String("ftp"))
        return false;
    if (address.isEmpty() || address == QLatin1String("about:blank"))
        return false;
    return !caption.isEmpty() && caption != QLatin1String("about:blank");
}

QString ChooseIconLink(const QList<QPair<QString, QString>>& links, const QString& documentAddress)
{
    for (const auto& link : links) {
        const QString rel = link.first.toLower();
        const QString href = link.second;
        if ((rel != QLatin1String("shortcut icon") && rel != QLatin1String("icon")) || href.isEmpty())
            continue;
        // Any picture will do (the fetcher checks that it is one), but only
        // one on the web: a data: or javascript: address is nothing to fetch.
        const QString scheme = QUrl(href).scheme().toLower();
        // An empty scheme must pass, because paths such as "/a.ico" and "//host/a.ico" have none
        // and are completed below.
        if (!scheme.isEmpty() && scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            continue;
        QString absolute;
        if (href.left(4).toLower() == QLatin1String("http")) {
            absolute = href;
        } else if (href.startsWith(QLatin1String("//"))) {
            // Another host, reached with the page's own scheme.
            absolute = QUrl(documentAddress).scheme().toLower() + QLatin1Char(':') + href;
        } else {
            QString doc = documentAddress;
            QString base = GetUrlHost(doc, true);
            // The page's own port stays: an icon beside a page on another
            // port than the scheme's own is on that port too.
            const int port = QUrl(documentAddress).port();
            // QUrl gives -1 when the address names no port, so a port is added only where the
            // page's address spells one out.
            if (!base.isEmpty() && port > 0)
                base += QLatin1Char(':') + QString::number(port);
            if (href.startsWith(QLatin1Char('/')) || href.startsWith(QLatin1Char('\\')))
                absolute = base + href;
            else
                absolute = base + QLatin1Char('/') + href;
        }
        if (!absolute.isEmpty())
            return absolute;
    }
    return QString();
}

QString IconAddressForFetch(const QString& iconLink)
{
    const QString l = iconLink.toLower();
    if (l == QLatin1String("/favicon.ico") || l == QLatin1String("favicon.ico") || l == QLatin1String("\\favicon.ico"))
        return QString();
    // Lower case serves the comparison only; the link goes out with its own capitals, since paths
    // on a server can depend on them.
    return iconLink;
}

QStringList FavgrabArguments(const webctl::ProxyWay& way, const QString& pageAddress, const QString& iconAddress)
{
    switch (way.access) {
    case webctl::ProxyAccess::Named:
        return {QStringLiteral("--proxy"), way.host, QString::number(way.port), pageAddress, iconAddress};
    case webctl::ProxyAccess::Direct:
        return {QStringLiteral("--direct"), pageAddress, iconAddress};
    case webctl::ProxyAccess::System:
        // Leaves the switch for the final return, which also serves an access value that matches
        // no case.
        break;
    }
    return {QStringLiteral("--system"), pageAddress, iconAddress};
}

bool IconFetches::Begin(const QString& host, qint64 nowMs)
{
    const QString key = host.toLower();
    const auto it = m_started.constFind(key);
    // With a start at 1000, a second call at 30999 is refused and one at 31000 is let through.
    if (it != m_started.cend() && nowMs - it.value() < kStaleMs)
        return false;
    // Replaces a stale entry too, so the time limit runs anew from this start.
    m_started.insert(key, nowMs);
    return true;
}

// Lower-cases as Begin does, or the entry would not be found; a host without an entry is simply
// ignored.
void IconFetches::End(const QString& host) { m_started.remove(host.toLower()); }

} // namespace pagehost
