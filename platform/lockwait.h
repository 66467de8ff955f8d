// Every wait for a file or a lock that another process holds is bounded.
//
// A wait ends at the first of: the bound (BoundMs) from its start; the
// deadline of the close, once an ExitDeadline lives (then every wait of
// the process ends there, so the close's saves together wait at most one
// bound, and what is left after it fails at once); at once within a NoWait
// of the thread (a save made by a timer or a checkpoint on the window's
// thread: the window answers, and the next turn tries again); at once
// while an earlier wait for the same thing spent its whole time in vain and
// nothing has got it since (a holder that kept it that long may keep it for
// good: one wait is all it costs, not one per list or per file saved).
#pragma once
#include <QString>
#include <chrono>

namespace lockwait {

// How long one wait lasts at most (a save holds a file for milliseconds,
// a start's loads for a few seconds at most).
inline constexpr int DefaultBoundMs = 10000;
int BoundMs();
// For tests: another bound (0: no wait).
void SetBoundMs(int ms);

class NoWait {
public:
    NoWait();
    ~NoWait();
    NoWait(const NoWait&) = delete;
    NoWait& operator=(const NoWait&) = delete;

private:
    bool m_outer;
};

// False while a NoWait of this thread lives.
bool Allowed();

// The close is under way: from now until this ends, every wait of every
// thread ends at most one bound from now. An ExitDeadline made while
// another lives keeps the first one's deadline.
class ExitDeadline {
public:
    ExitDeadline();
    ~ExitDeadline();
    ExitDeadline(const ExitDeadline&) = delete;
    ExitDeadline& operator=(const ExitDeadline&) = delete;

private:
    bool m_owner;
};

// One wait for `what` (a file's or a folder's path).
class Wait {
public:
    explicit Wait(const QString& what);
    // Sleeps a moment (short at first, then no more than a few dozen checks
    // a second) and returns true; false, without sleeping, once the wait is
    // over. A wait that had time and ran out marks `what` as spent.
    bool Pause();
    // What was waited for was got: the next wait for it waits again.
    void Got();

private:
    QString m_what;
    std::chrono::steady_clock::time_point m_until;
    std::chrono::milliseconds m_pause{2};
    bool m_hadTime;
};

// An exclusive flock on fd, waited for as a Wait for `what` waits. False
// with errno EWOULDBLOCK when it is still held by another when the wait
// ends, with another errno when it cannot be had at all.
bool LockExclusive(int fd, const QString& what);

// The saves of a file the program writes for the user take turns on a lock
// file beside it, "<file>.lock": a plain file of the user's own that no one
// else can open (0600), so that no other user can hold a save up, nor see
// when one is made. A lock file of the user's that others may open (left by
// an older version, or by hand) is made 0600 and used. Where the file
// system cannot keep a file private (a chmod does not take, as on FAT,
// exFAT and NTFS mounts), the saves take turns on a lock in the user's
// private folder instead (PrivateLockName), and the folder is told once to
// plainfile's not-private sink. Another user's lock file, a link and what
// is not a plain file are refused, each with its own reason. A lock file is
// never removed while its file may still be saved: one made anew while
// another process holds the old one would let two saves in at once.
QString LockFileName(const QString& file);
// The private lock that stands for the lock file lockName where its folder
// cannot keep it private: in the user's private folder (the one of the
// instance endpoints), named after the lock file's canonical path. Empty
// when the user has no private folder.
QString PrivateLockName(const QString& lockName);

// What LockSaves found.
enum class SaveLock {
    Held,        // the lock is ours: saves of the file wait for us
    InUse,       // another process of the user's held it until the wait ended
    NotUsable,   // the lock file is another user's, a link or not a plain
                 // file, or others may open it and it cannot be made
                 // private: it is left alone and not used
    NoFolder,    // no lock file can be made where the file is (the folder
                 // cannot be written, so no save of the file can land)
    Failed,      // another failure (errno in `error`)
};

struct SaveTurn {
    SaveLock result = SaveLock::Failed;
    int fd = -1;   // the locked lock file while Held; the caller closes it
    int error = 0; // errno of the failure
    QString why;   // the reason, for the log and the user, when not Held
};

// Takes the lock of the saves of `file` (creating its lock file), waiting
// for another holder as LockExclusive waits.
SaveTurn LockSaves(const QString& file);
// Takes the lock file lockName itself, opened as LockSaves opens a lock
// file, without waiting: InUse when another holds it.
SaveTurn TryLock(const QString& lockName);
// The reason given when the lock file of `file` is not one to use: what
// stands under its name now (another user's, a link, not a plain file,
// open to others).
QString NotUsableReason(const QString& file);
// Removes the lock file of `file`, whose saves are over for good (a run's
// own file at its end, or a run's that is gone), when it is a plain file of
// the user's that no process holds. True when it is gone.
bool RemoveLockFile(const QString& file);

// Whether the process that holds the lock file at lockName is this same
// program (another browser of the same folder). False when it is another
// program, or when the holder cannot be known.
bool HeldByThisProgram(const QString& lockName);

} // namespace lockwait
