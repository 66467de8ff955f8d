/*
 * Reads whole regular files up to a cap, replaces files atomically and sets their modes. ReadAll
 * goes through Open, and what it refuses is passed by tell to a told-once sink; the image readers
 * decode the bytes it returns. WriteWhole fills a locked temporary and renames it over the target,
 * and RemoveStaleTemporaries knows leftovers by that name pattern and by a lock it can take.
 * MakePrivate and SetMode share modeNotKept, which tells a second sink when a file system does not
 * keep modes.
 */
#include "platform/plainfile.h"
#include "platform/toldonce.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMutex>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plainfile {

namespace {

// The refusal being told, for the told-once note's sink on this thread.
thread_local const Refusal* telling = nullptr;

// Each name refused is told once for each reason; before the program sets
// its sink, on standard error.
ToldOnce& refusals()
{
    static ToldOnce told([](const QString&) {
        if (!telling)
            return;
        const QByteArray name = QFile::encodeName(telling->path);
        if (telling->why == ReadResult::TooLarge)
            std::fprintf(stderr, "%s is larger than %lld bytes; %s\n", name.constData(),
                         static_cast<long long>(telling->limit),
                         telling->setAsideAs.isEmpty() ? "left unread"
                                                       : ("set aside as " + QFile::encodeName(telling->setAsideAs)).constData());
        else
            std::fprintf(stderr, "%s is not a plain file; %s\n", name.constData(),
                         telling->setAsideAs.isEmpty() ? "left unread"
                                                       : ("set aside as " + QFile::encodeName(telling->setAsideAs)).constData());
    });
    return told;
}

// The sink receives just the key text, so the refusal itself travels in the thread's pointer. The
// earlier pointer is put back afterwards, so a refusal raised while another is being told does not
// lose the outer one.
void tell(const Refusal& refusal)
{
    const Refusal* before = std::exchange(telling, &refusal);
    refusals().Tell((refusal.why == ReadResult::TooLarge ? QStringLiteral("large\t") : QStringLiteral("plain\t"))
                    + refusal.path);
    telling = before;
}

void tellRefused(const QString& path) { tell(Refusal{path, ReadResult::NotPlain, 0, QString()}); }

// Moves a refused file out of the way; its new name, or empty when it
// stays (the move failed: the caller's read stays refused).
QString setAside(const QString& path)
{
    // The new name lies in the same folder, so rename moves the entry without copying it, and does
    // so for a FIFO or a folder too. A symbolic link is moved itself; its target stays where it
    // is.
    const QString target = SetAsideName(path, QDateTime::currentDateTime());
    return ::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) == 0 ? target
                                                                                                  : QString();
}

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
        // The first picture that cannot be decoded ends the list; those before it are kept.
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
    // The type is taken from the descriptor, not from the name, so it is that of the file really
    // opened even if the name changes meanwhile.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        // Set after close, which may change errno. ReadAll recognises a refusal by this value.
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

QString SetAsideName(const QString& path, const QDateTime& when)
{
    const QString base = path + QStringLiteral(".damaged-") + when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = base;
    struct stat st {};
    // lstat does not follow links, so a dangling link also counts as taken. A second refusal of
    // one file within the same second gets "-2".
    for (int n = 2; ::lstat(QFile::encodeName(target).constData(), &st) == 0; ++n)
        target = base + QLatin1Char('-') + QString::number(n);
    return target;
}

