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

// Appends one line and its CR LF to the file, creating it when missing. The
// record goes out in a single write to a file opened for appending, so it
// lands whole after whatever another instance wrote. Only a plain file is
// written: a FIFO or a device under the name would make the open or the
// write wait for a reader, and the log is written from the window's
// thread. Such a record is dropped, with one note on stderr per process.
void WriteLogLine(const QString& path, const QString& line)
{
    if (path.isEmpty())
        return;
    // The log names the pages visited: the user's alone.
    const int fd = plainfile::Open(QFile::encodeName(path), O_WRONLY | O_APPEND | O_CREAT, plainfile::kUserFileMode);
    if (fd < 0) {
        static std::atomic_bool noted{false};
        if ((errno == ENODEV || errno == ENXIO) && !noted.exchange(true))
            std::fprintf(stderr, "%s is not a plain file: the error log is not written\n",
                         QFile::encodeName(path).constData());
        return;
    }
    plainfile::KeepPrivate(fd);
    const QByteArray bytes = codepage::toAnsi(line) + QByteArrayLiteral("\r\n");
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
