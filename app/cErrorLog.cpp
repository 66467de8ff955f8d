#include "app/cErrorLog.h"
#include "platform/codepage.h"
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
// costs only the move of the log, never a wait of the window's thread.
bool lockBriefly(int fd)
{
    for (int tries = 0; tries < 25; ++tries) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        ::usleep(2000);
    }
    return false;
}

// Takes the log's lock: an exclusive lock on the open log file itself,
// tried for a moment (lockBriefly). Whoever holds it is the only
// one to measure and move the log, so two processes never move it twice.
// When the file under the name changed while the lock was waited for (the
// holder moved it), the new one is opened and locked instead. False when
// the lock cannot be had: the line is then appended without it (a whole
// line in one write, wherever it lands) and the log is not moved.
bool lockLog(int& fd, const QByteArray& name)
{
    for (int tries = 0; tries < 3; ++tries) {
        if (!lockBriefly(fd))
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

// Past the bound, under the log's lock: the log becomes the older log (one
// rename, replacing the one before) and a new one is begun with the mode
// the old one had. fd is then the new log, locked; it stays the old one
// when the log cannot be moved.
void rotateLog(int& fd, const QByteArray& name, qint64 adding)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size == 0 || info.st_size + adding <= cErrorLog::kRotateBytes)
        return;
    const QByteArray older = name + QByteArrayLiteral(".1");
    if (::rename(name.constData(), older.constData()) != 0)
        return;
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

// Appends one line and its CR LF to the file, creating it when missing. The
// record goes out in a single write to a file opened for appending, so it
// lands whole after whatever another instance wrote. Only a plain file is
// written: a FIFO or a device under the name would make the open or the
// write wait for a reader, and the log is written from the window's
// thread. Such a record is dropped, with one note on stderr per process.
// The log is kept bounded: a line is at most kMaxLineBytes, and a log past
// kRotateBytes becomes the older log before the line is written.
void WriteLogLine(const QString& path, const QString& line)
{
    if (path.isEmpty())
        return;
    const QByteArray name = QFile::encodeName(path);
    int fd = openLog(name);
    if (fd < 0) {
        static std::atomic_bool noted{false};
        if ((errno == ENODEV || errno == ENXIO) && !noted.exchange(true))
            std::fprintf(stderr, "%s is not a plain file: the error log is not written\n", name.constData());
        return;
    }
    // The log names the pages visited: the user's alone.
    plainfile::KeepPrivate(fd);
    const QByteArray bytes = cErrorLog::LineBytes(line);
    if (lockLog(fd, name))
        rotateLog(fd, name, bytes.size());
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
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

void cErrorLog::AddLog(const QString& nLog, bool AddTime) noexcept
{
    try {
        WriteLogLine(m_logFile,
                     FormatRecord(nLog, AddTime, QDateTime::currentDateTime(), QLocale::system()));
    } catch (...) {
        // The callers log from inside their own failure handling: a record
        // that cannot be made is dropped.
    }
}

void cErrorLog::ShowLog() const
{
    // Only a plain file is handed to the desktop's viewer.
    if (m_logFile.isEmpty() || !QFileInfo::exists(m_logFile) || plainfile::NotPlain(m_logFile))
        return;
    shell::ShellExecute(QString(), m_logFile);
}
