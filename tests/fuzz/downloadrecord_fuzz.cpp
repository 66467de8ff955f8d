// The record of what is under way (downloads' temporary files, page saves'
// folders), read at a start after a crash to remove what the crashed run
// left, from any bytes. Contracts: every entry read has a name of this
// program's (absolute, clean, no NUL, a temporary file's ending or a save
// folder's name), its folder's identity, a save folder its own, no name
// twice; an older record gives names only, never entries; a record written
// from what was read reads back the same; removal goes only where the
// recorded identities are those of what is there: what the bytes name with
// made-up identities stays, the same names recorded as they are go, and a
// file of another name beside them stays.
#include "FuzzSupport.h"
#include "platform/webctl_DownloadRecord.h"

#include <QDir>
#include <QFileInfo>

using webctl::RecordEntry;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const webctl::ParsedRecord parsed = webctl::ParseDownloadRecord(bytes);
    QStringList names;
    for (const RecordEntry& e : parsed.entries) {
        const bool file = e.kind == RecordEntry::Kind::File;
        FUZZ_CHECK(file ? webctl::LooksLikeDownloadTemporary(e.path) : webctl::LooksLikePageSaveFolder(e.path),
                   "a name that does not look like ours");
        FUZZ_CHECK(e.path.startsWith(QLatin1Char('/')) && QDir::cleanPath(e.path) == e.path,
                   "a name that is not absolute and clean (or names a resource)");
        FUZZ_CHECK(!e.path.contains(QChar(0)), "a NUL in a name");
        FUZZ_CHECK(!file || e.path.endsWith(QLatin1String(".part")) || e.path.endsWith(QLatin1String(".part.download")),
                   "a file without the temporary ending");
        FUZZ_CHECK(e.folder.known(), "an entry without its folder's identity");
        FUZZ_CHECK(file || e.self.known(), "a save folder without its identity");
        FUZZ_CHECK(!names.contains(e.path), "a name twice");
        names.append(e.path);
    }
    for (const QString& path : parsed.unproven)
        FUZZ_CHECK(webctl::LooksLikeDownloadTemporary(path), "an unproven name that does not look like ours");
    FUZZ_CHECK(parsed.unproven.isEmpty() || parsed.entries.isEmpty(), "entries from an older record");
    const webctl::ParsedRecord again = webctl::ParseDownloadRecord(webctl::FormatDownloadRecord(parsed.entries));
    FUZZ_CHECK(again.entries == parsed.entries && again.unreadable == 0,
               "a record written from what was read reads differently");

    // The names read, made in a folder of the target's own.
    const QString folder = fuzz::Folder() + QStringLiteral("record");
    QDir(folder).removeRecursively();
    FUZZ_CHECK(QDir().mkpath(folder), "cannot make the folder");
    const QString keep = QDir(folder).filePath(QStringLiteral("keep.0a1b2c3d4e5f.part"));
    fuzz::WriteFile(keep, "keep");
    QList<RecordEntry> made;
    for (const RecordEntry& e : parsed.entries) {
        const QString name = e.path.mid(e.path.lastIndexOf(QLatin1Char('/')) + 1);
        const QString path = folder + QLatin1Char('/') + name;
        if (name == QFileInfo(keep).fileName() || name.toUtf8().size() >= 200 || QFileInfo::exists(path))
            continue;
        if (e.kind == RecordEntry::Kind::File) {
            fuzz::WriteFile(path, QByteArray());
        } else {
            FUZZ_CHECK(QDir().mkpath(path + QStringLiteral("/inner")), "cannot make a save folder");
            fuzz::WriteFile(path + QStringLiteral("/page.html"), "page");
        }
        // As the bytes have them: the identities are made up.
        RecordEntry forged = e;
        forged.path = path;
        const RecordEntry real = webctl::RecordEntryFor(path, e.kind);
        const bool proven = forged.folder.sameFile(real.folder) && forged.self.sameFile(real.self);
        const webctl::LeftBehind outcome = webctl::RemoveLeftBehindEntry(forged);
        FUZZ_CHECK((outcome == webctl::LeftBehind::Removed) == proven, "removed without its identity, or kept with it");
        FUZZ_CHECK(QFileInfo::exists(path) != proven, "the outcome does not tell what happened");
        if (QFileInfo::exists(path))
            made.append(real);
    }
    for (const RecordEntry& real : made) {
        FUZZ_CHECK(webctl::RemoveLeftBehindEntry(real) == webctl::LeftBehind::Removed, "its own entry stayed");
        FUZZ_CHECK(!QFileInfo::exists(real.path), "its own entry stayed");
        FUZZ_CHECK(webctl::RemoveLeftBehindEntry(real) == webctl::LeftBehind::Gone, "a name removed twice");
    }
    FUZZ_CHECK(QFileInfo::exists(keep), "a file of another name went");
    return 0;
}
