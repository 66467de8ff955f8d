#include "app/cErrorLog.h"
#include "platform/codepage.h"
#include "support/QStringPrinter.h"
#include "support/TestFiles.h"
#include "support/UrlRecorder.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>

namespace {

const QDateTime kWhen(QDate(2026, 12, 2), QTime(9, 5, 7));

TEST(ErrorLogRecord, LineBreaksBecomeBlanksAndTheTimeComesFirst)
{
    const QLocale zh(QLocale::Chinese, QLocale::China);
    struct Case {
        QString message;
        bool addTime;
        QString line;
    };
    const Case cases[] = {
        {QStringLiteral("a\r\nb"), false, QStringLiteral("a  b")},
        {QStringLiteral("ends\n"), false, QStringLiteral("ends ")},
        {QStringLiteral("\r\r\n\n"), false, QStringLiteral("    ")},
        {QStringLiteral("Navigate\t错误"), false, QStringLiteral("Navigate\t错误")},
        {QString(), true, QStringLiteral("2026/12/2 09:05:07\t")},
        {QStringLiteral("x\ny"), true, QStringLiteral("2026/12/2 09:05:07\tx y")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cErrorLog::FormatRecord(c.message, c.addTime, kWhen, zh), c.line)
            << c.message.toStdString();
    }
}

TEST(ErrorLogRecord, TimeStampIsShortDateAndLongTimeWithoutZone)
{
    EXPECT_EQ(cErrorLog::GeneralDateText(kWhen, QLocale(QLocale::English, QLocale::UnitedStates)),
              QStringLiteral("12/2/26 9:05:07 AM"));
    EXPECT_EQ(cErrorLog::GeneralDateText(kWhen, QLocale(QLocale::German, QLocale::Germany)),
              QStringLiteral("02.12.26 09:05:07"));
}

class ErrorLogFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("Error.Log"));
        log.setLogFile(path);
    }
    QTemporaryDir dir;
    QString path;
    cErrorLog log;
};

TEST_F(ErrorLogFile, AppendsCodePage936LinesEndedByCrLf)
{
    log.AddLog(QStringLiteral("错误\r\n描述"), false);
    log.AddLog(QStringLiteral("second"));
    // An instance of its own on the same file (as a second running program).
    cErrorLog other;
    other.setLogFile(path);
    other.AddLog(QStringLiteral("third\n"), false);
    EXPECT_EQ(readFile(path), QByteArray("\xB4\xED\xCE\xF3  \xC3\xE8\xCA\xF6\r\nsecond\r\nthird \r\n"));

    // A character code page 936 cannot hold becomes "?".
    log.AddLog(QStringLiteral("x\U0001F600y"), false);
    EXPECT_TRUE(readFile(path).endsWith("third \r\nx?y\r\n"));
}

TEST_F(ErrorLogFile, TimeStampedLineCarriesTheCurrentTime)
{
    const QDateTime before = QDateTime::currentDateTime();
    log.AddLog(QStringLiteral("LoadPluginDLL"), true);
    const QDateTime after = QDateTime::currentDateTime();
    const QByteArray written = readFile(path);
    QStringList allowed;
    for (QDateTime t = before.addMSecs(-before.time().msec()); t <= after; t = t.addSecs(1)) {
        allowed << cErrorLog::FormatRecord(QStringLiteral("LoadPluginDLL"), true, t,
                                           QLocale::system())
                + QStringLiteral("\r\n");
    }
    EXPECT_TRUE(allowed.contains(codepage::fromAnsi(written))) << written.toStdString();
}

TEST_F(ErrorLogFile, DeletedLogIsCreatedAgain)
{
    log.AddLog(QStringLiteral("one"));
    ASSERT_TRUE(QFile::remove(path));
    log.AddLog(QStringLiteral("two"));
    EXPECT_EQ(readFile(path), QByteArray("two\r\n"));
}

