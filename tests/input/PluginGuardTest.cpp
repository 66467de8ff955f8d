// The guard against plug-ins that crash or hang: the records of an ended
// run, the start that disables what they name, the record around a loading,
// and the watchdog over calls into plug-ins.
#include "app/AppGlobals.h"
#include "app/cINIFile.h"
#include "input/plugin/cPlugin.h"
#include "input/plugin/mPluginCall.h"
#include "input/plugin/mPluginGuard.h"
#include "platform/codepage.h"
#include "support/SettingsFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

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
    writeIni(QStringLiteral("tarnwick.ini"),
             QStringLiteral("[Plugin]\nCount= 4\n"
                            "FileName_1=%app%plugin/good.ini\nEnabled_1=1\n"
                            "FileName_2=%app%plugin/crash.ini\nEnabled_2=1\n"
                            "FileName_3=%app%plugin/hang.ini\nEnabled_3=1\n"
                            "FileName_4=%app%plugin/off.ini\nEnabled_4=0\n"
                            "[PluginGuard]\n"
                            "Loading_999999999=%app%plugin/crash.ini\n"
                            "Loading_%1=%app%plugin/hang.ini\n"
                            "Stalled_%1_2=%app%plugin/hang.ini|Plugin Connect\n"
                            "Loading_999999998=%app%plugin/off.ini\n")
                 .arg(QCoreApplication::applicationPid()));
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
    EXPECT_EQ(ini(QStringLiteral("PluginGuard"), QStringLiteral("Stalled_%1_2").arg(QCoreApplication::applicationPid())),
              QStringLiteral("<none>"));
    EXPECT_TRUE(log().contains(QStringLiteral("Plugin disabled\t崩溃插件 (%app%plugin/crash.ini): the last run ended while loading it")))
        << log().toStdString();
    EXPECT_FALSE(readIni(QStringLiteral("tarnwick.ini")).contains(QStringLiteral("PluginGuard")));
    EXPECT_TRUE(log().contains(QStringLiteral("Plugin disabled\thang.ini (%app%plugin/hang.ini): its call Plugin Connect")));

    const QString message = pluginguard::DisabledMessage(disabled);
    EXPECT_TRUE(message.contains(QStringLiteral("“崩溃插件”（%app%plugin/crash.ini）：上次加载它时浏览器异常结束或失去响应")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("“hang.ini”（%app%plugin/hang.ini）：它的调用“Plugin Connect”超过")));

    // Nothing left for the next start.
    EXPECT_TRUE(pluginguard::DisableFailedPlugins().isEmpty());
}

// A plug-in that loads leaves no record; while it loads the record names it.
TEST_F(PluginGuardTest, LoadingIsRecordedOnlyWhileItLasts)
{
    const QString key = QStringLiteral("Loading_%1").arg(QCoreApplication::applicationPid());
    {
        const pluginguard::LoadingScope loading(QStringLiteral("%app%plugin/x.ini"));
        EXPECT_EQ(ini(QStringLiteral("PluginGuard"), key), QStringLiteral("%app%plugin/x.ini"));
        EXPECT_EQ(pluginguard::LoadingNow(), QStringLiteral("%app%plugin/x.ini"));
    }
    EXPECT_EQ(ini(QStringLiteral("PluginGuard"), key), QStringLiteral("<none>"));
    EXPECT_TRUE(pluginguard::LoadingNow().isEmpty());

    cPlugin plugin;
    writeIni(QStringLiteral("plugin/s.ini"), QStringLiteral("[General]\nFlag=TW_Plugin\n[plugin]\nFileName=missing.so\n"
                                                            "classid={00000001-0000-0000-0000-000000000000}\n"));
    plugin.ReadData(QStringLiteral("%app%plugin/s.ini"));
    plugin.LoadPluginDLL();
    EXPECT_FALSE(plugin.IsLoaded());
    EXPECT_EQ(ini(QStringLiteral("PluginGuard"), key), QStringLiteral("<none>"));
}

// A call into a plug-in that holds the GUI thread past the limit is
// recorded against its plug-in (the watchdog runs on its own thread); one
// that runs an event loop as long (a dialog of the plug-in) is not.
TEST_F(PluginGuardTest, TheWatchdogRecordsACallThatHoldsTheThread)
{
    pluginguard::SetStallLimitMs(300);
    const QString owner = QStringLiteral("%app%plugin/slow.ini");
    const pluginguard::LoadingScope loading(owner); // the call's plug-in
    const auto recorded = [&] {
        return readBytes(QStringLiteral("tarnwick.ini")).contains("slow.ini|Plugin Slow");
    };

    // The dialog: the event loop turns, for three times the limit.
    PluginCall("Plugin Dialog", nullptr, [] {
        QEventLoop loop;
        QTimer::singleShot(900, &loop, &QEventLoop::quit);
        loop.exec();
        return tw::TW_OK;
    });
    EXPECT_FALSE(readBytes(QStringLiteral("tarnwick.ini")).contains("Plugin Dialog"));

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

} // namespace
