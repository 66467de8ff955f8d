// The guard against plug-ins that crash or hang: the records of an ended
// run, the start that disables what they name, the record around a loading,
// and the watchdog over calls into plug-ins.
#include "app/AppGlobals.h"
#include "app/cINIFile.h"
#include "app/mRunState.h"
#include "input/plugin/cPlugin.h"
#include "input/plugin/mPluginCall.h"
#include "input/plugin/mPluginGuard.h"
#include "platform/codepage.h"
#include "platform/livelock.h"
#include "support/SettingsFixture.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>
#include <gtest/gtest.h>
#include <thread>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using pluginguard::Why;

class PluginGuardTest : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        appGlobals().gErrorLog.setLogFile(path(QStringLiteral("Error.Log")));
    }
    void TearDown() override
    {
        pluginguard::SetStallLimitMs(pluginguard::kStallLimitMs);
        SettingsFixture::TearDown();
    }
    QString ini(const QString& section, const QString& key)
    {
        cINIFile f;
        f.IniFile = path(QStringLiteral("tarnwick.ini"));
        return f.ReadKey(section, key, QStringLiteral("<none>"));
    }
    QString log() const { return codepage::fromAnsi(readBytes(QStringLiteral("Error.Log"))); }
    // Runs `body` in a child process, which ends where body ends it (or
    // after it); returns once the child has ended.
    static void inChild(const std::function<void()>& body)
    {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            body();
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
    }
    static QString native(const QString& file) { return QDir::toNativeSeparators(file); }
};

TEST_F(PluginGuardTest, RecordsOfEndedRunsAreRead)
{
    writeIni(QStringLiteral("tarnwick.ini"), QStringLiteral("[PluginGuard]\n"
                                                            "Loading_100=%app%plugin/a.ini\n"
                                                            "Loading_200=%app%plugin/running.ini\n"
                                                            "Stalled_100_3=%app%plugin/b|c.ini|Plugin OnClick\n"
                                                            "Stalled_100_4=%app%plugin/b|c.ini|Plugin OnClick\n"
                                                            "Loading_x=%app%plugin/nonumber.ini\n"
                                                            "Other=1\n"));
    const pluginguard::Records r
        = pluginguard::ReadRecords(path(QStringLiteral("tarnwick.ini")), [](qint64 pid) { return pid == 200; });
    EXPECT_EQ(r.records, (QList<pluginguard::Record>{
                             {QStringLiteral("%app%plugin/a.ini"), Why::EndedWhileLoading, QString()},
                             {QStringLiteral("%app%plugin/b|c.ini"), Why::Stalled, QStringLiteral("Plugin OnClick")},
                         }));
    EXPECT_EQ(r.keys, (QStringList{QStringLiteral("Loading_100"), QStringLiteral("Stalled_100_3"),
                                   QStringLiteral("Stalled_100_4")}));
    EXPECT_TRUE(pluginguard::ReadRecords(path(QStringLiteral("missing.ini")), [](qint64) { return false; }).keys.isEmpty());
}

