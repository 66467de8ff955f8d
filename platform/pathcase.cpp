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
    if (path.endsWith(QLatin1Char('/')) && !current.endsWith(QLatin1Char('/')))
        current += QLatin1Char('/');
    return current;
}

} // namespace pathcase
