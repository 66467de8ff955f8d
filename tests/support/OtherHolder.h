// Another process's hold on a lock file (lockwait::LockFileName of the file
// whose saves it keeps out), for the tests of what waits for it: a lock on
// an open of its own (flock locks belong to an open, so the program's opens
// in this process are kept out as another process's would be). The lock
// file is made as the program makes it when it is not there yet.
#pragma once
#include <QFile>
#include <QString>

#include "platform/lockwait.h"
#include "platform/storage.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

// The hold ends by itself after `giveUp`: by default a generous time, so
// that a test whose program waits for it after all fails instead of
// hanging; a short one for a test that wants an open to wait until then.
class OtherHolder {
public:
    explicit OtherHolder(const QString& path, std::chrono::milliseconds giveUp = std::chrono::seconds(60))
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600))
    {
        m_held = m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
        m_watch = std::thread([this, giveUp] {
            std::unique_lock lock(m_mutex);
            if (!m_done.wait_for(lock, giveUp, [this] { return m_released; })) {
                m_gaveUp = true;
                releaseLocked();
            }
        });
    }
    ~OtherHolder()
    {
        Release();
        m_watch.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OtherHolder(const OtherHolder&) = delete;
    OtherHolder& operator=(const OtherHolder&) = delete;
    bool Held() const { return m_held; }
    void Release()
    {
        {
            const std::lock_guard lock(m_mutex);
            releaseLocked();
        }
        m_done.notify_all();
    }
    // The hold ended by itself: something waited for it.
    bool WaitedFor() const { return m_gaveUp; }

private:
    void releaseLocked()
    {
        if (!m_released && m_fd >= 0)
            ::flock(m_fd, LOCK_UN);
        m_released = true;
    }
    int m_fd;
    bool m_held = false;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_released = false;
    std::atomic<bool> m_gaveUp{false};
    std::thread m_watch;
};

// An open that waited for a held file would wait ten minutes here.
class LongLockWait {
public:
    LongLockWait() { storage::SetLockWaitMs(10 * 60 * 1000); }
    ~LongLockWait() { storage::SetLockWaitMs(m_was); }
    LongLockWait(const LongLockWait&) = delete;
    LongLockWait& operator=(const LongLockWait&) = delete;

private:
    int m_was = storage::LockWaitMs();
};
