// A run's sign of life: the lock of a file of its own, held while it lives
// and gone with it; asking about it never takes it.
#include "platform/livelock.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(LiveLockTest, ALiveRunsLockIsSeenAndItsFileGoesWithIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("run-1.lock"));
    EXPECT_FALSE(LiveLock::IsHeld(path)); // no file

    auto run = std::make_unique<LiveLock>(path);
    ASSERT_TRUE(run->held()) << run->error().toStdString();
    EXPECT_TRUE(LiveLock::IsHeld(path));
    EXPECT_TRUE(LiveLock::IsHeld(path)); // asking took nothing
    // A second run under the same name does not get it, nor is it removed.
    const LiveLock second(path);
    EXPECT_FALSE(second.held());
    EXPECT_FALSE(second.error().isEmpty());
    EXPECT_FALSE(LiveLock::RemoveIfDead(path));
    EXPECT_TRUE(QFileInfo::exists(path));

    run.reset();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(LiveLock::IsHeld(path));
}

// A file that a run left when it was killed holds no lock: it reads as a
// dead run's, a new run of that name takes it over, and it can be removed.
TEST(LiveLockTest, ADeadRunsFileIsTakenOverOrRemoved)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("run-2.lock"));
    QFile left(path);
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.write("left by a killed run");
    left.close();
    EXPECT_FALSE(LiveLock::IsHeld(path));
    {
        const LiveLock again(path);
        EXPECT_TRUE(again.held()) << again.error().toStdString();
        EXPECT_TRUE(LiveLock::IsHeld(path));
    }
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.close();
    EXPECT_TRUE(LiveLock::RemoveIfDead(path));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(LiveLock::RemoveIfDead(path)); // already gone
}

} // namespace
