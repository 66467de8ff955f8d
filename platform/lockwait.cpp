/*
 * Takes exclusive flock locks on the lock files of saves, polling for a bounded time instead of
 * blocking. A save's path runs from LockSaves through openLock, which opens and checks the lock
 * file, to LockExclusive, which tries the lock and sleeps in Wait::Pause between tries. The bound,
 * the close's deadline and the set of locks whose wait ran out are shared by the whole process,
 * while NoWait affects its own thread alone. A lock that used up its time once gets a single try
 * from then on, until someone gets it. On success the returned descriptor is what holds the lock,
 * so it has to stay open for as long as the turn lasts.
 */
#include "platform/lockwait.h"
#include "platform/instance.h"
#include "platform/plainfile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace lockwait {

namespace {

using Clock = std::chrono::steady_clock;

// The reasons a save's lock gives (the words the user sees for them are in
// platform/failurereason).
constexpr char16_t kLockInUse[] = u"another program holds its lock file; not written";
constexpr char16_t kLockOtherOwner[] = u"belongs to another user; not used, nothing written";
constexpr char16_t kLockLink[] = u"is a symbolic link; not used, nothing written";
constexpr char16_t kLockNotPlain[] = u"is not a plain file; not used, nothing written";
constexpr char16_t kLockOpenToOthers[] =
    u"may be opened by other users and cannot be made private; not used, nothing written";

thread_local bool noWait = false;

std::atomic<int>& bound()
{
    static std::atomic<int> ms{DefaultBoundMs};
    return ms;
}

// The close's deadline as steady-clock ticks; 0 while there is none.
std::atomic<Clock::rep>& exitDeadline()
{
    static std::atomic<Clock::rep> ticks{0};
    return ticks;
}

// The close's deadline can only shorten a wait, never lengthen it.
Clock::time_point withExit(Clock::time_point until)
{
    const Clock::rep ticks = exitDeadline().load();
    return ticks == 0 ? until : std::min(until, Clock::time_point(Clock::duration(ticks)));
}

// Names of the locks whose wait ran out. With it, a lock that stays taken costs the process one
// full wait and not one for each save.
struct Spent {
    QMutex mutex;
    QSet<QString> what;
};

Spent& spent()
{
    static Spent s;
    return s;
}

bool isSpent(const QString& what)
{
    Spent& s = spent();
    const QMutexLocker lock(&s.mutex);
    return s.what.contains(what);
}

void setSpent(const QString& what, bool on)
{
    Spent& s = spent();
    const QMutexLocker lock(&s.mutex);
    if (on)
        s.what.insert(what);
    else
        s.what.remove(what);
}

} // namespace

int BoundMs() { return bound().load(); }

// A negative bound becomes 0, with which a lock is tried once and not waited for. Waits already
// begun keep the end they worked out.
void SetBoundMs(int ms) { bound() = std::max(0, ms); }

// The earlier value is kept so that the end of an inner NoWait does not allow waiting again while
// an outer one still stands. Both ends must run on the same thread.
NoWait::NoWait() : m_outer(noWait) { noWait = true; }

NoWait::~NoWait() { noWait = m_outer; }

bool Allowed() { return !noWait; }

ExitDeadline::ExitDeadline()
{
    Clock::rep none = 0;
    const Clock::rep until = (Clock::now() + std::chrono::milliseconds(BoundMs())).time_since_epoch().count();
    // Only the first of overlapping deadlines is stored. A later one is not the owner, so it
    // neither moves the deadline nor clears it when it ends.
    m_owner = exitDeadline().compare_exchange_strong(none, until);
}

ExitDeadline::~ExitDeadline()
{
    if (m_owner)
        exitDeadline() = 0;
}

Wait::Wait(const QString& what) : m_what(what)
{
    const Clock::time_point now = Clock::now();
    m_until = !Allowed() || isSpent(what) ? now : withExit(now + std::chrono::milliseconds(BoundMs()));
    // Tells a wait that really had time from one that was given none; only the former may mark the
    // lock as spent. A try under NoWait thus leaves later waits their full time.
    m_hadTime = m_until > now;
}

bool Wait::Pause()
{
    // The close's deadline may have come since the wait began.
    const Clock::time_point until = withExit(m_until);
    const Clock::time_point now = Clock::now();
    if (now >= until) {
        if (m_hadTime)
            setSpent(m_what, true);
        return false;
    }
    // The sleep is cut to the time left, and true is still returned after it, so the caller gets
    // one last try at the end. Pauses double up to 40 ms: after 15 ms come 30, 40 and 40.
    std::this_thread::sleep_for(std::min<Clock::duration>(m_pause, until - now));
    m_pause = std::min(m_pause * 2, std::chrono::milliseconds(40));
    return true;
}

// Has to be called once the lock is got; otherwise a lock that ran out once would not be waited
// for again.
void Wait::Got() { setSpent(m_what, false); }

