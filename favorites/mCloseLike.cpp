/*
 * Matches open pages by host: the proposed text is cut from the same host that the listing
 * searches, so the page it came from is listed by it too.
 */
#include "favorites/mCloseLike.h"

namespace closelike {

QString HostOfUrl(const QString& address)
{
    const qsizetype mark = address.indexOf(QStringLiteral("://"));
    const qsizetype start = mark >= 0 ? mark + 3 : 2;
    if (start >= address.size())
        return QString();
    const qsizetype end = address.indexOf(QLatin1Char('/'), start);
    return address.mid(start, end < 0 ? -1 : end - start);
}

QString ProposeLikeText(const QString& address)
{
    const QString host = HostOfUrl(address);
    if (host.count(QLatin1Char('.')) >= 2)
        return host.mid(host.indexOf(QLatin1Char('.')) + 1);
    return host;
}

QList<OpenPage> ListLikePages(const QString& text, const QList<OpenPage>& pages)
{
    const QString t = text.toLower();
    QList<OpenPage> out;
    for (const OpenPage& p : pages)
        if (HostOfUrl(p.url).toLower().contains(t))
            out.append(p);
    return out;
}

} // namespace closelike
