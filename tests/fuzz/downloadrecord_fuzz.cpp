// The record of the downloads under way, read at a start after a crash to
// remove what the crashed run left, from any bytes. Contracts: every name
// read looks like a download's temporary file of this program (absolute,
// clean, no NUL, the temporary ending), no name twice; a record written from
// what was read reads back the same; the exact-name removal of what was read
// never touches a file whose name is not one of them.
#include "FuzzSupport.h"
#include "platform/webctl_DownloadRecord.h"

#include <QDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList files = webctl::ParseDownloadRecord(bytes);
    for (const QString& path : files) {
        FUZZ_CHECK(webctl::LooksLikeDownloadTemporary(path), "a name that does not look like ours");
        FUZZ_CHECK(path.startsWith(QLatin1Char('/')) && QDir::cleanPath(path) == path,
                   "a name that is not absolute and clean (or names a resource)");
        FUZZ_CHECK(!path.contains(QChar(0)), "a NUL in a name");
        FUZZ_CHECK(path.endsWith(QLatin1String(".part")) || path.endsWith(QLatin1String(".part.download")),
                   "a name without the temporary ending");
        FUZZ_CHECK(files.count(path) == 1, "a name twice");
    }
    FUZZ_CHECK(webctl::ParseDownloadRecord(webctl::FormatDownloadRecord(files)) == files,
               "a record written from what was read reads differently");

    // The names read, moved into a folder of the target's own: removing
    // them leaves a file of another name there.
    const QString folder = fuzz::Folder() + QStringLiteral("record");
    QDir(folder).removeRecursively();
    FUZZ_CHECK(QDir().mkpath(folder), "cannot make the folder");
    const QString keep = QDir(folder).filePath(QStringLiteral("keep.0a1b2c3d4e5f.part"));
    fuzz::WriteFile(keep, "keep");
    QStringList inside;
    for (const QString& path : files) {
        const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        if (name != QLatin1String("keep.0a1b2c3d4e5f.part") && name.toUtf8().size() < 200) {
            inside.append(folder + QLatin1Char('/') + name);
            fuzz::WriteFile(inside.last(), QByteArray());
        }
    }
    FUZZ_CHECK(webctl::RemoveDownloadFiles(inside).isEmpty(), "a named file stayed");
    for (const QString& path : inside)
        FUZZ_CHECK(!QFileInfo::exists(path), "a named file stayed");
    FUZZ_CHECK(QFileInfo::exists(keep), "a file of another name went");
    return 0;
}
