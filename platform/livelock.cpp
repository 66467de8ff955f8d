#include "platform/livelock.h"
#include "platform/plainfile.h"
#include "platform/shell.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct flock wholeFile(short type)
{
    struct flock l;
    std::memset(&l, 0, sizeof l);
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = 0;
    l.l_len = 0; // to the end, however long the file grows
    return l;
}

QString systemWords(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Whether another open file than `fd` holds a lock of its file: a live
// process's (this one's own Held included).
bool lockedElsewhere(int fd)
{
    struct flock l = wholeFile(F_WRLCK);
    return ::fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
}

// Writes a new file beside `path` (locked first when `lock`), syncs it and
// renames it over the name. The new file's descriptor, or -1 with errno's
// words in *why.
int writeBeside(const QString& path, const QByteArray& bytes, bool lock, QString* why)
{
    // Nothing larger than a run file's reader takes (Look) is put in place.
    if (bytes.size() > runfile::kMaxBytes) {
        *why = plainfile::TooLargeToWrite(bytes.size(), runfile::kMaxBytes);
        return -1;
    }
    const QFileInfo info(path);
    QByteArray temp = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName()) + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        *why = systemWords(errno);
        return -1;
    }
    const auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temp.constData());
        *why = systemWords(error);
        return -1;
    };
    struct flock l = wholeFile(F_WRLCK);
    if (lock && ::fcntl(fd, F_OFD_SETLK, &l) != 0)
        return fail(errno);
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(errno);
        p += n;
        left -= n;
    }
    if (::fsync(fd) != 0)
        return fail(errno);
    // rename() replaces the name itself: a link standing there goes, and
    // what it pointed to is never opened.
    if (::rename(temp.constData(), QFile::encodeName(path).constData()) != 0)
        return fail(errno);
    const int folder = ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return fd;
}

} // namespace

namespace runfile {

Found Look(const QString& path, bool read, qint64 maxBytes)
{
    Found found;
    const int fd = plainfile::Open(QFile::encodeName(path), O_RDONLY | O_NOFOLLOW);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return found;
        found.kind = error == ELOOP || error == ENODEV ? Kind::NotPlain : Kind::Unreadable;
        found.error = systemWords(error);
        return found;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        found.kind = Kind::Unreadable;
        found.error = systemWords(errno);
        ::close(fd);
        return found;
    }
    found.size = st.st_size;
    found.alive = lockedElsewhere(fd);
    found.kind = st.st_size > maxBytes ? Kind::TooLarge : Kind::Plain;
    if (found.kind == Kind::Plain && read) {
        // Never past the bound, even when the file grows meanwhile.
        found.bytes.resize(qsizetype(st.st_size) + 1);
        qsizetype got = 0;
        while (got < found.bytes.size()) {
            const ssize_t n = ::read(fd, found.bytes.data() + got, size_t(found.bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                found.kind = Kind::Unreadable;
                found.error = systemWords(errno);
                found.bytes.clear();
                break;
            }
            if (n == 0)
                break;
            got += n;
            if (got == found.bytes.size() && got <= maxBytes)
                found.bytes.resize(std::min<qint64>(maxBytes + 1, got * 2));
        }
        if (found.kind == Kind::Plain && got > maxBytes) {
            found.kind = Kind::TooLarge;
            found.size = got;
            found.bytes.clear();
        } else {
            found.bytes.truncate(got);
        }
    }
    ::close(fd);
    return found;
}

QString SetAside(const QString& path, QString* why)
{
    const QString base = path + QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = base;
    QString reason;
    for (int n = 2; n < 100; ++n) {
        if (shell::RenameNoReplace(path, target, &reason))
            return target;
        if (errno != EEXIST)
            break;
        target = base + QLatin1Char('-') + QString::number(n);
    }
    if (why)
        *why = reason;
    return QString();
}

SaveResult Write(const QString& path, const QByteArray& bytes)
{
    QString why;
    const int fd = writeBeside(path, bytes, false, &why);
    if (fd < 0)
        return SaveResult::Failed(QStringLiteral("%1: %2").arg(path, why));
    ::close(fd);
    return SaveResult::Ok();
}

SaveResult Held::Write(const QString& path, const QByteArray& bytes)
{
    QString why;
    const int fd = writeBeside(path, bytes, true, &why);
    if (fd < 0)
        return SaveResult::Failed(QStringLiteral("%1: %2").arg(path, why));
    Release();
    m_fd = fd;
    m_path = path;
    return SaveResult::Ok();
}

SaveResult Held::Remove()
{
    if (m_path.isEmpty())
        return SaveResult::Ok();
    SaveResult result;
    if (::unlink(QFile::encodeName(m_path).constData()) != 0 && errno != ENOENT)
        result = SaveResult::Failed(QStringLiteral("cannot remove %1: %2").arg(m_path, systemWords(errno)));
    Release();
    return result;
}

bool Held::AtItsName() const
{
    if (m_fd < 0)
        return false;
    struct stat own {}, named {};
    return ::fstat(m_fd, &own) == 0 && ::lstat(QFile::encodeName(m_path).constData(), &named) == 0
        && own.st_dev == named.st_dev && own.st_ino == named.st_ino;
}

void Held::Release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}

} // namespace runfile

LiveLock::LiveLock(const QString& path)
    : m_path(path)
{
    const QByteArray name = QFile::encodeName(path);
    // A holder removes the name before it lets go of the lock: a file
    // opened just before that is locked here with no name left, while the
    // next one makes the name anew. The lock counts only on the file that
    // still has the name.
    for (int tries = 0; tries < 8; ++tries) {
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            m_error = QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        struct flock l = wholeFile(F_WRLCK);
        if (::fcntl(fd, F_OFD_SETLK, &l) != 0) {
            // Only a live process holds a lock: a run of the same name is alive.
            m_error = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            return;
        }
        struct stat locked {}, named {};
        if (::fstat(fd, &locked) == 0 && ::lstat(name.constData(), &named) == 0 && locked.st_dev == named.st_dev
            && locked.st_ino == named.st_ino) {
            m_fd = fd;
            m_error.clear();
            return;
        }
        ::close(fd);
        m_error = QStringLiteral("the file went while it was being locked");
    }
}

LiveLock::~LiveLock()
{
    if (m_fd < 0)
        return;
    // The file goes while it is still locked: no start takes a file that
    // is on its way out for a dead run's.
    ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
}

bool LiveLock::IsHeld(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct flock l = wholeFile(F_WRLCK);
    const bool held = ::fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

bool LiveLock::RemoveIfDead(const QString& path)
{
    if (IsHeld(path))
        return false;
    return QFile::remove(path) || (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink());
}
