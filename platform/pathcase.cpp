/*
 * Matches a path to what is on disk without regard to case, and finds a free numbered name beside
 * a taken one. ResolvePathCase walks the path from its start and lists a folder through
 * matchInFolder when a component is not there as spelled. UnusedFileName is independent of it and
 * lies outside the namespace.
 */
#include "platform/pathcase.h"
#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace pathcase {

namespace {

// The name in `folder` that equals `name` ignoring case, or an empty string.
QString matchInFolder(const QString& folder, const QString& name)
{
    QDir dir(folder);
    const QStringList entries = dir.entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    QString best;
    for (const QString& entry : entries) {
        // The listing is unsorted, so the smallest match is kept to make the choice independent of
        // its order.
        if (entry.compare(name, Qt::CaseInsensitive) == 0 && (best.isEmpty() || entry < best))
            best = entry;
    }
    return best;
}

} // namespace

QString ResolvePathCase(const QString& path)
{
    if (path.isEmpty() || QFileInfo::exists(path))
        return path;

    const bool absolute = path.startsWith(QLatin1Char('/'));
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current = absolute ? QStringLiteral("/") : QString();
    for (const QString& part : parts) {
        const QString folder = current.isEmpty() ? QStringLiteral(".") : current;
        QString next = part;
        // A spelling that exists wins over its case variants. "." and ".." pass as they are, since
        // matchInFolder leaves them out of its listing.
        if (part != QLatin1String(".") && part != QLatin1String("..")
            && !QFileInfo::exists(folder + QLatin1Char('/') + part)) {
            next = matchInFolder(folder, part);
            if (next.isEmpty())
                return path;
        }
        if (!current.isEmpty() && !current.endsWith(QLatin1Char('/')))
            current += QLatin1Char('/');
        current += next;
    }
    // The split dropped a slash at the end; it is put back.
    if (path.endsWith(QLatin1Char('/')) && !current.endsWith(QLatin1Char('/')))
        current += QLatin1Char('/');
    return current;
}

} // namespace pathcase

QString UnusedFileName(const QString& path, const std::function<bool(const QString&)>& taken)
{
    const auto inUse = [&](const QString& p) {
        if (taken)
            return taken(p);
        const QFileInfo info(p);
        // exists() follows a link, so a link to nothing needs the second test to count as taken.
        return info.exists() || info.isSymLink();
    };
    if (!inUse(path))
        return path;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    // The extension: from the last dot, but not a leading one (".profile"
    // has none), and ".tar" goes with a compression's extension.
    qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // For "archive.tar.gz" the last dot is at 11 and moves to 7, giving "archive" and ".tar.gz".
    // In ".tar.gz" it stays at 4, or the stem would be empty.
    if (dot <= 0)
        dot = name.size();
    else if (name.left(dot).endsWith(QLatin1String(".tar"), Qt::CaseInsensitive) && dot > 4)
        dot -= 4;
    const QString stem = name.left(dot);
    const QString extension = name.mid(dot);
    for (int n = 1; n <= 9999; ++n) {
        const QString candidate = folder + stem + QStringLiteral(" (%1)").arg(n) + extension;
        if (!inUse(candidate))
            return candidate;
    }
    return QString();
}