bool LockExclusive(int fd, const QString& what)
{
    Wait wait(what);
    for (;;) {
        // A blocking flock could not be given a time limit, hence the non-blocking try in a loop.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            wait.Got();
            return true;
        }
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return false;
        if (!wait.Pause()) {
            // Set again because the sleep and the bookkeeping in Pause may have changed errno, and
            // lockOpened reads it to tell a lock in use from a failure.
            errno = EWOULDBLOCK;
            return false;
        }
    }
}

QString LockFileName(const QString& file) { return file + QStringLiteral(".lock"); }

namespace {

QString refusal(const QString& lockName, const char16_t* words)
{
    return QStringLiteral("%1 %2").arg(lockName, QString::fromUtf16(words));
}

// Why what stands under a lock file's name (lstat) is not one to use;
// empty when it is a plain file of the user's.
QString refusalOf(const QString& lockName, const struct stat& st)
{
    // A link shows up here only because the callers use lstat. Type comes before owner, so another
    // user's link is reported as a link.
    if (S_ISLNK(st.st_mode))
        return refusal(lockName, kLockLink);
    if (!S_ISREG(st.st_mode))
        return refusal(lockName, kLockNotPlain);
    if (st.st_uid != ::geteuid())
        return refusal(lockName, kLockOtherOwner);
    return QString();
}

// Opens a lock file of the saves: never through a link, never a FIFO or a
// device, made (or made again) the user's alone. The open file in `fd` and
// result Held (not locked yet), or the refusal.
SaveTurn openLock(const QString& lockName, const QString& file, bool privateOne = false)
{
    SaveTurn out;
    const QByteArray native = QFile::encodeName(lockName);
    const int fd = plainfile::Open(native, O_RDWR | O_CREAT | O_NOFOLLOW, plainfile::kUserFileMode);
    if (fd < 0) {
        // Saved before lstat can overwrite it. The lstat only finds the words for the refusal; the
        // open has already failed.
        out.error = errno;
        struct stat there {};
        const bool exists = ::lstat(native.constData(), &there) == 0;
        const QString refused = exists ? refusalOf(lockName, there) : QString();
        // With nothing at the name, these errors mean the folder does not let a file be made,
        // which is told apart from a lock file that is there but refused.
        if (!exists && (out.error == EACCES || out.error == EPERM || out.error == EROFS)) {
            out.result = SaveLock::NoFolder;
            out.why = QStringLiteral("%1: no lock file can be made in its folder").arg(file);
        } else if (!refused.isEmpty()) {
            out.result = SaveLock::NotUsable;
            out.why = refused;
        } else {
            out.why = QStringLiteral("%1: %2").arg(lockName, qt_error_string(out.error));
        }
        return out;
    }
    struct stat st {};
    plainfile::Privacy privacy = plainfile::Privacy::Failed;
    // The checks from here on look at the open file, not the name, so they hold for the very file
    // that will be locked.
    if (::fstat(fd, &st) != 0) {
        out.error = errno;
        out.why = QStringLiteral("%1: %2").arg(lockName, qt_error_string(out.error));
    } else if (st.st_uid != ::geteuid()) {
        out.result = SaveLock::NotUsable;
        out.error = EPERM;
        out.why = refusal(lockName, kLockOtherOwner);
    } else if ((privacy = plainfile::MakePrivate(fd)) == plainfile::Privacy::Private) {
        out.result = SaveLock::Held;
        out.fd = fd;
        return out;
    } else if (privacy == plainfile::Privacy::NotKept && !privateOne) {
        // Its folder cannot keep it private: the saves take turns on a
        // private lock that stands for it.
        ::close(fd);
        const QString standIn = PrivateLockName(lockName);
        if (!standIn.isEmpty())
            return openLock(standIn, file, true);
        out.result = SaveLock::NotUsable;
        out.error = EPERM;
        out.why = refusal(lockName, kLockOpenToOthers);
        // The descriptor is closed already; going on to the close below would close its number
        // twice, and another thread might have it by then.
        return out;
    } else {
        out.result = SaveLock::NotUsable;
        out.error = EPERM;
        out.why = refusal(lockName, kLockOpenToOthers);
    }
    ::close(fd);
    return out;
}

} // namespace

QString PrivateLockName(const QString& lockName)
{
    const QString folder = instance::PrivateFolder();
    if (folder.isEmpty())
        return QString();
    const QFileInfo info(lockName);
    QString canonical = QFileInfo(info.absolutePath()).canonicalFilePath();
    canonical = (canonical.isEmpty() ? info.absolutePath() : canonical) + QLatin1Char('/') + info.fileName();
    const QByteArray key = QCryptographicHash::hash(QFile::encodeName(canonical), QCryptographicHash::Sha256).toHex().left(32);
    return folder + QStringLiteral("/CorvaneIE-save-%1.lock").arg(QString::fromLatin1(key));
}