FileRead ReadAll(const QString& path, qint64 maxBytes, OnRefusal onRefusal)
{
    FileRead out;
    // A refused file: moved aside where the caller keeps it so, and told.
    const auto refuse = [&](ReadResult why, int error) {
        out.result = why;
        out.error = error;
        // Bytes may have been read before the file grew past the cap; a refused result carries
        // none of them.
        out.bytes.clear();
        if (onRefusal == OnRefusal::Quiet)
            return out;
        if (onRefusal == OnRefusal::SetAside || (onRefusal == OnRefusal::SetAsideLarge && why == ReadResult::TooLarge))
            out.setAsideAs = setAside(path);
        tell(Refusal{path, why, why == ReadResult::TooLarge ? maxBytes : 0, out.setAsideAs});
        return out;
    };
    const int fd = Open(QFile::encodeName(path), O_RDONLY);
    if (fd < 0) {
        const int error = errno;
        // A socket fails with ENXIO in open itself, before the type check in Open can give ENODEV.
        if (error == ENODEV || error == ENXIO)
            return refuse(ReadResult::NotPlain, error);
        out.error = error;
        // ENOTDIR means that a component above the name is no folder, so nothing can stand under
        // it. Other errors, such as EACCES, count as Failed, which keeps an unreadable store
        // distinct from an absent one.
        out.result = error == ENOENT || error == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
        return out;
    }
    // The size first: a file over the cap is refused without reading it.
    struct stat& st = out.info;
    // st refers to out.info, so this call also fills what the caller receives. The result stays at
    // its default, Failed, until the whole file has been read.
    if (::fstat(fd, &st) != 0) {
        out.error = errno;
        ::close(fd);
        return out;
    }
    if (st.st_size > maxBytes) {
        ::close(fd);
        return refuse(ReadResult::TooLarge, EFBIG);
    }
    out.bytes.reserve(qsizetype(st.st_size));
    char chunk[65536];
    // Reads to the end of the file instead of trusting st_size, which may be out of date by now. A
    // file of exactly maxBytes passes: the last read adds 0 to the sum.
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            out.error = errno;
            out.bytes.clear();
            ::close(fd);
            return out;
        }
        // Grown past the cap while read.
        if (out.bytes.size() + n > maxBytes) {
            ::close(fd);
            return refuse(ReadResult::TooLarge, EFBIG);
        }
        if (n == 0)
            break;
        out.bytes.append(chunk, n);
    }
    ::close(fd);
    out.result = ReadResult::Ok;
    return out;
}

QString TooLargeToWrite(qint64 size, qint64 cap)
{
    const auto amount = [](qint64 bytes) {
        // 8388608 is shown as "8 MB"; a cap that is no multiple of 1048576 is shown in bytes.
        return bytes % (1024 * 1024) == 0 ? QStringLiteral("%1 MB").arg(bytes >> 20) : QStringLiteral("%1 字节").arg(bytes);
    };
    return QStringLiteral("文件太大：要写入 %1 字节，超过读取它时的上限 %2，没有写入，文件保持原样")
        .arg(size)
        .arg(amount(cap));
}

