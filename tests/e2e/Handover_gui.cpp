// Starts handing their command lines over to the running browser while its
// window cannot answer them: busy with its work, or not made yet (the page
// manager of a start after a crash). Every address opens once, in the one
// browser.
#include "app/cINIFile.h"
#include "platform/instance.h"
#include "platform/lockwait.h"
#include "support/HttpTestServer.h"
#include "support/ProgramFolder.h"
#include "support/ScopedEnv.h"
#include "support/TestFiles.h"
#include "support/X11Windows.h"
#include "support/Wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <list>

namespace {

constexpr auto runXdotool = &X11Windows::xdotoolOutput;

class HandoverE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(copyProgramFolder(folder.path(), true));
        // The program with the test's hold on its window's thread.
        const QString program = folder.filePath(QStringLiteral("CorvaneIE"));
        ASSERT_TRUE(QFile::remove(program));
        ASSERT_TRUE(QFile::copy(QStringLiteral(CORVANE_BINARY_DIR "/tests/CorvaneIE_heldwindow"), program));
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        setBrowserEnvironment(env, QDir(folder.path()));
        env.set("CORVANE_TEST_HOLD_WINDOW", QFile::encodeName(releaseFile()));
        ASSERT_TRUE(server.start());
        // No default-browser question, no desktop shortcut.
        const QString ini = folder.filePath(QStringLiteral("tarnwick.ini"));
        ASSERT_TRUE(QFile::copy(folder.filePath(QStringLiteral("def_tarnwick.ini")), ini));
        cINIFile f;
        f.IniFile = ini;
        f.WriteKey(QStringLiteral("Load"), QStringLiteral("AutoDefault"), QStringLiteral("0"));
        f.WriteKey(QStringLiteral("General"), QStringLiteral("IsShortcut"), QStringLiteral("0"));
        // Each page names its query in its title: P0, P1 ...
        server.setHandler("/p.html", [](const HttpTestServer::Request& r) {
            HttpTestServer::Response resp;
            const QByteArray n = r.path.mid(r.path.indexOf("n=") + 2);
            resp.body = "<html><head><title>P" + n + "</title></head><body>P</body></html>";
            return resp;
        });
    }
    void TearDown() override
    {
        QFile release(releaseFile());
        release.open(QIODevice::WriteOnly);
        for (QProcess& p : processes)
            if (p.state() != QProcess::NotRunning) {
                p.kill();
                p.waitForFinished(10000);
            }
    }
    QString releaseFile() const { return folder.filePath(QStringLiteral("release")); }
    QString page(const QString& n) const { return server.url(QStringLiteral("/p.html?n=") + n).toString(); }
    QProcess& launch(const QStringList& args)
    {
        QProcess& p = processes.emplace_back();
        p.setProgram(folder.filePath(QStringLiteral("CorvaneIE")));
        p.setArguments(args);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start();
        EXPECT_TRUE(p.waitForStarted(10000));
        return p;
    }
    QProcess& startBrowser(const QStringList& args)
    {
        QProcess& p = launch(args);
        EXPECT_TRUE(WaitFor([] { return instance::client::IsRunning(200); }, 30000));
        return p;
    }
    bool windowShows(const QString& caption)
    {
        return WaitFor(
            [&] {
                return !runXdotool({QStringLiteral("search"), QStringLiteral("--name"),
                                    QLatin1Char('^') + QRegularExpression::escape(caption) + QLatin1Char('$')})
                            .isEmpty();
            },
            30000);
    }
    int requestCount(const QString& address)
    {
        const QByteArray path = QUrl(address).toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).toLatin1();
        int n = 0;
        for (const auto& r : server.requests())
            n += r.path == path ? 1 : 0;
        return n;
    }
    QString ini(const QString& section, const QString& key)
    {
        cINIFile f;
        f.IniFile = folder.filePath(QStringLiteral("tarnwick.ini"));
        return f.ReadKey(section, key, QStringLiteral("<none>"));
    }
    // No browser runs beside the first: its endpoint alone, and nothing in
    // the log of a start that did not get its answer.
    void expectOneBrowser()
    {
        const QStringList endpoints = QDir(folder.path()).entryList({QStringLiteral("endpoint*")}, QDir::System | QDir::Files);
        EXPECT_EQ(endpoints.filter(QRegularExpression(QStringLiteral("^endpoint\\.[0-9]+$"))), QStringList());
        EXPECT_FALSE(readFile(folder.filePath(QStringLiteral("Error.Log"))).contains("did not answer"));
    }
    void closeBrowser(QProcess& browser)
    {
        ASSERT_TRUE(instance::client::RequestClose());
        ASSERT_TRUE(browser.waitForFinished(60000));
        EXPECT_EQ(browser.exitStatus(), QProcess::NormalExit);
    }

    QTemporaryDir folder;
    ScopedEnv env;
    HttpTestServer server;
    std::list<QProcess> processes;
};