// A start after runs that ended while loading one plug-in and with another
// one's call stalled: both are switched off in the list, each with one log
// line, the message names both with their reasons, and the records go. A
// plug-in already off is left as it is.
TEST_F(PluginGuardTest, TheStartDisablesWhatEndedRunsRecorded)
{
    writeIni(QStringLiteral("plugin/good.ini"), QStringLiteral("[General]\nFlag=TW_Plugin\n[plugin]\nname=好插件\n"));
    writeIni(QStringLiteral("plugin/crash.ini"), QStringLiteral("[General]\nFlag=TW_Plugin\n[plugin]\nname=崩溃插件\n"));
    const qint64 running = QCoreApplication::applicationPid() == 1 ? 2 : 1; // a process that runs, but no browser
    // Records that an earlier version left in tarnwick.ini, and the run
    // folder's own.
    writeIni(QStringLiteral("tarnwick.ini"),
             QStringLiteral("[Plugin]\nCount= 4\n"
                            "FileName_1=%app%plugin/good.ini\nEnabled_1=1\n"
                            "FileName_2=%app%plugin/crash.ini\nEnabled_2=1\n"
                            "FileName_3=%app%plugin/hang.ini\nEnabled_3=1\n"
                            "FileName_4=%app%plugin/off.ini\nEnabled_4=0\n"
                            "[PluginGuard]\n"
                            "Loading_999999999=%app%plugin/crash.ini\n"
                            "Loading_999999998=%app%plugin/off.ini\n"));
    const QString records = pluginguard::RecordsFile();
    ASSERT_TRUE(records.startsWith(runstate::Folder()));
    cINIFile guard;
    guard.IniFile = records;
    guard.WriteKey(QStringLiteral("PluginGuard"), QStringLiteral("Loading_%1").arg(QCoreApplication::applicationPid()),
                   QStringLiteral("%app%plugin/hang.ini"));
    guard.WriteKey(QStringLiteral("PluginGuard"), QStringLiteral("Stalled_%1_2").arg(QCoreApplication::applicationPid()),
                   QStringLiteral("%app%plugin/hang.ini|Plugin Connect"));
    // A record of this very process id is an earlier run's.
    EXPECT_FALSE(pluginguard::BrowserRunning(running));
    EXPECT_TRUE(pluginguard::BrowserRunning(QCoreApplication::applicationPid()));

    const QList<pluginguard::Disabled> disabled = pluginguard::DisableFailedPlugins();
    ASSERT_EQ(disabled.size(), 2);
    EXPECT_EQ(disabled.at(0).name, QStringLiteral("hang.ini")); // no description: its file name
    EXPECT_EQ(disabled.at(0).why, Why::Stalled);
    EXPECT_EQ(disabled.at(1).name, QStringLiteral("崩溃插件"));
    EXPECT_EQ(disabled.at(1).why, Why::EndedWhileLoading);
    EXPECT_EQ(ini(QStringLiteral("Plugin"), QStringLiteral("Enabled_1")), QStringLiteral("1"));
    EXPECT_EQ(ini(QStringLiteral("Plugin"), QStringLiteral("Enabled_2")), QStringLiteral("0"));
    EXPECT_EQ(ini(QStringLiteral("Plugin"), QStringLiteral("Enabled_3")), QStringLiteral("0"));
    EXPECT_TRUE(pluginguard::DisabledAtStart(QStringLiteral("%app%plugin/crash.ini")));
    EXPECT_FALSE(pluginguard::DisabledAtStart(QStringLiteral("%app%plugin/good.ini")));
    EXPECT_EQ(ini(QStringLiteral("PluginGuard"), QStringLiteral("Loading_999999999")), QStringLiteral("<none>"));
    EXPECT_FALSE(readFile(records).contains("Stalled_"));
    EXPECT_TRUE(log().contains(QStringLiteral("Plugin disabled\t崩溃插件 (%app%plugin/crash.ini): the last run ended while loading it")))
        << log().toStdString();
    EXPECT_FALSE(readIni(QStringLiteral("tarnwick.ini")).contains(QStringLiteral("PluginGuard")));
    EXPECT_TRUE(log().contains(QStringLiteral("Plugin disabled\thang.ini (%app%plugin/hang.ini): its call Plugin Connect")));

    const QString message = pluginguard::DisabledMessage(disabled);
    EXPECT_TRUE(message.contains(QStringLiteral("“崩溃插件”（%1）：上次加载它时浏览器异常结束或失去响应")
                                     .arg(native(path(QStringLiteral("plugin/crash.ini"))))))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("“hang.ini”（%1）：它加载时超过").arg(native(path(QStringLiteral("plugin/hang.ini"))))))
        << message.toStdString();

    // Nothing left for the next start.
    EXPECT_TRUE(pluginguard::DisableFailedPlugins().isEmpty());
}

