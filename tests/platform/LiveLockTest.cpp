// A run's own files and its sign of life: the lock of a file of its own,
// held while it lives and gone with it; asking about it never takes it. Its
// files are only ever its own: no write goes through a link, no read opens
// anything but a plain file of a sane size.
#include "platform/livelock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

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

bool put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
QByteArray got(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

TEST(RunFileTest, OnlyAPlainFileOfASaneSizeIsRead)
{
    using runfile::Kind;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString other = dir.filePath(QStringLiteral("other"));
    ASSERT_TRUE(put(other, "[General]\nIsNormal=1\n"));
    const struct {
        const char* name;
        std::function<bool(const QString&)> make;
        Kind kind;
        QByteArray bytes;
    } cases[] = {
        {"nothing", [](const QString&) { return true; }, Kind::Missing, {}},
        {"a plain file", [](const QString& p) { return put(p, "[General]\nIsNormal=0\n"); }, Kind::Plain, "[General]\nIsNormal=0\n"},
        {"an empty file", [](const QString& p) { return put(p, {}); }, Kind::Plain, {}},
        // Sparse: as large as it says, without the disk space.
        {"a file beyond the bound",
         [](const QString& p) { return put(p, "[General]\nIsNormal=1\n") && ::truncate(QFile::encodeName(p).constData(), runfile::kMaxBytes + 1) == 0; },
         Kind::TooLarge, {}},
        {"a link to a plain file", [&](const QString& p) { return QFile::link(other, p); }, Kind::NotPlain, {}},
        {"a link to nothing", [&](const QString& p) { return QFile::link(p + QStringLiteral(".gone"), p); }, Kind::NotPlain, {}},
        {"a FIFO", [](const QString& p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; }, Kind::NotPlain, {}},
        {"a folder", [](const QString& p) { return QDir().mkdir(p); }, Kind::NotPlain, {}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("run-%1.ini").arg(++n));
        ASSERT_TRUE(c.make(path));
        const runfile::Found found = runfile::Look(path, true);
        EXPECT_EQ(found.kind, c.kind);
        EXPECT_EQ(found.bytes, c.bytes);
        EXPECT_FALSE(found.alive);
        if (c.kind == Kind::TooLarge)
            EXPECT_EQ(found.size, runfile::kMaxBytes + 1);
    }
    EXPECT_EQ(got(other), "[General]\nIsNormal=1\n");
}

// A write replaces what stands at the name: a link there goes, and the file
// it pointed to stays exactly as it was. Nothing is left beside the file.
TEST(RunFileTest, AWriteReplacesALinkAndNeverWritesThroughIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString victim = dir.filePath(QStringLiteral("victim.txt"));
    const struct {
        const char* name;
        std::function<SaveResult(const QString&, const QByteArray&)> write;
    } writers[] = {
        {"a plain write", [](const QString& p, const QByteArray& b) { return runfile::Write(p, b); }},
        {"a held write",
         [](const QString& p, const QByteArray& b) {
             runfile::Held held;
             return held.Write(p, b);
         }},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.name);
        ASSERT_TRUE(put(victim, "the user's own"));
        const QString name = dir.filePath(QStringLiteral("run-1.ini"));
        QFile::remove(name);
        ASSERT_TRUE(QFile::link(victim, name));
        const SaveResult r = w.write(name, "[General]\nIsNormal=1\n");
        ASSERT_TRUE(r.ok) << r.reason.toStdString();
        EXPECT_EQ(got(victim), "the user's own");
        EXPECT_FALSE(QFileInfo(name).isSymLink());
        EXPECT_EQ(got(name), "[General]\nIsNormal=1\n");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
                  (QStringList{QStringLiteral("run-1.ini"), QStringLiteral("victim.txt")}));
    }
}

// A held file tells that its run lives for as long as the lock is held,
// rewritten or not; no file beside it is needed, and a file that went
// beside it tells nothing. Let go, it reads as a dead run's and stays.
TEST(RunFileTest, AHeldFileTellsThatItsRunLives)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("run-7.ini"));
    {
        runfile::Held held;
        ASSERT_TRUE(held.Write(path, "one").ok);
        EXPECT_TRUE(runfile::Look(path, false).alive);
        EXPECT_TRUE(runfile::Look(path, false).alive); // asking took nothing
        ASSERT_TRUE(held.Write(path, "two").ok);
        const runfile::Found again = runfile::Look(path, true);
        EXPECT_TRUE(again.alive);
        EXPECT_EQ(again.bytes, "two");
        // The lock file of an earlier version, gone, is no sign of death.
        EXPECT_FALSE(LiveLock::IsHeld(dir.filePath(QStringLiteral("run-7.lock"))));
        held.Release();
        EXPECT_FALSE(runfile::Look(path, false).alive);
        EXPECT_EQ(got(path), "two");
    }
    ASSERT_TRUE(runfile::Write(path, "plain").ok);
    EXPECT_FALSE(runfile::Look(path, false).alive);
    runfile::Held held;
    ASSERT_TRUE(held.Write(path, "three").ok);
    ASSERT_TRUE(held.Remove().ok);
    EXPECT_FALSE(QFileInfo::exists(path));
}

// What is set aside keeps its bytes beside its old name; nothing is
// replaced, a second one the same second gets a name of its own.
TEST(RunFileTest, SetAsideKeepsWhatWasThere)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("downloads-9.list"));
    QStringList aside;
    for (const QByteArray& bytes : {QByteArray("first"), QByteArray("second")}) {
        ASSERT_TRUE(put(path, bytes));
        QString why;
        aside.append(runfile::SetAside(path, &why));
        ASSERT_FALSE(aside.last().isEmpty()) << why.toStdString();
        EXPECT_TRUE(aside.last().startsWith(path + QStringLiteral(".damaged-")));
        EXPECT_FALSE(QFileInfo::exists(path));
    }
    EXPECT_NE(aside.at(0), aside.at(1));
    EXPECT_EQ(got(aside.at(0)), "first");
    EXPECT_EQ(got(aside.at(1)), "second");
}

} // namespace
