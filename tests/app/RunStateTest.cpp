// What a run leaves for the next start in the user's run folder: the crash
// marker, which tarnwick.ini stands in for only where the folder holds none,
// and what the exit could not save, told once.
#include "app/AppGlobals.h"
#include "app/cINIFile.h"
#include "app/mRunState.h"
#include "support/Immutable.h"
#include "support/SettingsFixture.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

class RunStateTest : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        writeIni(QStringLiteral("tarnwick.ini"), QStringLiteral("[General]\nIsNormal=1\n"));
    }
};

// Each program folder has a folder of its own under the run folder.
TEST_F(RunStateTest, TheFolderIsKeptPerProgramFolderAmongTheUsersSettings)
{
    const QString folder = runstate::Folder();
    EXPECT_EQ(folder, path(QStringLiteral("state/")) + runstate::FolderKey(appGlobals().gAppPath));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_NE(runstate::FolderKey(QStringLiteral("/opt/a/")), runstate::FolderKey(QStringLiteral("/opt/b/")));
    EXPECT_EQ(runstate::FolderKey(path(QStringLiteral("."))), runstate::FolderKey(appGlobals().gAppPath));
}

// A clean exit is known as one whether or not tarnwick.ini can be written;
// with no record of its own yet the folder reads tarnwick.ini's marker.
TEST_F(RunStateTest, TheCrashMarkerHoldsWhereTheSettingsFileCannotBeWritten)
{
    EXPECT_EQ(runstate::IsNormal(), 1); // from tarnwick.ini: no record yet
    const ScopedImmutable locked(path(QStringLiteral("tarnwick.ini")));
    if (!locked.set)
        GTEST_SKIP() << "the file system cannot make a file unchangeable here";
    ASSERT_TRUE(runstate::MarkRunning().ok);
    EXPECT_EQ(runstate::IsNormal(), 1);
    runstate::BeginExit();
    const SaveResult ended = runstate::MarkEnded();
    EXPECT_TRUE(ended.ok) << ended.reason.toStdString();
    EXPECT_EQ(runstate::IsNormal(), 0);
    EXPECT_TRUE(readIni(QStringLiteral("tarnwick.ini")).contains(QStringLiteral("IsNormal=1"))); // as it was
    // A crash after the next start's marker.
    ASSERT_TRUE(runstate::MarkRunning().ok);
    EXPECT_EQ(runstate::IsNormal(), 1);
}

// The saves that failed while the exit ran are told at the next start, once;
// failures outside the exit are not.
TEST_F(RunStateTest, TheExitsFailedSavesAreToldOnce)
{
    runstate::NoteSave(QStringLiteral("SaveOpenedPages"), SaveResult::Failed(QStringLiteral("before the exit")));
    runstate::BeginExit();
    runstate::NoteSave(QStringLiteral("SaveSettingsToIni"), SaveResult::Ok());
    runstate::NoteSave(QStringLiteral("SaveSettingsToIni"), SaveResult::Failed(QStringLiteral("tarnwick.ini: 拒绝写入")));
    runstate::NoteSave(QStringLiteral("SaveClosedPages"), SaveResult::Failed(QStringLiteral("Config.dat: in use\nagain")));
    ASSERT_TRUE(runstate::MarkEnded().ok);
    const QString message = runstate::TakeExitSaveMessage();
    EXPECT_TRUE(message.startsWith(QStringLiteral("上次退出时设置没有保存："))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("设置：tarnwick.ini: 拒绝写入"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("最近关闭的页面：Config.dat: in use；again"))) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("before the exit")));
    EXPECT_TRUE(runstate::TakeExitSaveMessage().isEmpty());
    // A clean exit of the next run leaves nothing to tell.
    runstate::BeginExit();
    ASSERT_TRUE(runstate::MarkEnded().ok);
    EXPECT_TRUE(runstate::TakeExitSaveMessage().isEmpty());
}

} // namespace
