// Makes a file or a folder unchangeable for a test, the super-user included
// (tests run as root, who writes through permission bits): the file system's
// immutable flag. Nothing can then replace, rename or delete the entry, nor
// add to or take from a folder.
#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

class ScopedImmutable {
public:
    explicit ScopedImmutable(const QString& path) : m_path(QFile::encodeName(path)) { set = change(true); }
    ~ScopedImmutable()
    {
        if (set)
            change(false);
    }
    ScopedImmutable(const ScopedImmutable&) = delete;
    ScopedImmutable& operator=(const ScopedImmutable&) = delete;

    // False where the file system or the process cannot set the flag: a
    // test then skips the case with a message.
    bool set = false;

private:
    bool change(bool on)
    {
        const int fd = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }

    QByteArray m_path;
};
