// Plain files only: every file the program opens in its program folder (the
// stores, the log, menus, icons, pictures, skins) is a plain file (or a
// symbolic link to one). A FIFO or a device under such a name must never
// make an open wait, nor a read go on for ever: it is refused, as a file
// that is missing or damaged. And the modes the files the program makes
// get.
#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <functional>
#include <sys/stat.h>
#include <sys/types.h>

namespace plainfile {

// Opens name with the open flags given (O_CLOEXEC is added) without waiting
// on what is not a plain file: O_NONBLOCK keeps a FIFO from holding up the
// open (for a plain file it changes nothing), and anything but a plain file
// is closed again and refused with errno ENODEV. The descriptor, or -1.
int Open(const QByteArray& name, int flags, mode_t mode = 0666);

// True when something other than a plain file (a FIFO, a device, a folder)
// stands under the name; a symbolic link counts as what it points to, and
// a name with nothing under it is no such thing.
bool NotPlain(const QString& path);

// What a read of a whole file found.
enum class ReadResult {
    Ok,
    Missing,  // nothing under the name
    NotPlain, // a FIFO, a device, a folder
    TooLarge, // larger than the cap: refused by its size alone, nothing read
    Failed,   // no access, a read error
};

struct FileRead {
    ReadResult result = ReadResult::Failed;
    QByteArray bytes;
    int error = 0; // errno of a failure (EFBIG for TooLarge)
    struct stat info {}; // what the open file was when read (Ok)
    QString setAsideAs; // where a refused file was moved (SetAside), else empty
};

// Caps by what a file holds; a file beyond its cap is damage or not the
// program's, and is refused before a byte of it is read.
// Settings: INI files, the registry store, the update program's journal.
constexpr qint64 kSettingsFileLimit = qint64(8) << 20;
// Lists and documents the user keeps or brings: bookmark files, text files.
constexpr qint64 kListFileLimit = qint64(64) << 20;
// Far beyond any picture, menu or list the program folder holds.
constexpr qint64 kProgramFileLimit = qint64(64) << 20;

// What becomes of a file the reader refuses.
enum class OnRefusal {
    // Left in place and told (the program's menus, pictures, skins).
    Tell,
    // The program's own store: a file over the cap is moved aside (its name
    // followed by ".damaged-" and the time) and told; what is not a plain
    // file is left in place and told.
    SetAsideLarge,
    // The program's own store that must be there to work: anything refused
    // is moved aside and told, and the next read finds the name free.
    SetAside,
    // A file the user chose from elsewhere: left in place, nothing told;
    // the caller says why it was not read.
    Quiet,
};

// A refusal as it is told.
struct Refusal {
    QString path;
    ReadResult why = ReadResult::NotPlain; // NotPlain or TooLarge
    qint64 limit = 0;                      // the cap of a TooLarge file
    QString setAsideAs;                    // where it was moved; empty when left
};

// The name a refused file of path is moved to: beside it, with ".damaged-"
// and the time (and "-2", "-3"... when that name is taken).
QString SetAsideName(const QString& path, const QDateTime& when);

// The whole file under path, read through Open: nothing but a plain file is
// read, and nothing waits. A file larger than maxBytes is refused by its
// size before any of it is read. A refused file is told to the refusal sink
// (once per name, reason and process) unless `onRefusal` is Quiet.
FileRead ReadAll(const QString& path, qint64 maxBytes = kProgramFileLimit, OnRefusal onRefusal = OnRefusal::Tell);

// Replaces the file under path with bytes, once and atomically: a new file
// beside it with the given mode, synced, renamed over the name (a symbolic
// link under the name is replaced, never written through). maxBytes is the
// cap of the file's reader: more bytes than it would take are not written
// (errno EFBIG; TooLargeToWrite says why). False, with errno set and the
// file as it was, when any step fails.
bool WriteWhole(const QString& path, const QByteArray& bytes, mode_t mode, qint64 maxBytes);

// Why `size` bytes are not written to a file whose reader takes at most
// `cap`, in Chinese: the file stays as it was.
QString TooLargeToWrite(qint64 size, qint64 cap);

// The temporary a save makes beside the file it replaces is named "." +
// the file's name + "." + six letters or digits. WriteWhole (and the record
// store's save) holds it locked (flock) from its creation until it has
// become the file; a temporary that can be locked belongs to no live save.
//
// Removes from `folder` the temporaries of that pattern that saves left
// when they were killed: only for a file name `isTarget` accepts, only a
// plain file (never a link) of this user, last changed at least
// `minAgeSeconds` ago, that no process holds locked. Anything else stays.
// The number removed.
int RemoveStaleTemporaries(const QString& folder, const std::function<bool(const QString& fileName)>& isTarget,
                           qint64 minAgeSeconds);
// The stale temporaries of the one file at path.
int RemoveStaleTemporariesOf(const QString& path, qint64 minAgeSeconds);
// How long a temporary stands before a folder that is not ours alone (the
// favourites) or one read without the store's lock is cleaned of it: a save
// takes far less, and a save of an older version, which held no lock on its
// temporary, is long over.
constexpr qint64 kStaleTemporaryAge = 15 * 60;

// The picture in the file, read as ReadAll reads it and decoded from memory
// (its format from its content; the file's suffix as the first guess). A
// null image when it cannot be read or decoded.
QImage ReadImage(const QString& path);
// Each picture of a file of several (an icon file's sizes), in file order.
QList<QImage> ReadImages(const QString& path);

// Where a refused file is told: a name found not to be a plain file by
// ReadAll or Refused, or over its cap, once per name and reason. The program
// logs it and tells the user what is missing; unset, the refusal is only
// noted on stderr.
void SetRefusalSink(std::function<void(const Refusal& refusal)> sink);
// True, and told to the refusal sink, when the name holds something other
// than a plain file: for the readers that hand a path on to a library that
// opens it itself (dlopen, the sound player).
bool Refused(const QString& path);

// The mode a new file (or folder) of the user's gets: 0666 (0777) less the
// umask, read where the process shows it (/proc/self/status) rather than
// by setting it and back, which would give the files other threads make
// meanwhile the wrong mode. Without that line the usual umask, 022.
mode_t NewFileMode(bool folder);

// The mode of what the program writes for the user (the stores, the
// settings, the log, the favourites, the download record): no other user
// may read it, nor hold it open to keep a save out.
constexpr mode_t kUserFileMode = 0600;

// What became of a file's privacy.
enum class Privacy {
    Private, // no one but its owner may open it (or it is another user's)
    NotKept, // its file system cannot keep a file's mode (FAT, exFAT and
             // NTFS mounts show every file with the mount's mode, and a
             // chmod there does not take): private it cannot be
    Failed,  // the mode could not be changed (errno says why)
};

// Takes from the file open on fd every right of the group and others (a
// 0644 file becomes 0600) when this user owns it; a file of another user
// (only root writes one) keeps its mode. Where the file system cannot keep
// the mode, the folder is told once to the not-private sink.
Privacy MakePrivate(int fd);
// MakePrivate, and true unless it Failed: a write goes on where the file
// system cannot keep a file private.
bool KeepPrivate(int fd);
// The mode of a new file that takes the place of one with `old` mode and
// owner: what its owner may do, and nothing for others, when it is this
// user's; the old mode when it is another user's (only root writes one).
mode_t ReplacementMode(mode_t old, uid_t owner);
// Gives the file open on fd the mode; true when it took, or when the file
// system cannot keep modes (told as MakePrivate tells it).
bool SetMode(int fd, mode_t mode);

// A folder of the user's alone (0700) at path: made when missing (with the
// folders above it as the umask gives them); one that is there and the
// user's own loses every right of the group and others. False when it is
// not a folder (a link to one counts as the folder), cannot be made, or
// its mode cannot be changed; a file system that cannot keep modes is told
// as MakePrivate tells it, and the folder used.
bool MakePrivateFolder(const QString& path);

// Where a folder that cannot keep files private is told, once per folder
// and process (the program logs it); unset, on stderr.
void SetNotPrivateSink(std::function<void(const QString& folder)> sink);
// Tells the sink of such a folder (once).
void TellNotPrivate(const QString& folder);

} // namespace plainfile
