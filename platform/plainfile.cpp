#include "platform/plainfile.h"
#include "platform/toldonce.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMutex>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plainfile {

namespace {

// Each name refused is told once; before the program sets its sink, on
// standard error.
ToldOnce& refusals()
{
    static ToldOnce told([](const QString& path) {
        std::fprintf(stderr, "%s is not a plain file; left unread\n", QFile::encodeName(path).constData());
    });
    return told;
}

void tellRefused(const QString& path) { refusals().Tell(path); }

// The pictures of bytes read from path: the suffix names the first format
// tried, the content decides when it is wrong.
QList<QImage> decode(const QString& path, const QByteArray& bytes, bool all)
{
    QList<QImage> out;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, QFileInfo(path).suffix().toLower().toLatin1());
    do {
        const QImage image = reader.read();
        if (image.isNull())
            break;
        out.append(image);
    } while (all && reader.jumpToNextImage());
    return out;
}

} // namespace

int Open(const QByteArray& name, int flags, mode_t mode)
{
    const int fd = ::open(name.constData(), flags | O_CLOEXEC | O_NONBLOCK, mode);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = ENODEV;
        return -1;
    }
    return fd;
}

bool NotPlain(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode);
}

FileRead ReadAll(const QString& path, qint64 maxBytes)
{
    FileRead out;
    const int fd = Open(QFile::encodeName(path), O_RDONLY);
    if (fd < 0) {
        out.error = errno;
        out.result = errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing
            : errno == ENODEV || errno == ENXIO          ? ReadResult::NotPlain
                                                         : ReadResult::Failed;
        if (out.result == ReadResult::NotPlain)
            tellRefused(path);
        return out;
    }
    struct stat& st = out.info;
    if (::fstat(fd, &st) != 0 || st.st_size > maxBytes) {
        out.error = st.st_size > maxBytes ? EFBIG : errno;
        ::close(fd);
        return out;
    }
    out.bytes.reserve(qsizetype(st.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || out.bytes.size() + n > maxBytes) {
            out.error = n < 0 ? errno : EFBIG;
            out.bytes.clear();
            ::close(fd);
            return out;
        }
        if (n == 0)
            break;
        out.bytes.append(chunk, n);
    }
    ::close(fd);
    out.result = ReadResult::Ok;
    return out;
}

QImage ReadImage(const QString& path)
{
    const FileRead read = ReadAll(path);
    if (read.result != ReadResult::Ok)
        return QImage();
    const QList<QImage> images = decode(path, read.bytes, false);
    return images.isEmpty() ? QImage() : images.first();
}

QList<QImage> ReadImages(const QString& path)
{
    const FileRead read = ReadAll(path);
    return read.result == ReadResult::Ok ? decode(path, read.bytes, true) : QList<QImage>();
}

void SetRefusalSink(std::function<void(const QString& path)> sink)
{
    refusals().SetSink(std::move(sink), true);
}

bool Refused(const QString& path)
{
    if (!NotPlain(path))
        return false;
    tellRefused(path);
    return true;
}

mode_t NewFileMode(bool folder)
{
    mode_t mask = 022;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = status.readAll().split('\n');
        for (const QByteArray& line : lines) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    mask = mode_t(value & 0777);
                break;
            }
        }
    }
    return (folder ? 0777 : 0666) & ~mask;
}

bool KeepPrivate(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    if (st.st_uid != ::geteuid() || (st.st_mode & 07077) == 0)
        return true;
    // What the owner may do stays (a read-only file stays read-only).
    return ::fchmod(fd, st.st_mode & kUserFileMode) == 0;
}

} // namespace plainfile
