// The temporary files of a download, without a window or an engine: they are
// removed by their exact names, whatever characters the names hold, and
// nothing beside them goes.
#include "platform/webctl_Download.h"
#include "support/QStringPrinter.h"
#include <QCoreApplication>
#include <QLockFile>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace webctl;

namespace {

bool touch(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
}

TEST(DownloadTemporaries, GoByTheirExactNamesAndNothingBesideThem)
{
    const struct {
        const char* why;
        QString part;
        QStringList neighbours; // files a pattern made of the part's name would reach
    } cases[] = {
        {"a plain name", "file.zip.0a1b2c3d4e5f.part", {"file.zip.0a1b2c3d4e5f.part.old", "file.zip.0a1b2c3d4e5f.partial"}},
        {"brackets", "slow[1].zip.0a1b2c3d4e5f.part", {"slow1.zip.0a1b2c3d4e5f.part", "slow1.zip.0a1b2c3d4e5f.part.download"}},
        {"a range in brackets", "cut[0-9].zip.0a1b2c3d4e5f.part", {"cut5.zip.0a1b2c3d4e5f.part"}},
        {"a star and a question mark", "a*b?.zip.0a1b2c3d4e5f.part", {"aXXbY.zip.0a1b2c3d4e5f.part"}},
        {"Chinese and blanks", "报告 [终].pdf.0a1b2c3d4e5f.part", {"报告 终.pdf.0a1b2c3d4e5f.part"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString part = QDir(dir.path()).filePath(c.part);
        const QStringList ours = TemporaryFilesOf(part);
        ASSERT_EQ(ours, (QStringList{part, part + ".download"}));
        for (const QString& path : ours)
            ASSERT_TRUE(touch(path));
        for (const QString& name : c.neighbours)
            ASSERT_TRUE(touch(QDir(dir.path()).filePath(name)));
        EXPECT_TRUE(RemoveDownloadFiles(ours).isEmpty());
        QStringList expected = c.neighbours;
        expected.sort();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
        // Names already gone are no failure.
        EXPECT_TRUE(RemoveDownloadFiles(ours).isEmpty());
    }
}

TEST(DownloadTemporaries, AFolderOfThatNameStays)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString part = QDir(dir.path()).filePath("x.zip.0a1b2c3d4e5f.part");
    ASSERT_TRUE(QDir().mkpath(part));
    ASSERT_TRUE(touch(part + "/inside"));
    EXPECT_EQ(RemoveDownloadFiles({part}), QStringList{part});
    EXPECT_TRUE(QFileInfo::exists(part + "/inside"));
}

TEST(DownloadRecord, KeepsEveryNameExactlyAndOnlyNamesThatLookLikeOurs)
{
    const QStringList ours = {
        "/home/u/下载/file.zip.0a1b2c3d4e5f.part",
        "/home/u/下载/file.zip.0a1b2c3d4e5f.part.download",
        "/home/u/dl/slow[1] %41 100%.zip.00112233aabb.part.download",
        "/tmp/CorvaneIE-Ab12Cd/download-0a0b0c0d0e0f/a\nb.txt.0a1b2c3d4e5f.part",
    };
    EXPECT_EQ(ParseDownloadRecord(FormatDownloadRecord(ours)), ours) << FormatDownloadRecord(ours).toStdString();
    // One path a line, whatever the name holds.
    EXPECT_EQ(FormatDownloadRecord(ours).count('\n'), ours.size() + 1);

    const struct {
        const char* why;
        QByteArray line;
    } notOurs[] = {
        {"a user's file", "/home/u/.bashrc"},
        {"a folder", "/home/u/%E4%B8%8B%E8%BD%BD"},
        {"a relative name", "file.zip.0a1b2c3d4e5f.part"},
        {"a name Qt reads as a resource", ":/x/file.zip.0a1b2c3d4e5f.part"},
        {"a way up", "/home/u/dl/../.ssh/id.0a1b2c3d4e5f.part"},
        {"no random part", "/home/u/dl/file.zip.part"},
        {"upper-case hex", "/home/u/dl/file.zip.0A1B2C3D4E5F.part"},
        {"another ending", "/home/u/dl/file.zip.0a1b2c3d4e5f.part.old"},
        {"a NUL that would end the name early", "/home/u/.bashrc%00.0a1b2c3d4e5f.part"},
        {"bytes that are no UTF-8", "/home/u/%FF/file.zip.0a1b2c3d4e5f.part"},
        {"an empty file name", "/home/u/dl/"},
    };
    for (const auto& c : notOurs) {
        SCOPED_TRACE(c.why);
        const QByteArray record = "CorvaneIE downloads under way 1\n" + c.line + "\n/a/b.0a1b2c3d4e5f.part\n";
        EXPECT_EQ(ParseDownloadRecord(record), QStringList{"/a/b.0a1b2c3d4e5f.part"});
    }
    // Not a record: nothing.
    EXPECT_TRUE(ParseDownloadRecord("/a/b.0a1b2c3d4e5f.part\n").isEmpty());
    EXPECT_TRUE(ParseDownloadRecord("").isEmpty());
}

// A run that ended without its close (kill -9, a crash) left its record:
// the next start removes what it names that is still there and looks like
// ours, nothing else, and clears the record; a record of a browser that
// still runs is left alone.
TEST(DownloadRecord, AStartRemovesWhatADeadRunLeftAndNothingElse)
{
    QTemporaryDir run, downloads;
    ASSERT_TRUE(run.isValid() && downloads.isValid());
    const QDir dl(downloads.path());
    const QString engineFile = dl.filePath("a[1].zip.0a1b2c3d4e5f.part.download");
    const QString oursDone = dl.filePath("b.zip.00112233aabb.part");
    const QString gone = dl.filePath("c.zip.445566778899.part");
    const QString usersFile = dl.filePath("a1.zip.0a1b2c3d4e5f.part.download");
    const QString named = dl.filePath("notes.txt");
    const QString folderOfThatName = dl.filePath("d.zip.aabbccddeeff.part");
    for (const QString& f : {engineFile, oursDone, usersFile, named})
        ASSERT_TRUE(touch(f));
    ASSERT_TRUE(QDir().mkpath(folderOfThatName));

    auto writeRecord = [&](qint64 pid, const QStringList& files) {
        QFile f(QDir(run.path()).filePath(QStringLiteral("downloads-%1.list").arg(pid)));
        return f.open(QIODevice::WriteOnly) && f.write(FormatDownloadRecord(files)) > 0;
    };
    // A number no process has (above the kernel's largest).
    const qint64 dead = 4194304 + 17;
    QByteArray record = FormatDownloadRecord({engineFile, oursDone, gone, folderOfThatName});
    record += QUrl::toPercentEncoding(named, "/") + '\n';
    {
        QFile f(QDir(run.path()).filePath(QStringLiteral("downloads-%1.list").arg(dead)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(record);
    }
    // A browser alive: its lock is held (here by this process).
    const qint64 alive = dead + 1;
    const QString aliveFile = dl.filePath("e.zip.abcdefabcdef.part.download");
    ASSERT_TRUE(touch(aliveFile));
    ASSERT_TRUE(writeRecord(alive, {aliveFile}));
    QLockFile aliveLock(QDir(run.path()).filePath(QStringLiteral("downloads-%1.lock").arg(alive)));
    ASSERT_TRUE(aliveLock.tryLock(0));

    EXPECT_EQ(Downloads::RemoveLeftBehind(run.path()), 2);
    EXPECT_FALSE(QFileInfo::exists(engineFile));
    EXPECT_FALSE(QFileInfo::exists(oursDone));
    EXPECT_TRUE(QFileInfo::exists(usersFile));
    EXPECT_TRUE(QFileInfo::exists(named));
    EXPECT_TRUE(QFileInfo(folderOfThatName).isDir());
    EXPECT_TRUE(QFileInfo::exists(aliveFile));
    EXPECT_EQ(QDir(run.path()).entryList({"downloads-*"}, QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("downloads-%1.list").arg(alive), QStringLiteral("downloads-%1.lock").arg(alive)}));

    // Once that browser has ended, the next start clears its record too.
    aliveLock.unlock();
    EXPECT_EQ(Downloads::RemoveLeftBehind(run.path()), 1);
    EXPECT_FALSE(QFileInfo::exists(aliveFile));
    EXPECT_TRUE(QDir(run.path()).entryList({"downloads-*"}, QDir::Files).isEmpty());
}

} // namespace