// The window's thread is held longer than a start waits for its answer,
// while starts keep coming: each is taken at once and ends, and once the
// window is free it opens every address, each once; no start became a
// browser of its own.
TEST_F(HandoverE2E, StartsWhileTheWindowIsBusyAreTakenAndOpenOnce)
{
    QProcess& browser = startBrowser({page(QStringLiteral("first"))});
    ASSERT_TRUE(windowShows(QStringLiteral("Pfirst - 澜钧浏览器")));
    ASSERT_TRUE(instance::client::Execute(QStringLiteral("about:blank#hold")));
    QElapsedTimer held;
    held.start();
    QStringList handed;
    // Rounds of three starts at once, each round once the one before has
    // ended, until the window has been held longer than the bound.
    for (int round = 0; round < 20 && (round < 2 || held.elapsed() <= lockwait::BoundMs() + 1000); ++round) {
        QList<QProcess*> starts;
        for (int i = 0; i < 3; ++i) {
            handed.append(page(QStringLiteral("%1-%2").arg(round).arg(i)));
            starts.append(&launch({handed.last()}));
        }
        const bool ended = WaitFor(
            [&] { return std::all_of(starts.begin(), starts.end(), [](QProcess* p) { return p->state() == QProcess::NotRunning; }); },
            60000);
        ASSERT_TRUE(ended) << "a start did not end while the window was busy (round " << round << ")";
        for (QProcess* p : starts)
            EXPECT_EQ(p->exitCode(), 0);
    }
    EXPECT_EQ(browser.state(), QProcess::Running);
    QFile release(releaseFile());
    ASSERT_TRUE(release.open(QIODevice::WriteOnly));
    release.close();
    for (const QString& address : handed)
        EXPECT_TRUE(WaitFor([&] { return requestCount(address) >= 1; }, 60000)) << address.toStdString();
    expectOneBrowser();
    closeBrowser(browser);
    for (const QString& address : handed)
        EXPECT_EQ(requestCount(address), 1) << address.toStdString();
}

// After a crash the page manager is the only window. What starts hand over
// meanwhile (through the endpoint, and a start of the program) is taken and
// kept; when the user chooses, the main window opens it with the chosen
// pages, each once.
TEST_F(HandoverE2E, AnAddressHandedOverWhileThePageManagerIsUpOpensWithTheMainWindow)
{
    QProcess& crashed = startBrowser({page(QStringLiteral("last"))});
    ASSERT_TRUE(windowShows(QStringLiteral("Plast - 澜钧浏览器")));
    ASSERT_TRUE(WaitFor([&] { return ini(QStringLiteral("General"), QStringLiteral("IsNormal")) == QStringLiteral("1"); }, 30000));
    crashed.kill();
    ASSERT_TRUE(crashed.waitForFinished(10000));

    QProcess& browser = startBrowser({});
    ASSERT_TRUE(windowShows(QStringLiteral("页面管理")));
    const QString throughEndpoint = page(QStringLiteral("endpoint"));
    const QString byStart = page(QStringLiteral("start"));
    ASSERT_TRUE(instance::client::Execute(throughEndpoint));
    QProcess& start = launch({byStart});
    ASSERT_TRUE(start.waitForFinished(60000));
    EXPECT_EQ(start.exitCode(), 0);

    // 打开, with the page manager in front.
    const QString manager = runXdotool({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^页面管理$")})
                                .section(QLatin1Char('\n'), 0, 0);
    runXdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), manager});
    runXdotool({QStringLiteral("key"), QStringLiteral("alt+o")});
    for (const QString& address : {throughEndpoint, byStart})
        EXPECT_TRUE(WaitFor([&] { return requestCount(address) >= 1; }, 60000)) << address.toStdString();
    EXPECT_TRUE(windowShows(QStringLiteral("Pstart - 澜钧浏览器")) || windowShows(QStringLiteral("Pendpoint - 澜钧浏览器")));
    expectOneBrowser();
    closeBrowser(browser);
    for (const QString& address : {throughEndpoint, byStart})
        EXPECT_EQ(requestCount(address), 1) << address.toStdString();
}

} // namespace
