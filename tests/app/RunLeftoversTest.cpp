// A run leaves no lock file of its own page lists behind, and a start
// removes those that runs which are gone left: only names that are exactly
// such a lock file's, of a process that no longer lives, whose lock no one
// holds.
#include "app/AppGlobals.h"
#include "app/cStorage.h"
#include "app/mRunState.h"
#include "platform/lockwait.h"
#include "support/DeadProcess.h"
#include "support/OtherHolder.h"
#include "support/SettingsFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

class RunLeftovers : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        appGlobals().gErrorLog.setLogFile(path(QStringLiteral("Error.Log")));
    }
    static void make(const QString& file)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << file.toStdString();
    }
};

TEST_F(RunLeftovers, TheRunsPageListsLeaveNoLockFile)
{
    ASSERT_TRUE(runstate::MarkRunning().ok);
    const QString pages = runstate::PagesFile();
    ASSERT_FALSE(pages.isEmpty());
    {
        cStorage store;
        ASSERT_TRUE(store.OpenFile(pages, QStringLiteral("openedpages")));
        store.PutInteger(1, 4);
    }
    ASSERT_TRUE(QFileInfo::exists(lockwait::LockFileName(pages)));
    runstate::BeginExit();
    EXPECT_TRUE(runstate::MarkEnded().ok);
    const QStringList left = QDir(runstate::Folder()).entryList({QStringLiteral("run-*")}, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
}

TEST_F(RunLeftovers, AStartRemovesOnlyTheStaleLockFilesOfRunsThatAreGone)
{
    const QString folder = runstate::Folder();
    ASSERT_FALSE(folder.isEmpty());
    const QString dead = folder + QStringLiteral("/run-%1.dat.lock").arg(DeadProcessId());
    const QString heldDead = folder + QStringLiteral("/run-%1.dat.lock").arg(DeadProcessId());
    const QString live = folder + QStringLiteral("/run-1.dat.lock"); // init lives
    const QString other = folder + QStringLiteral("/run-%1.dat.lock.keep").arg(DeadProcessId());
    const QString notOurs = folder + QStringLiteral("/run-x%1.dat.lock").arg(DeadProcessId());
    for (const QString& f : {dead, heldDead, live, other, notOurs})
        make(f);
    const OtherHolder holder(heldDead);
    ASSERT_TRUE(holder.Held());
    ASSERT_TRUE(runstate::MarkRunning().ok);
    EXPECT_FALSE(QFileInfo::exists(dead));
    for (const QString& kept : {heldDead, live, other, notOurs})
        EXPECT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();
}

} // namespace
