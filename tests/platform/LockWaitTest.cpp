// Every wait for what another process holds ends: a save of a settings file
// whose folder is held waits the bound and says why it wrote nothing; once
// the close is under way, every wait of the process (one begun before it on
// another thread, as the start's save is, included) ends at the close's one
// deadline, and what is held after it fails at once.
#include "platform/lockwait.h"
#include "platform/profile.h"
#include "platform/storage.h"
#include "support/OtherHolder.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <future>

namespace {

using namespace std::chrono_literals;

constexpr uint32_t Mode = storage::STGM_READWRITE | storage::STGM_SHARE_EXCLUSIVE;

// A wait on a thread of its own; its result, or nothing when it still
// waits after the watchdog (longer than any bound of these tests, shorter
// than the holds, which give up by themselves after 60 s).
std::optional<bool> onThread(const std::function<bool()>& wait)
{
    auto result = std::async(std::launch::async, wait);
    if (result.wait_for(50s) != std::future_status::ready) {
        result.wait();
        return std::nullopt;
    }
    return result.get();
}

struct Fixture {
    Fixture()
    {
        settings = dir.filePath(QStringLiteral("tarnwick.ini"));
        config = dir.filePath(QStringLiteral("Config.dat"));
        QFile f(settings);
        if (f.open(QIODevice::WriteOnly))
            f.write("[s]\r\na=1\r\n");
        std::shared_ptr<storage::IStorage> root;
        storage::StgCreateDocfile(config, Mode, &root);
    }
    QByteArray bytes(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool writeSettings() const
    {
        return profile::WritePrivateProfileStringW(QStringLiteral("s"), QStringLiteral("a"), QStringLiteral("2"), settings);
    }
    bool openConfig() const
    {
        std::shared_ptr<storage::IStorage> root;
        return storage::StgOpenStorage(config, Mode, &root) == storage::S_OK;
    }
    QTemporaryDir dir;
    QString settings;
    QString config;
};

TEST(LockWait, ASettingsSaveWaitsForItsHeldLockOnlyTheBound)
{
    Fixture f;
    const QByteArray before = f.bytes(f.settings);
    lockwait::SetBoundMs(200);
    {
        OtherHolder holder(lockwait::LockFileName(f.settings));
        ASSERT_TRUE(holder.Held());
        QString why;
        const std::optional<bool> written = onThread([&] {
            const bool ok = f.writeSettings();
            why = profile::LastWriteFailure();
            return ok;
        });
        ASSERT_TRUE(written.has_value()) << "the save still waits";
        EXPECT_FALSE(*written);
        EXPECT_FALSE(holder.WaitedFor()) << "the save waited until the holder let go";
        EXPECT_TRUE(why.contains(QStringLiteral("another program holds its lock file"))) << why.toStdString();
        EXPECT_EQ(f.bytes(f.settings), before);
    }
    lockwait::SetBoundMs(lockwait::DefaultBoundMs);
    // Let go: the next save writes.
    EXPECT_TRUE(f.writeSettings());
}

TEST(LockWait, TheCloseEndsEveryWaitAtItsOneDeadline)
{
    struct Case {
        const char* name;
        bool holdFolder;
        std::function<bool(const Fixture&)> wait;
    };
    const Case cases[] = {
        {"a settings file whose lock is held", true, [](const Fixture& f) { return f.writeSettings(); }},
        {"a held compound file", false, [](const Fixture& f) { return f.openConfig(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // Holds on both: what is left after the deadline fails at once,
        // whichever it is.
        OtherHolder folder(lockwait::LockFileName(f.settings));
        OtherHolder config(lockwait::LockFileName(f.config));
        ASSERT_TRUE(folder.Held() && config.Held());
        // Each wait alone would last ten minutes.
        lockwait::SetBoundMs(10 * 60 * 1000);
        auto begunBefore = std::async(std::launch::async, [&] { return c.wait(f); });
        std::optional<bool> first, after;
        {
            // The close, with a bound of a moment.
            lockwait::SetBoundMs(100);
            const lockwait::ExitDeadline close;
            lockwait::SetBoundMs(10 * 60 * 1000);
            if (begunBefore.wait_for(50s) == std::future_status::ready)
                first = !begunBefore.get();
            after = onThread([&] { return !f.writeSettings() && !f.openConfig(); });
        }
        lockwait::SetBoundMs(lockwait::DefaultBoundMs);
        ASSERT_TRUE(first.has_value());
        EXPECT_TRUE(*first) << "a wait begun before the close did not end at its deadline";
        ASSERT_TRUE(after.has_value());
        EXPECT_TRUE(*after) << "a wait after the deadline did not fail at once";
        EXPECT_FALSE(folder.WaitedFor() || config.WaitedFor()) << "a wait lasted until the holder let go";
    }
}

} // namespace
