#include "app/cErrorLog.h"
#include "platform/codepage.h"
#include "platform/failurereason.h"
#include "platform/lockwait.h"
#include "platform/plainfile.h"
#include "platform/shell.h"
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A time format without its time-zone field ("t"), which Qt's long time
// formats carry and the log's time stamps do not.
QString withoutTimeZone(const QString& format)
{
    QString out;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('t'))
            continue;
        out += c;
    }
    return out.simplified();
}

// Opens the log for appending (creating it with `mode` when missing), a
// plain file only. -1 when it cannot.
int openLog(const QByteArray& name, int extraFlags = 0, mode_t mode = plainfile::kUserFileMode)
{
    return plainfile::Open(name, O_WRONLY | O_APPEND | O_CREAT | extraFlags, mode);
}

// Whether fd is still the file under the name (another process has not
// moved it to the older log since it was opened).
bool stillNamed(int fd, const QByteArray& name)
{
    struct stat open {}, named {};
    return ::fstat(fd, &open) == 0 && ::stat(name.constData(), &named) == 0 && open.st_dev == named.st_dev
        && open.st_ino == named.st_ino;
}

// The log's lock is held for one append at a time: a few milliseconds are
// more than enough for a writer that holds it. A holder that keeps it longer
// costs only the move of the log, never a long wait of the window's thread.
bool lockBriefly(int fd, int tries)
{
    for (int tried = 0; tried < tries; ++tried) {
        if (tried > 0)
            ::usleep(2000);
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
    }
    return false;
}

