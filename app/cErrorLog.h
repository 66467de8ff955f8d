// The program's error log: one-line records of failures appended to a text
// file (Error.Log in the program folder), in code page 936, each line ended
// by CR LF. The file is opened and closed for every record, so two running
// instances (and the update program) can share it. Whatever is logged, the
// log stays bounded: a line holds at most kMaxLineBytes, and past
// kRotateBytes the log becomes Error.Log.1 (the one before goes) and a new
// one is begun, under the log's lock. Where Error.Log.1 cannot take it (a
// folder or anything but a plain file stands there, or it cannot be
// replaced), the log is cut to its last part instead, and says so. A log
// whose lock another holds is still never written past the bound: lines
// that do not fit wait in memory (a few dozen KB) for the lock.
#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QString>

class cErrorLog {
public:
    // The longest line, its CR LF included, in the file's bytes.
    static constexpr qsizetype kMaxLineBytes = 4096;
    // The size past which the log is begun anew.
    static constexpr qint64 kRotateBytes = qint64(1) << 20;
    // What is kept of a log that cannot be moved to Error.Log.1.
    static constexpr qint64 kKeptTailBytes = kRotateBytes / 2;
    // The lines kept in memory while the log is full and its lock held.
    static constexpr qint64 kHeldBackBytes = qint64(64) << 10;

    cErrorLog() = default;
    cErrorLog(const cErrorLog&) = default;
    cErrorLog& operator=(const cErrorLog&) = default;
    // Writes the lines held back, waiting for the log's lock as long as a
    // wait for a file may last (lockwait).
    ~cErrorLog();

    // The full path of the log file; empty until set (nothing is logged).
    QString LogFile() const { return m_logFile; }
    void setLogFile(const QString& path) { m_logFile = path; }

    // Appends one record: `nLog` with every CR and every LF turned into one
    // blank, preceded by the current local date and time and a TAB when
    // `AddTime` is true. Never fails: a record that cannot be written is lost.
    void AddLog(const QString& nLog, bool AddTime = false) noexcept;

    // Opens the log file in the desktop's application for its type; nothing
    // happens when the file does not exist.
    void ShowLog() const;

    // The record line that AddLog writes (without its CR LF) for a message
    // logged at `now`, the date and time in the form of `locale`.
    static QString FormatRecord(const QString& nLog, bool AddTime, const QDateTime& now,
                                const QLocale& locale);

    // The record line as the file holds it: code page 936 and CR LF, at
    // most kMaxLineBytes. A longer one is cut at a character's end and
    // ends in "…(n 字节)", n the bytes the whole line would have taken.
    static QByteArray LineBytes(const QString& line);

    // The general date form of a locale: its short date, a blank, its long
    // time (without a time zone).
    static QString GeneralDateText(const QDateTime& when, const QLocale& locale);

private:
    enum class LockWait { Once, Briefly, Bounded };
    void WriteLogLine(const QByteArray& bytes, LockWait wait) noexcept;

    QString m_logFile;
    // Lines not yet written: the log was full and another held its lock.
    QByteArray m_heldBack;
    // Lines lost since the last written one (held back past kHeldBackBytes).
    qint64 m_lost = 0;
    // The last brief wait for the log's lock was in vain: until the lock is
    // had again, the window's thread does not wait for it again.
    bool m_lockMissed = false;
};
