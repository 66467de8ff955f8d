#include "platform/failurereason.h"
#include "support/QStringPrinter.h"

#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>

namespace {

using namespace failure;

TEST(FailureReason, CommonErrnoValuesHaveChineseWords)
{
    struct Case {
        int number;
        const char16_t* words; // empty: no common reason
    };
    const Case cases[] = {
        {EPERM, u"权限不足"},   {EACCES, u"权限不足"},   {EROFS, u"磁盘是只读的"},
        {ENOSPC, u"磁盘已满"},   {EDQUOT, u"磁盘配额已用完"}, {ENOENT, u"文件或文件夹不存在"},
        {ETXTBSY, u"文件被占用"}, {EBUSY, u"文件被占用"},   {EISDIR, u"这是一个文件夹"},
        {ENAMETOOLONG, u"文件名太长"}, {EMFILE, u"打开的文件太多"}, {EIO, u"读写磁盘出错"},
        {0, u""},                {EINVAL, u""},           {EAGAIN, u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrnoReason(c.number), QString::fromUtf16(c.words)) << c.number;
}

// What the system or the toolkit wrote, as the user reads it: the common
// reasons in Chinese wherever they stand in the text, everything else kept.
TEST(FailureReason, SystemTextsBecomeChineseInTheirPlace)
{
    struct Case {
        const char16_t* text;
        const char16_t* shown;
    };
    const Case cases[] = {
        {u"/home/u/tarnwick.ini：Operation not permitted", u"/home/u/tarnwick.ini：权限不足"},
        {u"Permission denied", u"权限不足"},
        {u"Read-only file system", u"磁盘是只读的"},
        {u"No space left on device", u"磁盘已满"},
        {u"Partial write. Partition full?", u"磁盘已满"},
        {u"Disk quota exceeded", u"磁盘配额已用完"},
        {u"/a/b：No such file or directory", u"/a/b：文件或文件夹不存在"},
        {u"Text file busy", u"文件被占用"},
        {u"Device or resource busy", u"文件被占用"},
        {u"Too many open files in system", u"打开的文件太多"},
        {u"Existing file /a/b.txt is not writable", u"文件是只读的"},
        {u"/a/b.txt：Existing file /a/b.txt is not writable", u"/a/b.txt：文件是只读的"},
        {u"Filename refers to a directory", u"这是一个文件夹"},
        // Several steps, one a line: each line its own words.
        {u"a.ini：Permission denied\nb.dat：No space left on device", u"a.ini：权限不足\nb.dat：磁盘已满"},
        // Kept: Chinese already, reasons without Chinese words, nothing.
        {u"收藏夹中已有此链接", u"收藏夹中已有此链接"},
        {u"Invalid argument", u"Invalid argument"},
        {u"", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UserReason(QString::fromUtf16(c.text)), QString::fromUtf16(c.shown));
}

TEST(FailureReason, FileErrorsAndRealFailures)
{
    EXPECT_EQ(FileErrorReason(QFileDevice::NoError), QString());
    for (QFileDevice::FileError e : {QFileDevice::ReadError, QFileDevice::WriteError, QFileDevice::OpenError,
                                     QFileDevice::RenameError, QFileDevice::PermissionsError,
                                     QFileDevice::UnspecifiedError})
        EXPECT_FALSE(FileErrorReason(e).isEmpty()) << int(e);
    EXPECT_EQ(FileErrorReason(QFileDevice::PermissionsError), QStringLiteral("权限不足"));

    // A file in a folder that is not there: the system's own text becomes
    // Chinese.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile missing(dir.filePath(QStringLiteral("none/a.txt")));
    ASSERT_FALSE(missing.open(QIODevice::WriteOnly));
    EXPECT_EQ(UserReason(missing), QStringLiteral("文件或文件夹不存在"));
    // A save onto a folder.
    QSaveFile ontoFolder(dir.path());
    ASSERT_FALSE(ontoFolder.open(QIODevice::WriteOnly));
    EXPECT_FALSE(UserReason(ontoFolder).contains(QStringLiteral("directory"), Qt::CaseInsensitive))
        << UserReason(ontoFolder).toStdString();
}

} // namespace
