#include "app/cErrorLog.h"
#include "platform/codepage.h"
#include "support/QStringPrinter.h"
#include "support/TestFiles.h"
#include "support/UrlRecorder.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
