// What a download or a page save leaves on disk while it runs, as plain
// functions: the exact names of a download's temporary files, their removal
// by those names, and the record of what is under way that a start after a
// crash reads to remove what the crashed run left (webctl_Download.h keeps
// the record).
#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace webctl {

// The files a download with the temporary name `part` may leave while it
// runs: the part itself and the engine's own name for it, exact names.
QStringList TemporaryFilesOf(const QString& part);
// Removes each of `paths`, the exact name and nothing else (a name is never
// a pattern); a folder stays. The paths that are still there.
QStringList RemoveDownloadFiles(const QStringList& paths);

// Which file a name stands for: its device and inode, and its birth time
// where the file system tells it (0 where it does not). Unknown (inode 0)
// while nothing is there.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 bornNs = 0;
    bool known() const { return inode != 0; }
    // The same file: device and inode, and the birth time where both know it
    // (an inode number comes round again once its file is gone).
    bool sameFile(const FileIdentity& other) const;
    bool operator==(const FileIdentity&) const = default;
};
// The identity of what `path` itself names (a link is not followed), with
// whether it is a plain file or a folder; unknown when nothing is there.
FileIdentity IdentityOf(const QString& path, bool* isFile = nullptr, bool* isFolder = nullptr);

// One thing a run made and names in its record: a download's temporary file
// or a page save's private folder, by its path and the identities of the
// folder it lies in and of itself.
struct RecordEntry {
    enum class Kind { File, SaveFolder };
    Kind kind = Kind::File;
    // Absolute and clean, its folder as the system finds it (no link on the
    // way), so that a start can reach it without following any link.
    QString path;
    FileIdentity folder;
    // A download's file is named before the engine makes it: unknown until
    // it is seen.
    FileIdentity self;
    bool operator==(const RecordEntry&) const = default;
};
// An entry for `path` as it is now: its folder's links resolved, the
// folder's identity, and its own where it is there (a plain file for a
// File, a folder for a SaveFolder; anything else stays unknown).
RecordEntry RecordEntryFor(const QString& path, RecordEntry::Kind kind);
// `entry` with its own identity filled in when it was unknown and the
// file is there now; whether it changed.
bool LearnIdentity(RecordEntry* entry);

// The record: a first line that says what the file is, then an entry a
// line: its kind, the folder's and its own identities in decimal and its
// path percent-encoded (so any name fits on its line). Reading keeps only
// entries whose name looks like this program's (LooksLikeDownloadTemporary,
// LooksLikePageSaveFolder) with the folder's identity known, and a save
// folder's own. An older record (names only) gives its names as unproven:
// nothing shows they are still the files that run made.
struct ParsedRecord {
    QList<RecordEntry> entries;
    QStringList unproven;
    int unreadable = 0; // lines that are no entry of ours
};
QByteArray FormatDownloadRecord(const QList<RecordEntry>& entries);
ParsedRecord ParseDownloadRecord(const QByteArray& bytes);
// An absolute, clean path whose file name is a temporary name this program
// gives (DownloadWindow::PartNameFor) or the engine's name for it.
bool LooksLikeDownloadTemporary(const QString& path);
// An absolute, clean path whose name is one MakePageSaveFolder gives.
bool LooksLikePageSaveFolder(const QString& path);

// What became of an entry a dead run left.
enum class LeftBehind {
    Removed,  // it was still the one the run made, and it is gone now
    Gone,     // nothing of that name is there
    NotOurs,  // something else is there now, or the way to it holds a link
    Unproven, // the run never learnt which file it was
    Failed,   // it was ours, and the system refused to remove it
};
// Removes what `entry` names, only while it is still the one the run made:
// the folder is reached from the root without following any link and must
// be the one recorded, and the file or folder in it too; a save folder goes
// with what it holds, never through a link. `why` says why not.
LeftBehind RemoveLeftBehindEntry(const RecordEntry& entry, QString* why = nullptr);

} // namespace webctl