// The call record of a run that ended: what it was loading or calling
// then, read by the next start; a run that ended between calls leaves
// nothing to disable. Each run is a child process that ends at that point.
TEST_F(PluginGuardTest, ARunThatEndsInsideALoadingLeavesItsRecord)
{
    const QString a = QStringLiteral("%app%plugin/a.ini");
    const struct {
        const char* name;
        std::function<void()> body;
        QList<pluginguard::Record> expected;
    } cases[] = {
        {"ends while the library loads",
         [&] {
             const pluginguard::LoadingScope loading(a);
             _exit(0);
         },
         {{a, Why::EndedWhileLoading, QString()}}},
        {"ends in Connect",
         [&] {
             const pluginguard::LoadingScope loading(a);
             PluginCall("Plugin Connect", nullptr, [] {
                 _exit(0);
                 return tw::TW_OK;
             });
         },
         {{a, Why::EndedWhileLoading, QString()}}},
        {"ends after the loading",
         [&] {
             const pluginguard::LoadingScope loading(a);
             PluginCall("Plugin Connect", nullptr, [] { return tw::TW_OK; });
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        inChild(c.body);
        const pluginguard::Records found =
            pluginguard::ReadCallRecords(runstate::Folder(), [](qint64) { return false; });
        EXPECT_EQ(found.records, c.expected);
        ASSERT_EQ(found.files.size(), 1);
        // A run still going is not read.
        EXPECT_TRUE(pluginguard::ReadCallRecords(runstate::Folder(), [](qint64) { return true; }).files.isEmpty());
        QFile::remove(found.files.at(0));
    }
    EXPECT_TRUE(pluginguard::LoadingNow().isEmpty());
}

// What the user reads: the plug-in's name and its description file as a
// path of the system, and what it was doing in words, for every reason.
TEST_F(PluginGuardTest, TheMessageNamesThePlugInItsFileAndWhatItWasDoing)
{
    const struct {
        Why why;
        const char* call;
        const char* words;
    } cases[] = {
        {Why::EndedWhileLoading, "", "上次加载它时浏览器异常结束或失去响应"},
        {Why::EndedInCall, "Plugin ActiveWindow", "上次它处理页面切换时浏览器异常结束"},
        {Why::EndedInCall, "Plugin OnClick", "上次它执行它的菜单命令时浏览器异常结束"},
        {Why::EndedInCall, "Plugin Something", "上次它运行时浏览器异常结束"},
        {Why::Stalled, "Plugin ShowOption", "它显示它的选项时超过"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        const QString message = pluginguard::DisabledMessage(
            {{QStringLiteral("示例"), QStringLiteral("%APP%plugin/s/s.ini"), c.why, QString::fromLatin1(c.call)}});
        EXPECT_TRUE(message.contains(
            QStringLiteral("“示例”（%1）：%2").arg(native(path(QStringLiteral("plugin/s/s.ini"))), QString::fromUtf8(c.words))))
            << message.toStdString();
        EXPECT_FALSE(message.contains(QLatin1Char('%')) || message.contains(QStringLiteral("Plugin ")))
            << message.toStdString();
    }
}

// A call into a plug-in that holds the GUI thread past the limit is
// recorded against its plug-in (the watchdog runs on its own thread); one
// that runs an event loop as long (a dialog of the plug-in) is not.
TEST_F(PluginGuardTest, TheWatchdogRecordsACallThatHoldsTheThread)
{
    pluginguard::SetStallLimitMs(300);
    const QString owner = QStringLiteral("%app%plugin/slow.ini");
    const pluginguard::LoadingScope loading(owner); // the call's plug-in
    const auto recorded = [&] { return readFile(pluginguard::RecordsFile()).contains("slow.ini|Plugin Slow"); };

    // The dialog: the event loop turns, for three times the limit.
    PluginCall("Plugin Dialog", nullptr, [] {
        QEventLoop loop;
        QTimer::singleShot(900, &loop, &QEventLoop::quit);
        loop.exec();
        return tw::TW_OK;
    });
    EXPECT_FALSE(readFile(pluginguard::RecordsFile()).contains("Plugin Dialog"));

    // Held: the call waits, handling nothing, until the record is written.
    bool seen = false;
    PluginCall("Plugin Slow", nullptr, [&] {
        QElapsedTimer t;
        t.start();
        while (!(seen = recorded()) && t.elapsed() < 20000)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return tw::TW_OK;
    });
    EXPECT_TRUE(seen);
    EXPECT_TRUE(log().contains(QStringLiteral("Plugin call\tPlugin Slow held the browser over 300 ms; %1 is disabled at the next start").arg(owner)))
        << log().toStdString();
}

// Ends the test process with a note when what it guards has not come back
// after a minute: a read that waits on a FIFO fails the test instead of
// hanging it.
class HangGuard {
public:
    explicit HangGuard(std::string what)
        : m_thread([this, what = std::move(what)] {
              std::unique_lock lock(m_mutex);
              if (!m_done.wait_for(lock, std::chrono::minutes(1), [this] { return m_over; })) {
                  std::fprintf(stderr, "waited for ever: %s\n", what.c_str());
                  std::_Exit(3);
              }
          })
    {
    }
    ~HangGuard()
    {
        {
            std::lock_guard lock(m_mutex);
            m_over = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_over = false;
    std::thread m_thread;
};

// What is found under the name of one of a run's own files instead of the
// file: a link to a file of the user's, a FIFO, a folder, a file (sparse)
// beyond any record's size. Made at `file`; false when it cannot be.
enum class Planted { Link, Fifo, Folder, Huge };
bool plant(Planted what, const QString& file, const QString& usersFile)
{
    const QByteArray name = QFile::encodeName(file);
    switch (what) {
    case Planted::Link:
        return ::symlink(QFile::encodeName(usersFile).constData(), name.constData()) == 0;
    case Planted::Fifo:
        return ::mkfifo(name.constData(), 0600) == 0;
    case Planted::Folder:
        return QDir().mkdir(file);
    case Planted::Huge: {
        QFile f(file);
        return f.open(QIODevice::WriteOnly) && f.resize(runfile::kMaxBytes + 1);
    }
    }
    return false;
}

// Whatever stands at a run's own record names (the records file, an ended
// run's call record, this run's call record as it is made) is never written
// through, never waited on and never read whole: it is set aside beside
// itself and logged, the file of the user's a link points to stays as it
// was, and the record is kept in a new file where one is made.
TEST_F(PluginGuardTest, ARunsRecordsAreOnlyItsOwnFiles)
{
    const QByteArray users("[PluginGuard]\r\nLoading_999999999=%app%plugin/x.ini\r\n");
    writeIni(QStringLiteral("tarnwick.ini"), QStringLiteral("[Plugin]\nCount= 0\n"));
    const QString folder = runstate::Folder();
    ASSERT_FALSE(folder.isEmpty());
    const QString a = QStringLiteral("%app%plugin/a.ini");
    const struct {
        const char* name;
        Planted what;
    } kinds[] = {
        {"a link to a file of the user's", Planted::Link},
        {"a FIFO", Planted::Fifo},
        {"a folder", Planted::Folder},
        {"a file beyond a record's size", Planted::Huge},
    };
    enum class Site { RecordsFile, EndedRunsCalls, OwnCalls };
    const struct {
        const char* name;
        Site site;
    } sites[] = {
        {"the records file", Site::RecordsFile},
        {"an ended run's call record", Site::EndedRunsCalls},
        {"this run's call record", Site::OwnCalls},
    };
    for (const auto& site : sites) {
        for (const auto& kind : kinds) {
            SCOPED_TRACE(std::string(site.name) + ", " + kind.name);
            QDir(folder).removeRecursively();
            ASSERT_EQ(runstate::Folder(), folder);
            QFile::remove(path(QStringLiteral("Error.Log")));
            writeFile(path(QStringLiteral("user.txt")), users);
            QString file;
            if (site.site == Site::OwnCalls) {
                // A run (a child process) that finds it at its own name
                // when it makes its record, and ends while loading a.
                const pid_t child = fork();
                ASSERT_GE(child, 0);
                if (child == 0) {
                    if (!plant(kind.what, folder + QStringLiteral("/calls-%1").arg(::getpid()), path(QStringLiteral("user.txt"))))
                        _exit(2);
                    const pluginguard::LoadingScope loading(a);
                    _exit(0);
                }
                file = folder + QStringLiteral("/calls-%1").arg(child);
                // A child still there after a minute waits for ever: it
                // is ended, and the case fails.
                int status = 0;
                QElapsedTimer waited;
                waited.start();
                while (waitpid(child, &status, WNOHANG) == 0) {
                    if (waited.elapsed() > 60000) {
                        ::kill(child, SIGKILL);
                        waitpid(child, &status, 0);
                        break;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run waited or failed: " << status;
                const pluginguard::Records found = pluginguard::ReadCallRecords(folder, [](qint64) { return false; });
                EXPECT_EQ(found.records, (QList<pluginguard::Record>{{a, Why::EndedWhileLoading, QString()}}));
                EXPECT_EQ(found.files, QStringList{file});
            } else {
                file = site.site == Site::RecordsFile ? pluginguard::RecordsFile()
                                                      : folder + QStringLiteral("/calls-999999997");
                ASSERT_TRUE(plant(kind.what, file, path(QStringLiteral("user.txt"))));
                const HangGuard guard(std::string("the start's reading of ") + site.name);
                EXPECT_TRUE(pluginguard::DisableFailedPlugins().isEmpty());
                // Nothing stands at the name any more, and nothing new is
                // found there at the next start.
                EXPECT_FALSE(QFileInfo::exists(file) || QFileInfo(file).isSymLink());
                EXPECT_TRUE(pluginguard::ReadCallRecords(folder, [](qint64) { return false; }).files.isEmpty());
            }
            EXPECT_EQ(readBytes(QStringLiteral("user.txt")), users);
            const QStringList aside = QDir(folder).entryList({QFileInfo(file).fileName() + QStringLiteral(".damaged-*")},
                                                             QDir::AllEntries | QDir::System | QDir::Hidden);
            EXPECT_EQ(aside.size(), 1) << aside.join(QLatin1Char(' ')).toStdString();
            EXPECT_TRUE(log().contains(file + QLatin1Char(' ')) && log().contains(QStringLiteral("set aside as")))
                << log().toStdString();
        }
    }
}

} // namespace