TEST_F(ErrorLogFile, AnUnwritableLogLosesTheRecordSilently)
{
    cErrorLog unset;
    EXPECT_NO_THROW(unset.AddLog(QStringLiteral("lost"), true));

    const QString missingFolder = dir.filePath(QStringLiteral("no/such/Error.Log"));
    log.setLogFile(missingFolder);
    EXPECT_NO_THROW(log.AddLog(QStringLiteral("lost"), true));
    EXPECT_FALSE(QFile::exists(missingFolder));

    // The path names a folder.
    log.setLogFile(dir.path());
    EXPECT_NO_THROW(log.AddLog(QStringLiteral("lost"), true));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// A line is at most 4 KB in the file's bytes: a longer one is cut at a
// character's end, marked with "…" and the bytes it had.
TEST(ErrorLogRecord, LongLinesAreCutAtACharacter)
{
    const QString address = QStringLiteral("http://example.com/?") + QString(61538, QLatin1Char('a'));
    const struct {
        const char* why;
        QString line;
        QByteArray endsWith; // the whole line when it stays whole
    } cases[] = {
        {"short", QStringLiteral("Favgrab\t错误"), QByteArray("Favgrab\t\xB4\xED\xCE\xF3\r\n")},
        {"just fits", QString(4094, QLatin1Char('x')), QByteArray(4094, 'x') + "\r\n"},
        {"one byte too many", QString(4095, QLatin1Char('x')), "x\xA1\xAD(4095 \xD7\xD6\xBD\xDA)\r\n"},
        {"a 60 KB address", address, "a\xA1\xAD(61558 \xD7\xD6\xBD\xDA)\r\n"},
        // Double-byte characters from an odd offset: none is split.
        {"Chinese", QLatin1Char('x') + QString(3000, QChar(0x4E2D)), "\xD6\xD0\xA1\xAD(6001 \xD7\xD6\xBD\xDA)\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const QByteArray bytes = cErrorLog::LineBytes(c.line);
        EXPECT_LE(bytes.size(), cErrorLog::kMaxLineBytes);
        EXPECT_TRUE(bytes.endsWith(c.endsWith)) << bytes.right(40).toStdString();
        EXPECT_TRUE(codepage::isValidAnsi(bytes));
        EXPECT_TRUE(codepage::toAnsi(c.line).startsWith(bytes.left(bytes.indexOf("\xA1\xAD(") > 0 ? bytes.indexOf("\xA1\xAD(")
                                                                                                : bytes.size() - 2)));
    }
    // What is cut fills the line.
    EXPECT_GE(cErrorLog::LineBytes(address).size(), cErrorLog::kMaxLineBytes - 1);
}

// The lines of a log file, numbered ones ("<writer> <n> ...") by writer.
struct LogLines {
    QList<QByteArray> lines;
    bool endsWithCrLf = true;
};
LogLines linesOf(const QString& file)
{
    LogLines out;
    const QByteArray bytes = readFile(file);
    out.endsWithCrLf = bytes.isEmpty() || bytes.endsWith("\r\n");
    for (const QByteArray& l : bytes.split('\n'))
        if (!l.isEmpty())
            out.lines.append(l + '\n');
    return out;
}

// Whatever is logged, far past the bound and in lines of 60 KB among short
// ones: every line is at most 4 KB, the log at most 1 MB, the older log
// holds the lines before it, none lost between the two, and the newest
// line is in the log. The log begun anew has the mode the old one had.
TEST_F(ErrorLogFile, StaysBoundedWhateverIsLogged)
{
    log.AddLog(QStringLiteral("first"));
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    const QString longPart = QString(61500, QLatin1Char('a'));
    const QString shortPart = QStringLiteral("短的记录").repeated(100);
    const QString older = path + QStringLiteral(".1");
    // 5 MB as the file would hold them, a 60 KB line in every seven.
    qint64 written = 0;
    qint64 largest = 0;
    int n = 0;
    while (written < 5 * 1024 * 1024) {
        ++n;
        const QString line = QStringLiteral("%1 %2").arg(n, 6, 10, QLatin1Char('0')).arg(n % 7 == 0 ? longPart : shortPart);
        written += cErrorLog::LineBytes(line).size();
        log.AddLog(line);
        largest = qMax(largest, QFileInfo(path).size());
    }
    ASSERT_TRUE(QFile::exists(older));
    EXPECT_LE(largest, cErrorLog::kRotateBytes);
    const qint64 olderSize = QFileInfo(older).size();
    EXPECT_LE(olderSize, cErrorLog::kRotateBytes);
    EXPECT_GT(olderSize, cErrorLog::kRotateBytes - cErrorLog::kMaxLineBytes);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    // The numbers run on from the older log into the log, and end with the
    // last one written.
    int expected = -1;
    for (const QString& file : {older, path}) {
        const LogLines l = linesOf(file);
        EXPECT_TRUE(l.endsWithCrLf);
        for (const QByteArray& line : l.lines) {
            EXPECT_LE(line.size(), cErrorLog::kMaxLineBytes);
            EXPECT_TRUE(line.endsWith("\r\n"));
            const int number = line.left(6).toInt();
            if (expected >= 0)
                EXPECT_EQ(number, expected);
            expected = number + 1;
        }
    }
    EXPECT_EQ(expected, n + 1);
}

// Two writers at once on one log (two browsers, or the browser and the
// update program), each with its own open file as two processes have. What
// they write together passes the bound once and fits in the two files, so
// whatever the order their lines land in, every line of each is in
// Error.Log.1 or Error.Log exactly once, in the order it was written: a
// move that loses lines, repeats them or is made twice (the older log
// replaced by a log just begun) shows as a gap or a repeat.
TEST_F(ErrorLogFile, TwoWritersMoveTheLogOnceAndKeepTheirLines)
{
    const QString older = path + QStringLiteral(".1");
    constexpr int kLines = 1400;
    constexpr int kLineBytes = 2 + 7 + 500 + 2;
    static_assert(2 * kLines * kLineBytes > cErrorLog::kRotateBytes + 2 * cErrorLog::kHeldBackBytes);
    static_assert(2 * kLines * kLineBytes < 2 * cErrorLog::kRotateBytes - 4 * cErrorLog::kHeldBackBytes);
    auto writer = [this](char who) {
        cErrorLog own;
        own.setLogFile(path);
        const QString padding = QString(500, QLatin1Char(who));
        for (int i = 1; i <= kLines; ++i)
            own.AddLog(QStringLiteral("%1 %2 %3").arg(QLatin1Char(who)).arg(i, 6, 10, QLatin1Char('0')).arg(padding));
    };
    std::thread a(writer, 'A');
    std::thread b(writer, 'B');
    a.join();
    b.join();
    ASSERT_TRUE(QFile::exists(older));
    EXPECT_LE(QFileInfo(path).size(), cErrorLog::kRotateBytes);
    EXPECT_LE(QFileInfo(older).size(), cErrorLog::kRotateBytes);
    EXPECT_GT(QFileInfo(older).size(), cErrorLog::kRotateBytes / 2);
    QMap<char, int> last;
    for (const QString& file : {older, path}) {
        for (const QByteArray& line : linesOf(file).lines) {
            ASSERT_TRUE(line.size() == kLineBytes && (line[0] == 'A' || line[0] == 'B')) << line.left(40).toStdString();
            const char who = line[0];
            const int number = line.mid(2, 6).toInt();
            ASSERT_EQ(number, last.value(who) + 1) << who << " in " << file.toStdString();
            last[who] = number;
        }
    }
    EXPECT_EQ(last.value('A'), kLines);
    EXPECT_EQ(last.value('B'), kLines);
}

// Whatever stands in the older log's place, and however long another
// process holds the log's lock, the log never grows past the bound by more
// than a line. A log that cannot be moved keeps its newest lines and says
// why; lines held back while the lock was held are written once it is had,
// with a count of those that were lost.
TEST_F(ErrorLogFile, StaysBoundedWhenItCannotBeMoved)
{
    const QString older = path + QStringLiteral(".1");
    const struct {
        const char* why;
        bool folder;     // a folder in the older log's place
        bool fifo;       // a FIFO there
        bool lockHeld;   // another holds the log's lock all along
        QByteArray note; // what the log then says (code page 936)
    } cases[] = {
        {"older log is a folder", true, false, false, codepage::toAnsi(QStringLiteral("Error.Log.1 是一个文件夹"))},
        {"older log is a FIFO", false, true, false, codepage::toAnsi(QStringLiteral("Error.Log.1 不是普通文件"))},
        {"lock held", false, false, true, codepage::toAnsi(QStringLiteral("条记录没有写入"))},
    };
    const QString part = QStringLiteral("无法移动的日志").repeated(270);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        QFile::remove(path);
        QDir(older).removeRecursively();
        QFile::remove(older);
        if (c.folder) {
            ASSERT_TRUE(QDir().mkpath(older + QStringLiteral("/inside")));
        }
        if (c.fifo) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(older).constData(), 0600), 0);
        }
        cErrorLog own;
        own.setLogFile(path);
        own.AddLog(QStringLiteral("first"));
        int holder = -1;
        if (c.lockHeld) {
            holder = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(holder, 0);
            ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
        }
        // 3 MB as the file would hold them.
        qint64 largest = 0;
        int n = 0;
        for (qint64 written = 0; written < 3 * cErrorLog::kRotateBytes;) {
            ++n;
            const QString line = QStringLiteral("%1 %2").arg(n, 6, 10, QLatin1Char('0')).arg(part);
            written += cErrorLog::LineBytes(line).size();
            own.AddLog(line);
            largest = qMax(largest, QFileInfo(path).size());
        }
        EXPECT_LE(largest, cErrorLog::kRotateBytes + cErrorLog::kMaxLineBytes);
        if (holder >= 0) {
            ::close(holder);
            own.AddLog(QStringLiteral("%1 after").arg(++n, 6, 10, QLatin1Char('0')));
            EXPECT_LE(QFileInfo(path).size(), cErrorLog::kRotateBytes + cErrorLog::kMaxLineBytes);
        }
        const LogLines l = linesOf(path);
        ASSERT_FALSE(l.lines.isEmpty());
        EXPECT_TRUE(readFile(path).contains(c.note));
        // The newest lines are there, in order, up to the last (after the
        // lines held back and the count of those lost, where the lock was
        // held).
        EXPECT_EQ(l.lines.last().left(6).toInt(), n);
        int expected = -1;
        for (const QByteArray& line : l.lines.mid(l.lines.size() - (c.lockHeld ? 1 : 10))) {
            if (expected >= 0)
                EXPECT_EQ(line.left(6).toInt(), expected);
            expected = line.left(6).toInt() + 1;
        }
        // What stands in the older log's place is left alone.
        if (c.folder)
            EXPECT_TRUE(QFileInfo(older + QStringLiteral("/inside")).isDir());
        if (c.fifo) {
            struct stat st {};
            EXPECT_TRUE(::lstat(QFile::encodeName(older).constData(), &st) == 0 && S_ISFIFO(st.st_mode));
        }
    }
}

TEST_F(ErrorLogFile, ShowLogOpensAnExistingLogOnly)
{
    UrlRecorder recorder({QStringLiteral("file")});
    log.ShowLog();
    EXPECT_TRUE(recorder.opened.isEmpty());
    log.AddLog(QStringLiteral("x"));
    log.ShowLog();
    ASSERT_EQ(recorder.opened.size(), 1);
    EXPECT_EQ(recorder.opened.first(), QUrl::fromLocalFile(path));
}

} // namespace