// Looks at the name afresh and knows nothing of an earlier failed try. When lstat fails or finds a
// plain file of the user's, the words for a file that cannot be made private are given.
QString NotUsableReason(const QString& file)
{
    const QString lockName = LockFileName(file);
    struct stat st {};
    if (::lstat(QFile::encodeName(lockName).constData(), &st) == 0) {
        const QString refused = refusalOf(lockName, st);
        if (!refused.isEmpty())
            return refused;
    }
    return refusal(lockName, kLockOpenToOthers);
}

namespace {

// Takes the lock of the lock file openLock opened for `file`: waiting as
// LockExclusive waits, or not at all.
SaveTurn lockOpened(const QString& lockName, const QString& file, bool wait)
{
    SaveTurn out = openLock(lockName, file);
    if (out.fd < 0)
        return out;
    bool got;
    if (wait) {
        got = LockExclusive(out.fd, lockName);
    } else {
        while (!(got = ::flock(out.fd, LOCK_EX | LOCK_NB) == 0) && errno == EINTR) {
        }
    }
    if (!got) {
        // Read before the strings and the close can change it. openLock has already set the result
        // to Held, so a miss must replace that as well as the descriptor.
        out.error = errno;
        out.result = out.error == EWOULDBLOCK ? SaveLock::InUse : SaveLock::Failed;
        out.why = out.result == SaveLock::InUse ? QStringLiteral("%1: %2").arg(file, QString::fromUtf16(kLockInUse))
                                                : QStringLiteral("%1: %2").arg(lockName, qt_error_string(out.error));
        ::close(out.fd);
        out.fd = -1;
    }
    return out;
}

} // namespace

SaveTurn LockSaves(const QString& file) { return lockOpened(LockFileName(file), file, true); }

// Takes the lock file's own name, with no ".lock" added, and makes the file when it is missing.
SaveTurn TryLock(const QString& lockName) { return lockOpened(lockName, lockName, false); }

bool RemoveLockFile(const QString& file)
{
    const QByteArray native = QFile::encodeName(LockFileName(file));
    const int fd = plainfile::Open(native, O_RDONLY | O_NOFOLLOW);
    // A lock file that is not there counts as removed; any other failure to open it does not.
    if (fd < 0)
        return errno == ENOENT;
    bool gone = false;
    // The name is compared only after the lock is got: another process may have removed the file
    // and made it anew since the open, and unlink would then take the new one. A lock in use is
    // left alone without waiting.
    struct stat held {}, now {};
    if (::fstat(fd, &held) == 0 && held.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0
        && ::lstat(native.constData(), &now) == 0 && now.st_ino == held.st_ino && now.st_dev == held.st_dev)
        gone = ::unlink(native.constData()) == 0;
    ::close(fd);
    return gone;
}

namespace {

// The program a process runs, as /proc shows it ("" when it cannot be seen,
// as for a process of another user).
QByteArray programOf(const QByteArray& process)
{
    char target[4096];
    const ssize_t n = ::readlink(("/proc/" + process + "/exe").constData(), target, sizeof target);
    // A result that fills the buffer may have been cut short, so it counts as not seen.
    if (n <= 0 || size_t(n) >= sizeof target)
        return QByteArray();
    QByteArray out(target, n);
    // A program replaced on disk since it started runs on all the same.
    if (out.endsWith(" (deleted)"))
        out.chop(10);
    return out;
}

} // namespace

bool HeldByThisProgram(const QString& lockName)
{
    struct stat st {};
    if (::stat(QFile::encodeName(lockName).constData(), &st) != 0)
        return false;
    // The kernel's table of locks: "1: FLOCK  ADVISORY  WRITE <pid>
    // <major>:<minor>:<inode> 0 EOF" (the device numbers in hex), a waiter
    // marked with "->".
    const int fd = ::open("/proc/locks", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    QByteArray table;
    char chunk[8192];
    // Read to its end in chunks because files in /proc do not tell their length beforehand;
    // reading stops once about 8 MB are held.
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) != 0 && table.size() < (8 << 20);) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        table.append(chunk, n);
    }
    ::close(fd);
    const QByteArray self = programOf("self");
    // Built to match the table's text exactly: device 8:1 with inode 42 gives "08:01:42", and
    // major 259 gives "103".
    const QByteArray file = QByteArray::number(major(st.st_dev), 16).rightJustified(2, '0') + ':'
        + QByteArray::number(minor(st.st_dev), 16).rightJustified(2, '0') + ':' + QByteArray::number(quint64(st.st_ino));
    for (const QByteArray& line : table.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // A waiter's "->" shifts its later fields by one, so its line must be passed over before
        // the pid and the file are read by position.
        if (fields.size() < 6 || fields.value(1) == "->" || fields.value(1) != "FLOCK" || fields.value(5) != file)
            continue;
        const QByteArray pid = fields.value(4);
        if (pid == QByteArray::number(::getpid()))
            return true;
        // The first holder found settles the answer. Without the check for empty, two programs
        // that cannot be seen would compare as equal.
        return !self.isEmpty() && programOf(pid) == self;
    }
    return false;
}

} // namespace lockwait
