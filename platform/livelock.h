// A run's sign of life: a lock that a process holds on a file of its own
// for as long as it lives. The system drops the lock when the process ends,
// however it ends (a kill included), so another process tells a live run
// from a dead one by asking whether the file's lock is held; asking never
// takes the lock, so it cannot keep a run from taking its own.
//
// The lock is an open file description lock (it belongs to the open file,
// not to the process's other descriptors of the same file, and is never
// handed to a program the process starts).
#pragma once
#include <QString>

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
