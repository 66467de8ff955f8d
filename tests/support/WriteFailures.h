// Failures of a save made real, for the tests of what a save reports: a file
// the system refuses to change (immutable: tests run as root, and a
// read-only mode alone does not stop root), a folder standing where the file
// should be, and a file held locked by another process.
#pragma once
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include "platform/lockwait.h"
#include "platform/storage.h"
#include "support/Immutable.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

// A child process that holds an exclusive lock on the lock file (as another
// browser's record store or settings save does; the lock file is made when
// it is not there) until the object goes. Meanwhile an open of a record store in this process waits only a
// moment for it (the holder never lets go).
class HeldByAnotherProcess {
public:
    explicit HeldByAnotherProcess(const QString& path)
    {
        storage::SetLockWaitMs(200);
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        const QByteArray native = QFile::encodeName(path);
        m_child = ::fork();
        if (m_child == 0) {
            ::close(ready[0]);
            const int fd = ::open(native.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
            const char answer = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? '1' : '0';
            if (::write(ready[1], &answer, 1) != 1)
                ::_exit(1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char answer = '0';
        m_ok = m_child > 0 && ::read(ready[0], &answer, 1) == 1 && answer == '1';
        ::close(ready[0]);
    }
    ~HeldByAnotherProcess()
    {
        storage::SetLockWaitMs(storage::DefaultLockWaitMs);
        if (m_child > 0) {
            ::kill(m_child, SIGKILL);
            ::waitpid(m_child, nullptr, 0);
        }
    }
    HeldByAnotherProcess(const HeldByAnotherProcess&) = delete;
    HeldByAnotherProcess& operator=(const HeldByAnotherProcess&) = delete;
    bool ok() const { return m_ok; }

private:
    pid_t m_child = -1;
    bool m_ok = false;
};

// A folder in place of the file, while the object lives (the file's bytes
// are put back after).
class FolderInPlace {
public:
    explicit FolderInPlace(const QString& path) : m_path(path)
    {
        QFile f(path);
        m_had = f.open(QIODevice::ReadOnly);
        if (m_had)
            m_bytes = f.readAll();
        f.close();
        QFile::remove(path);
        m_ok = QDir().mkdir(path);
    }
    ~FolderInPlace()
    {
        QDir(m_path).removeRecursively();
        if (m_had) {
            QFile f(m_path);
            if (f.open(QIODevice::WriteOnly))
                f.write(m_bytes);
        }
    }
    FolderInPlace(const FolderInPlace&) = delete;
    FolderInPlace& operator=(const FolderInPlace&) = delete;
    bool ok() const { return m_ok; }

private:
    QString m_path;
    QByteArray m_bytes;
    bool m_had = false;
    bool m_ok = false;
};