// Takes the log's lock: an exclusive lock on the open log file itself,
// tried once, for a moment (lockBriefly), or as long as lockwait allows.
// Whoever holds it is the only one to measure and move the log, so two
// processes never move it twice. When the file under the name changed
// while the lock was waited for (the holder moved it), the new one is
// opened and locked instead. False when the lock cannot be had.
bool lockLog(int& fd, const QByteArray& name, bool once, bool bounded)
{
    for (int tries = 0; tries < 3; ++tries) {
        const bool got =
            bounded ? lockwait::LockExclusive(fd, QFile::decodeName(name)) : lockBriefly(fd, once ? 1 : 25);
        if (!got)
            return false;
        if (stillNamed(fd, name))
            return true;
        const int again = openLog(name);
        if (again < 0)
            return false;
        ::close(fd);
        fd = again;
    }
    return false;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// A record of the log's own, stamped with the time.
QByteArray noteBytes(const QString& text)
{
    return cErrorLog::LineBytes(
        cErrorLog::FormatRecord(text, true, QDateTime::currentDateTime(), QLocale::system()));
}

// Why the older log cannot take the log's place: empty when nothing or a
// plain file stands under its name. A folder, a link, a FIFO or a device
// there is left alone.
QString olderRefuses(const QByteArray& older)
{
    struct stat st {};
    if (::lstat(older.constData(), &st) != 0 || S_ISREG(st.st_mode))
        return {};
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("是一个文件夹");
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("是一个符号链接");
    return QStringLiteral("不是普通文件");
}

// The log that cannot be moved, under its lock: cut in place to its last
// kKeptTailBytes, from a line's start, after a record that says why. A
// writer without the lock that appends between the read and the cut loses
// its line; one that appends later lands after the record.
void keepTail(int fd, const QByteArray& name, qint64 size, const QString& why)
{
    QByteArray tail;
    const int in = plainfile::Open(name, O_RDONLY);
    if (in >= 0) {
        const qint64 from = qMax<qint64>(0, size - cErrorLog::kKeptTailBytes);
        tail.resize(qsizetype(size - from));
        qsizetype got = 0;
        while (got < tail.size()) {
            const ssize_t n = ::pread(in, tail.data() + got, size_t(tail.size() - got), off_t(from + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        ::close(in);
        tail.truncate(got);
        const qsizetype lineEnd = tail.indexOf("\r\n");
        tail = lineEnd < 0 ? QByteArray() : tail.mid(lineEnd + 2);
    }
    const QString older = QFileInfo(QFile::decodeName(name)).fileName() + QStringLiteral(".1");
    const QByteArray note = noteBytes(
        QStringLiteral("错误日志超过 %1 KB，但 %2 %3，旧的记录无法移到那里：日志只保留了最后 %4 字节的记录")
            .arg(cErrorLog::kRotateBytes / 1024)
            .arg(older, why)
            .arg(tail.size()));
    if (::ftruncate(fd, 0) == 0)
        writeAll(fd, note + tail);
}

// Past the bound, under the log's lock: the log becomes the older log (one
// rename, replacing the one before) and a new one is begun with the mode
// the old one had. fd is then the new log, locked. When the older log
// cannot take it, the log is cut to its tail instead (keepTail): past the
// bound it never grows.
void rotateLog(int& fd, const QByteArray& name, qint64 adding)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size == 0 || info.st_size + adding <= cErrorLog::kRotateBytes)
        return;
    const QByteArray older = name + QByteArrayLiteral(".1");
    QString why = olderRefuses(older);
    if (why.isEmpty() && ::rename(name.constData(), older.constData()) != 0) {
        const int error = errno;
        const QString words = failure::ErrnoReason(error);
        why = QStringLiteral("无法替换（%1）").arg(words.isEmpty() ? qt_error_string(error) : words);
    }
    if (!why.isEmpty()) {
        keepTail(fd, name, info.st_size, why);
        return;
    }
    int fresh = openLog(name, O_EXCL, info.st_mode & 07777);
    if (fresh >= 0) {
        ::fchmod(fresh, info.st_mode & 07777);
    } else if (errno == EEXIST) {
        // Another process that could not have the lock began it meanwhile.
        fresh = openLog(name);
    }
    if (fresh < 0)
        return; // the line goes to the older log
    // A new file no one else has measured: its lock is had at once.
    ::flock(fresh, LOCK_EX | LOCK_NB);
    ::close(fd);
    fd = fresh;
}

} // namespace

QByteArray cErrorLog::LineBytes(const QString& line)
{
    const QByteArray crlf = QByteArrayLiteral("\r\n");
    const QByteArray bytes = codepage::toAnsi(line);
    if (bytes.size() + crlf.size() <= kMaxLineBytes)
        return bytes + crlf;
    const QByteArray cut = codepage::toAnsi(QStringLiteral("…(%1 字节)").arg(bytes.size()));
    // Every character takes a byte at least: the first kMaxLineBytes
    // characters hold all that fits.
    return codepage::toAnsiFitting(line.left(kMaxLineBytes), kMaxLineBytes - crlf.size() - cut.size()) + cut + crlf;
}

QString cErrorLog::GeneralDateText(const QDateTime& when, const QLocale& locale)
{
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ')
        + locale.toString(when.time(), withoutTimeZone(locale.timeFormat(QLocale::LongFormat)));
}

QString cErrorLog::FormatRecord(const QString& nLog, bool AddTime, const QDateTime& now,
                                const QLocale& locale)
{
    QString message = nLog;
    message.replace(QChar(13), QLatin1Char(' '));
    message.replace(QChar(10), QLatin1Char(' '));
    if (AddTime)
        message.prepend(GeneralDateText(now, locale) + QLatin1Char('\t'));
    return message;
}

cErrorLog::~cErrorLog()
{
    if (!m_heldBack.isEmpty() || m_lost > 0)
        WriteLogLine(QByteArray(), LockWait::Bounded);
}

void cErrorLog::AddLog(const QString& nLog, bool AddTime) noexcept
{
    try {
        // A log whose lock was not had waits a moment for it only while
        // lines can still be held back for it, never once they are lost.
        const LockWait wait =
            m_lockMissed && (m_heldBack.isEmpty() || m_lost > 0) ? LockWait::Once : LockWait::Briefly;
        WriteLogLine(LineBytes(FormatRecord(nLog, AddTime, QDateTime::currentDateTime(), QLocale::system())), wait);
    } catch (...) {
        // The callers log from inside their own failure handling: a record
        // that cannot be made is dropped.
    }
}

// Appends the lines held back, then `bytes` (one line and its CR LF), to
// the file, creating it when missing. The records go out in a single write
// to a file opened for appending, so they land whole after whatever another
// instance wrote. Only a plain file is written: a FIFO or a device under
// the name would make the open or the write wait for a reader, and the log
// is written from the window's thread. Such a record is dropped, with one
// note on stderr per process. The log is kept bounded: past kRotateBytes it
// is moved (or cut) under its lock before the line is written; without the
// lock a line is appended only while the log has room for it, and is held
// back otherwise, up to kHeldBackBytes, until the lock is had.
void cErrorLog::WriteLogLine(const QByteArray& bytes, LockWait wait) noexcept
{
    if (m_logFile.isEmpty())
        return;
    const QByteArray name = QFile::encodeName(m_logFile);
    int fd = openLog(name);
    if (fd < 0) {
        static std::atomic_bool noted{false};
        if ((errno == ENODEV || errno == ENXIO) && !noted.exchange(true))
            std::fprintf(stderr, "%s is not a plain file: the error log is not written\n", name.constData());
        return;
    }
    // The log names the pages visited: the user's alone.
    plainfile::KeepPrivate(fd);
    QByteArray out = m_heldBack;
    if (m_lost > 0)
        out += noteBytes(QStringLiteral("错误日志的锁被另一个程序占用，日志已满：此前 %1 条记录没有写入").arg(m_lost));
    out += bytes;
    const bool locked = lockLog(fd, name, wait == LockWait::Once, wait == LockWait::Bounded);
    m_lockMissed = !locked;
    bool fits = locked;
    if (locked) {
        rotateLog(fd, name, out.size());
    } else {
        struct stat info {};
        fits = ::fstat(fd, &info) == 0 && info.st_size + out.size() <= kRotateBytes;
    }
    if (fits) {
        writeAll(fd, out);
        m_heldBack.clear();
        m_lost = 0;
    } else if (!bytes.isEmpty()) {
        if (m_heldBack.size() + bytes.size() <= kHeldBackBytes)
            m_heldBack += bytes;
        else
            ++m_lost;
    }
    ::close(fd);
}

void cErrorLog::ShowLog() const
{
    // Only a plain file is handed to the desktop's viewer.
    if (m_logFile.isEmpty() || !QFileInfo::exists(m_logFile) || plainfile::NotPlain(m_logFile))
        return;
    shell::ShellExecute(QString(), m_logFile);
}
