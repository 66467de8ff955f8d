// The typed-address list is saved as a whole: a save killed at any moment
// leaves the list that was stored or the one being saved, never a mix.
#include "mainwindow/mTypedUrls.h"

#include "platform/registry.h"
#include "support/ScopedEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <random>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace typed_urls_save {

QStringList addresses(const char* kind, int count)
{
    QStringList out;
    for (int i = 1; i <= count; ++i)
        out << QStringLiteral("http://%1-%2.example.cn/page?id=%2").arg(QLatin1String(kind)).arg(i);
    return out;
}

TEST(TypedUrlsSave, AKilledSaveLeavesTheOldListOrTheNew)
{
    QTemporaryDir dir;
    ScopedEnv env;
    env.set("CORVANE_REGISTRY_DIR", QFile::encodeName(dir.path()));
    const QStringList lists[2] = {addresses("old", 1000), addresses("new", 1000)};
    ASSERT_TRUE(SaveTypedUrls(lists[1]).ok);
    // How long a save takes here: the kills fall within it and a little after.
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(SaveTypedUrls(lists[0]).ok);
    const qint64 saveNs = std::max<qint64>(timer.nsecsElapsed(), 1000000);

    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<qint64> moment(0, saveNs * 3 / 2);
    int stored = 0;
    int killed = 0;
    for (int round = 0; round < 25; ++round) {
        const int next = 1 - stored;
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(ready[0]);
            const char go = 1;
            const bool told = ::write(ready[1], &go, 1) == 1;
            _exit(told && SaveTypedUrls(lists[next]).ok ? 0 : 1);
        }
        ::close(ready[1]);
        char go = 0;
        ASSERT_EQ(::read(ready[0], &go, 1), 1);
        ::close(ready[0]);
        std::this_thread::sleep_for(std::chrono::nanoseconds(moment(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        killed += WIFSIGNALED(status) ? 1 : 0;

        const QStringList now = ReadTypedUrls();
        ASSERT_TRUE(now == lists[0] || now == lists[1])
            << "round " << round << " (seed " << seed << "): " << now.size() << " addresses, first "
            << now.value(0).toStdString();
        if (!WIFSIGNALED(status)) {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            EXPECT_EQ(now, lists[next]);
        }
        stored = now == lists[1] ? 1 : 0;
    }
    std::printf("%d of 25 saves killed\n", killed);

    // What the killed saves left beside the store goes with the next save.
    ASSERT_TRUE(SaveTypedUrls(lists[0]).ok);
    for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
        EXPECT_TRUE(name == QLatin1String("HKEY_CURRENT_USER.reg") || name == QLatin1String(".lock"))
            << name.toStdString();
}

TEST(TypedUrlsSave, AFailedSaveSaysWhyAndWritesNothing)
{
    QTemporaryDir dir;
    ScopedEnv env;
    env.set("CORVANE_REGISTRY_DIR", QFile::encodeName(dir.path()));
    // A store that cannot be understood is never written over.
    const QByteArray damaged("[Software\\Microsoft\n\"url1\"=what\n");
    QFile hive(dir.filePath(QStringLiteral("HKEY_CURRENT_USER.reg")));
    ASSERT_TRUE(hive.open(QIODevice::WriteOnly));
    hive.write(damaged);
    hive.close();
    const SaveResult r = SaveTypedUrls({QStringLiteral("c.cn")});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.reason, QStringLiteral("地址栏历史：注册表文件无法读取"));
    ASSERT_TRUE(hive.open(QIODevice::ReadOnly));
    EXPECT_EQ(hive.readAll(), damaged);
}

} // namespace typed_urls_save
