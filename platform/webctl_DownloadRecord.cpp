#include "platform/webctl_DownloadRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <QUrl>

namespace webctl {

namespace {

const char kRecordHeader[] = "CorvaneIE downloads under way 1";

} // namespace

QStringList TemporaryFilesOf(const QString& part)
{
    // The engine writes to the name it was given with ".download" added, and
    // renames the file to that name once the transfer is complete.
    return {part, part + QStringLiteral(".download")};
}

QStringList RemoveDownloadFiles(const QStringList& paths)
{
    QStringList left;
    for (const QString& path : paths) {
        const QFileInfo file(path);
        if (!file.exists() && !file.isSymLink())
            continue;
        // A folder is never one of these files; a link goes as a link.
        if ((file.isDir() && !file.isSymLink()) || !QFile::remove(path))
            left.append(path);
    }
    return left;
}


bool LooksLikeDownloadTemporary(const QString& path)
{
    // A file system path from the root: Qt reads a name that starts with
    // ":" as one of the program's resources.
    if (!path.startsWith(QLatin1Char('/')) || QDir::cleanPath(path) != path)
        return false;
    // A NUL would end the name the system sees before its end.
    if (path.contains(QChar(0)))
        return false;
    // The target's name, a dot, twelve hex digits and ".part" (PartNameFor),
    // with the engine's ".download" while the file arrives.
    static const QRegularExpression name(QStringLiteral("^.+\\.[0-9a-f]{12}\\.part(\\.download)?$"),
                                         QRegularExpression::DotMatchesEverythingOption);
    const QString fileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return name.match(fileName).hasMatch();
}

QByteArray FormatDownloadRecord(const QStringList& files)
{
    QByteArray out = QByteArray(kRecordHeader) + '\n';
    for (const QString& path : files)
        out += QUrl::toPercentEncoding(path, "/") + '\n';
    return out;
}

QStringList ParseDownloadRecord(const QByteArray& bytes)
{
    QStringList files;
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.isEmpty() || lines.first() != kRecordHeader)
        return files;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        if (line.isEmpty())
            continue;
        const QByteArray raw = QByteArray::fromPercentEncoding(line);
        const QString path = QString::fromUtf8(raw);
        // Bytes that are no UTF-8 name no file this program wrote.
        if (path.toUtf8() != raw || !LooksLikeDownloadTemporary(path) || files.contains(path))
            continue;
        files.append(path);
    }
    return files;
}

} // namespace webctl