bool WriteWhole(const QString& path, const QByteArray& bytes, mode_t mode, qint64 maxBytes)
{
    // What its reader would refuse (and set aside) is never put in place.
    if (bytes.size() > maxBytes) {
        errno = EFBIG;
        return false;
    }
    const QFileInfo info(path);
    // The temporary lies in the target's folder because rename does not work across file systems.
    // For "menu.txt" the template is ".menu.txt.XXXXXX"; mkostemp writes its six characters into
    // temp itself, and RemoveStaleTemporaries relies on this pattern.
    QByteArray temp = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName()
                                        + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // Held until the temporary has become the file: a cleaner that finds
    // it locked knows that its save is alive.
    bool ok = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && SetMode(fd, mode);
    // A write may take fewer bytes than offered, so done advances by what was taken. An
    // interrupted write is repeated; one that takes nothing ends the loop as a failure.
    for (qsizetype done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += n > 0 ? n : 0;
    }
    // The data must reach the disk before the rename, or a crash could leave the name on an
    // incomplete file.
    ok = ok && ::fsync(fd) == 0;
    // Kept now because unlink and close below may change errno before the caller sees it.
    int error = errno;
    // rename replaces what stands under the name, a link included, and
    // never writes through it.
    if (ok && ::rename(temp.constData(), QFile::encodeName(path).constData()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok)
        ::unlink(temp.constData());
    // The data are on the disk (fsync); closing gives the lock back.
    ::close(fd);
    if (!ok) {
        errno = error;
        return false;
    }
    // Syncing the folder makes the rename itself last through a crash. Its failure is not
    // reported: the file has already been replaced, and false promises that the old one is still
    // there.
    const int folder = ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

int RemoveStaleTemporaries(const QString& folder, const std::function<bool(const QString& fileName)>& isTarget,
                           qint64 minAgeSeconds)
{
    const QByteArray dirName = QFile::encodeName(folder);
    DIR* dir = ::opendir(dirName.constData());
    if (!dir)
        return 0;
    constexpr qsizetype randomPart = 6;
    int removed = 0;
    // One clock reading serves the whole pass. A file dated in the future has a negative age and
    // stays under a limit of 0 or more.
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    while (const dirent* entry = ::readdir(dir)) {
        // "." + target + "." + six letters or digits.
        const QByteArray name(entry->d_name);
        // The shortest match has 9 characters: a dot, a name of one, a dot and the six. In
        // ".menu.txt.aB3x9Z", 16 long, the second dot must be at 9, and the 8 characters from
        // index 1 give "menu.txt".
        if (name.size() < randomPart + 3 || name.at(0) != '.' || name.at(name.size() - randomPart - 1) != '.')
            continue;
        bool random = true;
        for (char c : name.sliced(name.size() - randomPart))
            random = random && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
        if (!random || !isTarget(QFile::decodeName(name.sliced(1, name.size() - randomPart - 2))))
            continue;
        const QByteArray full = dirName + '/' + name;
        // A link, a FIFO, a device or a folder under such a name is no
        // temporary of ours: refused without waiting, and left.
        const int fd = Open(full, O_RDONLY | O_NOFOLLOW);
        if (fd < 0)
            continue;
        struct stat held {}, current {};
        // The order matters. The lock fails while a save is alive, since WriteWhole holds it until
        // after its rename. Once it is taken, lstat checks that the name still leads to the locked
        // file: a save may have renamed it into place since Open, and another temporary may bear
        // the name. Unlink comes last, with the lock still held.
        if (::fstat(fd, &held) == 0 && held.st_uid == ::geteuid()
            && now.tv_sec - held.st_mtim.tv_sec >= minAgeSeconds && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && ::lstat(full.constData(), &current) == 0 && current.st_ino == held.st_ino
            && current.st_dev == held.st_dev && ::unlink(full.constData()) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

int RemoveStaleTemporariesOf(const QString& path, qint64 minAgeSeconds)
{
    const QFileInfo info(path);
    const QString target = info.fileName();
    return RemoveStaleTemporaries(
        info.absolutePath(), [&](const QString& name) { return name == target; }, minAgeSeconds);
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

void SetRefusalSink(std::function<void(const Refusal& refusal)> sink)
{
    if (!sink) {
        refusals().SetSink(nullptr, true);
        return;
    }
    // Wraps the caller's sink so that it gets the refusal in place of the key text. The reference
    // is good just for the duration of the call; a sink that needs the refusal later must copy it.
    refusals().SetSink(
        [sink = std::move(sink)](const QString&) {
            if (telling)
                sink(*telling);
        },
        true);
}

bool Refused(const QString& path)
{
    // Looks at the name without opening it. A missing file gives false, so the caller goes on and
    // meets the error in its own open.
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
                // The line is in octal: "0022" leaves a new file 0644 and a folder 0755, "0077"
                // leaves 0600 and 0700.
                const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    mask = mode_t(value & 0777);
                break;
            }
        }
    }
    return (folder ? 0777 : 0666) & ~mask;
}

namespace {

ToldOnce& notPrivate()
{
    // The folder is both key and message, so this sink needs no thread-local pointer, and many
    // files in one folder make one note.
    static ToldOnce told([](const QString& folder) {
        std::fprintf(stderr, "%s cannot keep files private: its file system does not keep their modes\n",
                     QFile::encodeName(folder).constData());
    });
    return told;
}

// The folder of the file open on fd, as the system names it.
QString folderOf(int fd)
{
    const QFileInfo link(QStringLiteral("/proc/self/fd/%1").arg(fd));
    const QString target = link.symLinkTarget();
    return target.isEmpty() ? QString() : QFileInfo(target).absolutePath();
}

// The mode did not take on the file open on fd: a chmod that the file
// system refuses or passes over for a file of the owner's.
bool modeNotKept(int fd, mode_t wanted, int chmodError)
{
    // Success is looked into as well, because some file systems accept a chmod and ignore it.
    // Errors other than these two are real failures, left to the caller.
    if (chmodError != 0 && chmodError != EPERM && chmodError != EOPNOTSUPP)
        return false;
    struct stat st {};
    // On another user's file EPERM is the ordinary answer and says nothing of the file system. For
    // an own file the mode decides: still 0644 when 0600 was wanted means that it was not kept.
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 07777) == wanted)
        return false;
    TellNotPrivate(folderOf(fd));
    return true;
}

} // namespace

Privacy MakePrivate(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return Privacy::Failed;
    // 07077 also covers setuid, setgid and sticky. Below, 0644 becomes 0600 and 0444 becomes 0400;
    // an owner's execute right goes too, as kUserFileMode has none.
    if (st.st_uid != ::geteuid() || (st.st_mode & 07077) == 0)
        return Privacy::Private;
    // What the owner may do stays (a read-only file stays read-only).
    const mode_t wanted = st.st_mode & kUserFileMode;
    const int error = ::fchmod(fd, wanted) == 0 ? 0 : errno;
    if (modeNotKept(fd, wanted, error))
        return Privacy::NotKept;
    // modeNotKept makes calls of its own, so errno is set again to what fchmod gave.
    errno = error;
    return error == 0 ? Privacy::Private : Privacy::Failed;
}

bool KeepPrivate(int fd) { return MakePrivate(fd) != Privacy::Failed; }

mode_t ReplacementMode(mode_t old, uid_t owner)
{
    // An own 0644 file is replaced by a 0600 one, another user's 0644 stays 0644. 07777 strips the
    // file type that st_mode carries.
    return owner == ::geteuid() ? (old & kUserFileMode) : (old & 07777);
}

bool SetMode(int fd, mode_t mode)
{
    const int error = ::fchmod(fd, mode) == 0 ? 0 : errno;
    // True here lets WriteWhole go on where modes are not kept; otherwise each save on such a
    // mount would fail.
    if (modeNotKept(fd, mode & 07777, error))
        return true;
    errno = error;
    return error == 0;
}

bool MakePrivateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    // Made with 0700 from the start, so there is no moment when others could enter it. mkdir makes
    // a single level, hence ENOENT leads to mkpath for the folders above and a second try, where
    // EEXIST means that someone else made it meanwhile.
    if (::mkdir(native.constData(), 0700) != 0) {
        if (errno == ENOENT) {
            if (!QDir().mkpath(QFileInfo(path).absolutePath()))
                return false;
            if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
                return false;
        } else if (errno != EEXIST) {
            return false;
        }
    }
    // EEXIST does not say what is there: O_DIRECTORY makes the open fail on anything but a folder
    // or a link to one.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    // The owner's own rights stay as they are: 0755 becomes 0700, 0555 becomes 0500.
    if (ok && st.st_uid == ::geteuid() && (st.st_mode & 07077) != 0)
        ok = SetMode(fd, st.st_mode & 0700);
    ::close(fd);
    return ok;
}

void SetNotPrivateSink(std::function<void(const QString& folder)> sink)
{
    notPrivate().SetSink(std::move(sink), true);
}

void TellNotPrivate(const QString& folder)
{
    // folderOf gives an empty name when /proc does not show the file; there is then no folder to
    // tell.
    if (!folder.isEmpty())
        notPrivate().Tell(folder);
}

} // namespace plainfile
