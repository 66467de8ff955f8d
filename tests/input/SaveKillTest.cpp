// A browser killed at any moment of a save leaves every file old or new:
// a child process saves a 30-entry plug-in list, a 30-entry URL filter and
// the whole settings over and over, each round tagged with its number, and
// is killed (SIGKILL) at a random moment, 50 times; after each kill every
// list reads whole, all of one round, and the settings keys of tarnwick.ini
// are all of the round its list is of.
#include "app/AppGlobals.h"
#include "app/SettingsServices.h"
#include "app/cINIFile.h"
#include "app/mMainSettings.h"
#include "app/mSettingIO_Lists.h"
#include "input/plugin/PluginGlobals.h"
#include "input/plugin/cPlugin.h"
#include "input/plugin/mPluginFiles.h"
#include "support/SettingsFixture.h"

#include <QRandomGenerator>
#include <algorithm>
#include <QRegularExpression>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kEntries = 30;
const char* kLoopDir = "CORVANE_SAVE_LOOP_DIR";
const char* kLoopFd = "CORVANE_SAVE_LOOP_FD";

QString tag(int round, int i) { return QStringLiteral("round-%1-%2").arg(round).arg(i); }

// Sets every list and key the loop saves to its round.
void fillRound(int round)
{
    PluginGlobals& p = pluginGlobals();
    p.gPlugins.resize(1);
    AppGlobals& g = appGlobals();
    g.gUrlFilters = {QString()};
    for (int i = 1; i <= kEntries; ++i) {
        auto plugin = std::make_shared<cPlugin>();
        plugin->storedPath = tag(round, i);
        p.gPlugins.push_back(plugin);
        g.gUrlFilters.append(tag(round, i));
    }
    p.gPluginCount = kEntries;
    g.gUrlFilterCount = kEntries;
    g.gIndexPage = tag(round, 0);
    g.gDragDropSaveImageFolder = tag(round, 0);
    g.gFavCustomPath = tag(round, 0);
}

// The round all the texts belong to; nothing when they are of several
// rounds or not all there.
std::optional<int> roundOf(const QStringList& texts, int count)
{
    static const QRegularExpression form(QStringLiteral("^round-(\\d+)-(\\d+)$"));
    if (texts.size() != count)
        return std::nullopt;
    std::optional<int> round;
    for (int i = 0; i < texts.size(); ++i) {
        const QRegularExpressionMatch m = form.match(texts[i]);
        if (!m.hasMatch())
            return std::nullopt;
        const int r = m.captured(1).toInt();
        if ((round && *round != r) || (count == kEntries && m.captured(2).toInt() != i + 1))
            return std::nullopt;
        round = r;
    }
    return round;
}

class SaveKill : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        resetPluginGlobals();
    }
    void TearDown() override
    {
        resetPluginGlobals();
        SettingsFixture::TearDown();
    }
};

// The saving child, started by the test below; skipped otherwise.
TEST_F(SaveKill, SavingChild)
{
    const QByteArray dir = qgetenv(kLoopDir);
    if (dir.isEmpty())
        GTEST_SKIP() << "the child of KilledAtAnyMomentEveryFileIsOldOrNew";
    const int ready = qEnvironmentVariableIntValue(kLoopFd);
    appGlobals().gAppPath = QFile::decodeName(dir) + QLatin1Char('/');
    settingsServices().savePluginList = [] { return SavePluginList(); };
    for (int round = 1;; ++round) {
        fillRound(round);
        ASSERT_TRUE(SaveSettingsToIni(false).ok);
        if (round == 1)
            ASSERT_EQ(::write(ready, "1", 1), 1);
    }
}

TEST_F(SaveKill, KilledAtAnyMomentEveryFileIsOldOrNew)
{
    // Round 0 is stored before the first child starts.
    settingsServices().savePluginList = [] { return SavePluginList(); };
    fillRound(0);
    ASSERT_TRUE(SaveSettingsToIni(false).ok);

    const QString ini = path(QStringLiteral("tarnwick.ini"));
    // Each child counts its rounds from 1.
    int latestRound = 0;
    for (int kill = 0; kill < 50; ++kill) {
        SCOPED_TRACE(kill);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const QByteArray dir = QFile::encodeName(m_dir.path());
        const QByteArray fd = QByteArray::number(fds[1]);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            ::setenv(kLoopDir, dir.constData(), 1);
            ::setenv(kLoopFd, fd.constData(), 1);
            const int devNull = ::open("/dev/null", O_WRONLY);
            ::dup2(devNull, 1);
            ::execl("/proc/self/exe", "InputTest", "--gtest_filter=SaveKill.SavingChild", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        char byte = 0;
        const bool started = ::read(fds[0], &byte, 1) == 1;
        ::close(fds[0]);
        // A moment anywhere within the next saves.
        std::this_thread::sleep_for(std::chrono::microseconds(QRandomGenerator::global()->bounded(20000)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(started) << "the child did not save";
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself";

        const PluginListSection plugins = ReadPluginListSection(ini);
        QStringList paths;
        for (const PluginListEntry& e : plugins.entries)
            paths << e.storedPath;
        const std::optional<int> listRound = roundOf(paths, kEntries);
        ASSERT_TRUE(listRound) << paths.join(u',').toStdString();
        EXPECT_EQ(plugins.count, kEntries);
        EXPECT_TRUE(plugins.missing.isEmpty());

        cINIFile settings;
        settings.IniFile = ini;
        const QStringList keys{settings.ReadKey(QStringLiteral("General"), QStringLiteral("IndexPage"), QString()),
                               settings.ReadKey(QStringLiteral("Other"), QStringLiteral("DragDropSaveImageFolder"), QString()),
                               settings.ReadKey(QStringLiteral("Favorite"), QStringLiteral("CustomPath"), QString())};
        EXPECT_EQ(roundOf(keys, 3), listRound) << keys.join(u',').toStdString();
        latestRound = std::max(latestRound, *listRound);

        // Config.dat is written after tarnwick.ini: its list is of the same
        // round or the one before.
        AppGlobals& g = appGlobals();
        g.gUrlFilterUnread = false;
        LoadUrlFilter();
        ASSERT_FALSE(g.gUrlFilterUnread) << "Config.dat could not be read";
        const std::optional<int> filterRound = roundOf(g.gUrlFilters.mid(1), kEntries);
        ASSERT_TRUE(filterRound) << g.gUrlFilters.join(u',').toStdString();
        EXPECT_TRUE(*filterRound == *listRound || *filterRound == *listRound - 1)
            << *filterRound << " against " << *listRound;
    }
    // The kills fell while saves were under way, not only before the first.
    EXPECT_GT(latestRound, 1);
}

} // namespace
