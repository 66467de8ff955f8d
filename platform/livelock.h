// A run's own files and its sign of life.
//
// A run keeps files of its own in the user's run folder (its crash marker,
// the record of its downloads). They are reached only as the plain files
// the run made: a write replaces whatever stands at the name with a new
// file (a symbolic link there goes; what it pointed to is never written),
// and a read opens no link, nothing but a plain file, and nothing larger
// than a bound, which it reports instead of reading.
//
// The sign of life is a lock that the run holds on its file for as long as
// it lives (runfile::Held). The system drops the lock when the process
// ends, however it ends (a kill included), so another process tells a live
// run from a dead one by asking whether the file's lock is held; asking
// never takes the lock. The lock is on the file itself: a file that is
// there is a live run's or a dead run's, never taken for dead because a
// file beside it went. The lock is an open file description lock (it
// belongs to the open file, not to the process's other descriptors of the
// same file, and is never handed to a program the process starts).
//
// LiveLock is the lock file of earlier versions (run-<pid>.lock beside the
// marker): still asked, as one more sign of a run that lives.
#pragma once
#include "platform/SaveResult.h"

#include <QByteArray>
#include <QString>

namespace runfile {

// The largest run file that is read. A marker is a few hundred bytes, a
// record of 10,000 downloads about 2 MB, the page lists of a run well below
// that: 16 MB leaves room for any real list while a start still reads it in
// a moment and holds little memory.
inline constexpr qint64 kMaxBytes = 16 * 1024 * 1024;

// What stands under a run file's name.
enum class Kind {
    Missing,    // nothing
    Plain,      // a plain file within the bound (read when asked)
    TooLarge,   // a plain file beyond the bound: not read
    NotPlain,   // a symbolic link, a FIFO, a device, a folder: not opened
    Unreadable, // it cannot be opened or read (error says why)
};
struct Found {
    Kind kind = Kind::Missing;
    bool alive = false; // a live process holds the file's lock
    qint64 size = 0;
    QByteArray bytes;   // Plain, when read
    QString error;
};
// Looks at the file `path` without following a link and without waiting on
// what is not a plain file; reads it when `read` and it is within maxBytes.
Found Look(const QString& path, bool read, qint64 maxBytes = kMaxBytes);

// Renames what stands at `path` beside itself, as a damaged store is set
// aside ("<path>.damaged-YYYYMMDD-HHMMSS", "-2" and on when that is taken),
// never over anything and never through a link. The new name; empty, with
// the reason in `why`, when it could not be renamed.
QString SetAside(const QString& path, QString* why = nullptr);

// Writes `bytes` as the file `path`: a new file in the same folder, synced,
// then renamed over the name, so that whatever stood there (a link
// included) is replaced, never written through.
SaveResult Write(const QString& path, const QByteArray& bytes);

// A file that a run holds for as long as it lives: Write as above, and the
// new file keeps its lock from before it takes the name; the lock of the
// file written before goes once the new one has the name.
class Held {
public:
    Held() = default;
    ~Held() { Release(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

    SaveResult Write(const QString& path, const QByteArray& bytes);
    // Removes the name (while the file is still locked: no start takes a
    // file on its way out for a dead run's), then lets go of the lock.
    SaveResult Remove();
    // Lets go of the lock; the file stays.
    void Release();
    bool held() const { return m_fd >= 0; }
    QString fileName() const { return m_path; }
    // Whether the file held is still the one at its name: false once the
    // name was removed or something else took it.
    bool AtItsName() const;

private:
    int m_fd = -1;
    QString m_path;
};

} // namespace runfile

class LiveLock {
public:
    LiveLock() = default;
    // Makes the file when missing and locks it. A file a dead run left
    // under the same name is taken over.
    explicit LiveLock(const QString& path);
    ~LiveLock();
    LiveLock(const LiveLock&) = delete;
    LiveLock& operator=(const LiveLock&) = delete;

    bool held() const { return m_fd >= 0; }
    QString fileName() const { return m_path; }
    // Why the lock could not be taken (empty while it is held).
    QString error() const { return m_error; }

    // Whether a live process holds the lock of the file `path`: false when
    // the file is missing or its run has ended. This process's own lock
    // counts as held.
    static bool IsHeld(const QString& path);
    // Removes `path` when no live process holds its lock (a dead run's
    // file); true when the file is gone.
    static bool RemoveIfDead(const QString& path);

private:
    int m_fd = -1;
    QString m_path;
    QString m_error;
};
