// The temporary files of a download, without a window or an engine: they are
// removed by their exact names, whatever characters the names hold, and
// nothing beside them goes.
#include "platform/webctl_Download.h"
#include "support/QStringPrinter.h"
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

} // namespace
