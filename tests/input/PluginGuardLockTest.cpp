// The plug-in guard's records take turns on their lock file, as every save
// does: a lock on the run folder itself keeps nothing out, and a browser
// that holds the records' lock file does.
#include "app/AppGlobals.h"
#include "app/cINIFile.h"
#include "app/mRunState.h"
#include "input/plugin/mPluginGuard.h"
#include "platform/lockwait.h"
#include "support/OtherHolder.h"
#include "support/SettingsFixture.h"

#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

class PluginGuardLock : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        appGlobals().gErrorLog.setLogFile(path(QStringLiteral("Error.Log")));
        writeIni(QStringLiteral("plugin/guarded.ini"), QStringLiteral("[General]\nFlag=TW_Plugin\n[plugin]\nname=受保护的插件\n"));
        writeIni(QStringLiteral("tarnwick.ini"),
                 QStringLiteral("[Plugin]\nCount= 1\nFileName_1=%app%plugin/guarded.ini\nEnabled_1=1\n"));
        lockwait::SetBoundMs(0);
    }
    void TearDown() override
    {
        lockwait::SetBoundMs(lockwait::DefaultBoundMs);
        SettingsFixture::TearDown();
    }
    // A record of a run that is gone, loading the plug-in.
    void recordCrash()
    {
        cINIFile guard;
        guard.IniFile = pluginguard::RecordsFile();
        ASSERT_TRUE(guard.WriteKey(pluginguard::kSection, QStringLiteral("Loading_999999999"),
                                   QStringLiteral("%app%plugin/guarded.ini")));
    }
    bool recorded() const { return readFile(pluginguard::RecordsFile()).contains("Loading_999999999"); }
};

TEST_F(PluginGuardLock, TheRecordsTakeTurnsOnTheirLockFileNotOnTheFolder)
{
    recordCrash();
    const QString folder = runstate::Folder();
    ASSERT_TRUE(pluginguard::RecordsFile().startsWith(folder));
    {
        // Someone holds the run folder: the records are written all the same.
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        EXPECT_EQ(pluginguard::DisableFailedPlugins().size(), 1);
        ::close(fd);
        EXPECT_FALSE(recorded()) << "the records were not removed while the folder was held";
    }
    recordCrash();
    {
        // Another browser holds the records' lock file: they are left as
        // they are.
        const OtherHolder holder(lockwait::LockFileName(pluginguard::RecordsFile()));
        ASSERT_TRUE(holder.Held());
        pluginguard::DisableFailedPlugins();
        EXPECT_TRUE(recorded());
    }
}

} // namespace
