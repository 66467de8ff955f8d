// The real browser started while another program holds its record store:
// the lists it could not read at the start are left as they were saved,
// through the rest of the run and its close, and the next start offers them.
#include "app/cINIFile.h"
#include "favorites/mPageLists.h"
#include "platform/instance.h"
#include "platform/lockwait.h"
#include "support/HttpTestServer.h"
#include "support/ProgramFolder.h"
#include "support/ScopedEnv.h"
#include "support/Wait.h"
#include "support/WriteFailures.h"

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <optional>
#include <gtest/gtest.h>

namespace {

class UnreadLists : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(copyProgramFolder(folder.path(), true));
        setBrowserEnvironment(env, QDir(folder.path()));
        ASSERT_TRUE(server.start());
        for (const char* page : {"a", "b", "c", "home"})
            server.setPage(QByteArray("/") + page + ".html",
                           QByteArray("<html><head><title>") + page + "</title></head><body>" + page + "</body></html>");
        // The last session's pages come back at the start; the home page is
        // the local server's; no question, no desktop shortcut.
        const QString ini = folder.filePath(QStringLiteral("tarnwick.ini"));
        ASSERT_TRUE(QFile::copy(folder.filePath(QStringLiteral("def_tarnwick.ini")), ini));
        cINIFile f;
        f.IniFile = ini;
        f.WriteKey(QStringLiteral("Unload"), QStringLiteral("IsLoadLastPage"), QStringLiteral("1"));
        f.WriteKey(QStringLiteral("General"), QStringLiteral("IndexPage"), server.url(QStringLiteral("/home.html")).toString());
        f.WriteKey(QStringLiteral("Load"), QStringLiteral("AutoDefault"), QStringLiteral("0"));
        f.WriteKey(QStringLiteral("General"), QStringLiteral("IsShortcut"), QStringLiteral("0"));
    }
    void TearDown() override
    {
        if (browser.state() != QProcess::NotRunning) {
            browser.kill();
            browser.waitForFinished(10000);
        }
    }
    void start(const QStringList& args)
    {
        browser.setProgram(folder.filePath(QStringLiteral("CorvaneIE")));
        browser.setArguments(args);
        browser.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        browser.start();
        ASSERT_TRUE(browser.waitForStarted(10000));
        ASSERT_TRUE(WaitFor([] { return instance::client::IsRunning(200); }, 60000));
    }
    void open(const QString& page)
    {
        ASSERT_TRUE(instance::client::Execute(url(page)));
        ASSERT_TRUE(WaitFor([&] { return server.wasRequested("/" + page.toLatin1() + ".html"); }, 60000)) << page.toStdString();
    }
    void closeAndWait()
    {
        ASSERT_TRUE(instance::client::RequestClose());
        ASSERT_TRUE(browser.waitForFinished(60000));
        EXPECT_EQ(browser.exitStatus(), QProcess::NormalExit);
    }
    QString url(const QString& page) const { return server.url(QLatin1Char('/') + page + QStringLiteral(".html")).toString(); }
    // The addresses of a saved page list of Config.dat (the browser is not
    // running).
    QStringList stored(const char* stream) const
    {
        QStringList out;
        for (const SavedPage& p : ReadPageList(folder.filePath(QStringLiteral("Config.dat")), QString::fromLatin1(stream))
                                      .value_or(QList<SavedPage>{}))
            out.append(p.Url);
        return out;
    }
    // What the last close kept for the next start to tell, as the run
    // folder holds it.
    QByteArray exitNotes() const
    {
        QDirIterator it(folder.filePath(QStringLiteral("state")), {QStringLiteral("run.ini")}, QDir::Files,
                        QDirIterator::Subdirectories);
        QFile f(it.hasNext() ? it.next() : QString());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir folder;
    ScopedEnv env;
    HttpTestServer server;
    QProcess browser;
};

TEST_F(UnreadLists, APageListTheStartCouldNotReadIsKeptAndOfferedAtTheNextStart)
{
    // The first session: two pages.
    start({url(QStringLiteral("a"))});
    ASSERT_TRUE(WaitFor([&] { return server.wasRequested("/a.html"); }, 60000));
    open(QStringLiteral("b"));
    closeAndWait();
    const QStringList session{url(QStringLiteral("a")), url(QStringLiteral("b"))};
    ASSERT_EQ(stored(kOpenedPagesStream), session);

    // Another program holds Config.dat through the next start, which then
    // opens the home page alone; the hold ends, the user opens a page and
    // closes the browser.
    {
        const HeldByAnotherProcess held(lockwait::LockFileName(folder.filePath(QStringLiteral("Config.dat"))));
        ASSERT_TRUE(held.ok());
        server.clearRequests();
        start({});
        ASSERT_TRUE(WaitFor([&] { return server.wasRequested("/home.html"); }, 90000));
        EXPECT_FALSE(server.wasRequested("/a.html"));
    }
    open(QStringLiteral("c"));
    closeAndWait();
    EXPECT_EQ(stored(kOpenedPagesStream), session);
    // The close kept for the next start that the page list was not saved
    // because the start had not read it.
    const QByteArray notes = exitNotes();
    EXPECT_TRUE(notes.contains("SaveOpenedPages")) << notes.toStdString();
    EXPECT_TRUE(notes.contains("not-read")) << notes.toStdString();

    // The next start opens the first session's pages.
    server.clearRequests();
    start({});
    EXPECT_TRUE(WaitFor([&] { return server.wasRequested("/a.html") && server.wasRequested("/b.html"); }, 60000));
    EXPECT_FALSE(server.wasRequested("/c.html"));
    closeAndWait();
    EXPECT_EQ(stored(kOpenedPagesStream), session);
}

} // namespace
