// A browser's closing mark lasts as long as its close: it goes when the
// process ends, and a start removes the marks that killed browsers left,
// only names that are exactly a mark's, of a process that no longer lives,
// whose lock no one holds.
#include "platform/instance.h"
#include "support/DeadProcess.h"
#include "support/OtherHolder.h"
#include "support/ScopedEnv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

class ClosingMarks : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        env.set("CORVANE_INSTANCE_ENDPOINT", QFile::encodeName(dir.filePath(QStringLiteral("endpoint"))));
    }
    QStringList marks() const
    {
        return QDir(dir.path()).entryList({QStringLiteral("endpoint.closing-*")}, QDir::Files | QDir::Hidden | QDir::System);
    }

    QTemporaryDir dir;
    ScopedEnv env;
};

TEST_F(ClosingMarks, TheMarkGoesWhenTheCloseIsOver)
{
    instance::InstanceServer server;
    ASSERT_TRUE(server.Listen());
    instance::BeginClosing();
    EXPECT_EQ(marks().size(), 1);
    EXPECT_FALSE(instance::client::WaitForClosing(0)) << "the mark says the browser is closing";
    instance::EndClosing();
    EXPECT_TRUE(marks().isEmpty()) << marks().join(u' ').toStdString();
    EXPECT_TRUE(instance::client::WaitForClosing(0));
}

TEST_F(ClosingMarks, AStartRemovesOnlyTheMarksOfBrowsersThatAreGone)
{
    const QString dead = dir.filePath(QStringLiteral("endpoint.closing-%1").arg(DeadProcessId()));
    const QString live = dir.filePath(QStringLiteral("endpoint.closing-1")); // init lives
    const QString notAMark = dir.filePath(QStringLiteral("endpoint.closing-%1x").arg(DeadProcessId()));
    const QString held = dir.filePath(QStringLiteral("endpoint.closing-%1").arg(DeadProcessId()));
    for (const QString& f : {dead, live, notAMark, held}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    {
        const OtherHolder holder(held);
        ASSERT_TRUE(holder.Held());
        EXPECT_FALSE(instance::client::WaitForClosing(0)) << "a held mark is a browser closing";
    }
    EXPECT_TRUE(instance::client::WaitForClosing(0));
    EXPECT_FALSE(QFileInfo::exists(dead));
    EXPECT_TRUE(QFileInfo::exists(live));
    EXPECT_TRUE(QFileInfo::exists(notAMark));
    // Its holder gone, a dead browser's mark goes too.
    EXPECT_FALSE(QFileInfo::exists(held));
}

} // namespace
