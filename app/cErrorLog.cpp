#include "app/cErrorLog.h"
#include "platform/codepage.h"
#include "platform/shell.h"
#include <QFile>
#include <QFileInfo>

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
// lands whole after whatever another instance wrote.
void WriteLogLine(const QString& path, const QString& line)
{
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return;
    file.write(codepage::toAnsi(line) + QByteArrayLiteral("\r\n"));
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
    if (m_logFile.isEmpty() || !QFileInfo::exists(m_logFile))
        return;
    shell::ShellExecute(QString(), m_logFile);
}
