// The update program against a local update server: the start, the prompt,
// the download window with its staging folder, the download control and the
// close request to a running browser.
#include "updater/Frm_update.h"
#include "updater/bkDLControl.h"
#include "updater/cINIFile.h"
#include "updater/cUpdaterStart.h"
#include "updater/frmUpdate.h"
#include "updater/mUpdate.h"

#include "platform/instance.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/Wait.h"

#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace updater;

namespace {

class UpdaterFlow : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString app;
    HttpTestServer server;
    Hooks saved;
    QStringList asked, informed, started;
    bool answer = true;
    int closeRequests = 0;
    bool browserRunning = false;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(server.start());
        app = dir.path() + u'/';
        const QByteArray base = server.url(QStringLiteral("/")).toString().toUtf8();
        qputenv("CORVANE_UPDATE_SERVER", base);
        qputenv("CORVANE_PRODUCT_SITE", base);
        qputenv("CORVANE_INSTANCE_ENDPOINT", dir.filePath(QStringLiteral("endpoint")).toUtf8());
        saved = hooks();
        hooks().Ask = [this](QWidget*, const QString& title, const QString& text) {
            asked << title + u'|' + text;
            return answer;
        };
        hooks().Inform = [this](QWidget*, const QString& title, const QString& text) {
            informed << title + u'|' + text;
        };
        hooks().StartProgram = [this](const QString& program) {
            started << program;
            return true;
        };
        hooks().CloseRunningBrowser = [this] { ++closeRequests; };
        hooks().BrowserRunning = [this] { return browserRunning; };
    }
    void TearDown() override
    {
        hooks() = saved;
        qunsetenv("CORVANE_UPDATE_SERVER");
        qunsetenv("CORVANE_PRODUCT_SITE");
        qunsetenv("CORVANE_INSTANCE_ENDPOINT");
    }

    void serve(const QByteArray& path, const QByteArray& body, int status = 200)
    {
        HttpTestServer::Response r;
        r.status = status;
        r.contentType = "application/octet-stream";
        r.body = body;
        server.setResponse(path, r);
    }
    void write(const QString& name, const QByteArray& data)
    {
        QDir().mkpath(QFileInfo(app + name).absolutePath());
        QFile f(app + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
    }
    QByteArray read(const QString& name)
    {
        QFile f(app + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QString ini(const char* section, const char* key)
    {
        cINIFile file;
        file.IniFile = app + QStringLiteral("tarnwick.ini");
        return file.ReadKey(QString::fromLatin1(section), QString::fromLatin1(key), QStringLiteral("<none>"));
    }
    void setIni(const char* section, const char* key, const QString& value)
    {
        cINIFile file;
        file.IniFile = app + QStringLiteral("tarnwick.ini");
        file.WriteKey(QString::fromLatin1(section), QString::fromLatin1(key), value);
    }
    // Runs the start procedure; returns the window it left open (or null).
    QWidget* runStart(const QString& commandLine)
    {
        cUpdaterStart start(app, commandLine);
        QSignalSpy done(&start, &cUpdaterStart::Done);
        start.Run();
        if (!done.wait(10000)) {
            ADD_FAILURE() << "the start did not finish";
            return nullptr;
        }
        return done.at(0).at(0).value<QWidget*>();
    }
    // A release of two files, one of them in a folder.
    void serveRelease(const QByteArray& version = "1.1")
    {
        serve("/ver.txt", version);
        const QByteArray base = server.url(QStringLiteral("/")).toString().toUtf8();
        serve("/FileList.txt", base + "files/x.exe#/x.exe#" + base + "files/y.png#/theme/y.png#");
        serve("/files/x.exe", "new program");
        serve("/files/y.png", "new picture");
    }
};

TEST_F(UpdaterFlow, MenuStartRecordsTheCheckAndSaysWhenNothingIsNew)
{
    serve("/ver.txt", " 1.2.3 ");
    serve("/tn.txt", "tag-from-site");
    setIni("General", "ver", QStringLiteral("1.2.3"));
    EXPECT_EQ(runStart(QStringLiteral(" menu ")), nullptr);
    EXPECT_EQ(informed, QStringList{QStringLiteral("澜钧浏览器升级程序|您当前已经是最新版本")});
    EXPECT_EQ(ini("Load", "Tn"), QStringLiteral("tag-from-site"));
    EXPECT_EQ(ini("Update", "LastUpTime"), QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
    EXPECT_EQ(closeRequests, 0);
}

TEST_F(UpdaterFlow, ErrorAnswersAreNotVersionTexts)
{
    // A 404 page that happens to be short must not pass for a version.
    serve("/ver.txt", "1.9", 404);
    serve("/tn.txt", QByteArray(30, 'x'));
    setIni("General", "ver", QStringLiteral("1.2.3"));
    EXPECT_EQ(runStart(QStringLiteral("menu")), nullptr);
    EXPECT_EQ(informed, QStringList{QStringLiteral("澜钧浏览器升级程序|无法连接服务器")});
    EXPECT_EQ(ini("Load", "Tn"), QStringLiteral("tzijkf5_os"));
    EXPECT_NE(ini("Update", "LastUpTime"), QStringLiteral("<none>"));

    // The automatic start ends silently on the same answer.
    informed.clear();
    write(QStringLiteral("update"), "x");
    EXPECT_EQ(runStart(QString()), nullptr);
    EXPECT_TRUE(informed.isEmpty());
}

TEST_F(UpdaterFlow, AutomaticStartOffersThePromptAndItsBoxSwitchesTheOffer)
{
    serve("/ver.txt", "2.0");
    write(QStringLiteral("update"), "x");
    setIni("General", "ver", QStringLiteral("1.0"));

    setIni("General", "gUpdate", QStringLiteral(" 0"));
    EXPECT_EQ(runStart(QStringLiteral("MENU")), nullptr); // not the menu start
    EXPECT_TRUE(asked.isEmpty());

    setIni("General", "gUpdate", QStringLiteral(" 1"));
    QPointer<frmUpdate> prompt = qobject_cast<frmUpdate*>(runStart(QString()));
    ASSERT_TRUE(prompt);
    EXPECT_TRUE(prompt->isVisible());
    EXPECT_EQ(prompt->Label1->text(), QStringLiteral("澜钧浏览器发现新版本"));
    ASSERT_TRUE(WaitFor([&] { return prompt->Label1->text() == QStringLiteral("澜钧浏览器发现新版本 2.0"); }));

    // Written with its leading blank, as the browser's options page writes it.
    prompt->Check1->click();
    EXPECT_TRUE(read(QStringLiteral("tarnwick.ini")).contains("gUpdate= 0")) << read(QStringLiteral("tarnwick.ini")).toStdString();
    EXPECT_EQ(ini("General", "gUpdate"), QStringLiteral("0"));
    prompt->Check1->click();
    EXPECT_TRUE(read(QStringLiteral("tarnwick.ini")).contains("gUpdate= 1"));
    prompt->Command2->click();
    ASSERT_TRUE(WaitFor([&] { return prompt.isNull(); }));
    EXPECT_EQ(closeRequests, 0);
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(UpdaterFlow, AcceptedUpdateInstallsEveryFileThenRestartsTheBrowser)
{
    serveRelease();
    write(QStringLiteral("x.exe"), "old program, longer than the new one");
    write(QStringLiteral("CorvaneIE"), "browser");
    setIni("General", "ver", QStringLiteral("1.0"));

    QPointer<QWidget> window = runStart(QStringLiteral("menu"));
    EXPECT_EQ(asked, QStringList{QStringLiteral("澜钧浏览器升级程序|发现新版本 1.1,您是否现在升级 ?")});
    EXPECT_EQ(closeRequests, 1);
    ASSERT_TRUE(window);
    ASSERT_TRUE(WaitFor([&] { return window.isNull(); }));

    EXPECT_EQ(read(QStringLiteral("x.exe")), QByteArray("new program"));
    EXPECT_EQ(read(QStringLiteral("theme/y.png")), QByteArray("new picture"));
    EXPECT_EQ(ini("General", "ver"), QStringLiteral("1.1"));
    EXPECT_EQ(started, QStringList{app + QStringLiteral("CorvaneIE")});
    EXPECT_FALSE(QFileInfo::exists(app + kStagingFolder));
}

TEST_F(UpdaterFlow, FailedDownloadLeavesTheProgramFolderUntouched)
{
    serveRelease();
    serve("/files/y.png", "not found", 404);
    write(QStringLiteral("x.exe"), "old program");
    write(QStringLiteral("CorvaneIE"), "browser");
    setIni("General", "ver", QStringLiteral("1.0"));

    auto* window = new Frm_update(app);
    QPointer<Frm_update> guard(window);
    QSignalSpy finished(window, &Frm_update::Finished);
    window->show();
    window->Form_Load();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    EXPECT_EQ(window->Label1->text(), QStringLiteral("升级失败"));
    EXPECT_TRUE(server.wasRequested("/files/x.exe"));

    EXPECT_EQ(read(QStringLiteral("x.exe")), QByteArray("old program"));
    EXPECT_FALSE(QFileInfo::exists(app + QStringLiteral("theme")));
    EXPECT_FALSE(QFileInfo::exists(app + kStagingFolder));
    EXPECT_EQ(ini("General", "ver"), QStringLiteral("1.0"));
    EXPECT_TRUE(started.isEmpty());

    // Closing asks; No keeps the window, Yes closes it and starts the browser.
    answer = false;
    window->close();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(asked, QStringList{QStringLiteral("澜钧浏览器|是否取消本次升级?")});
    answer = true;
    window->close();
    ASSERT_TRUE(WaitFor([&] { return guard.isNull(); }));
    EXPECT_EQ(started, QStringList{app + QStringLiteral("CorvaneIE")});
}

TEST_F(UpdaterFlow, UnusableListsAndVersionsInstallNothing)
{
    const QByteArray base = server.url(QStringLiteral("/")).toString().toUtf8();
    struct Case {
        QByteArray version;
        QByteArray list;
        int listStatus;
    };
    const Case cases[] = {
        {"1.0", base + "files/x.exe#/x.exe#", 200},                  // same version
        {"1234567", base + "files/x.exe#/x.exe#", 200},              // too long
        {"1.1", base + "files/x.exe#/x.exe#", 404},                  // list not served
        {"1.1", base + "files/x.exe#/../x.exe#", 200},               // outside the folder
        {"1.1", base + "files/x.exe#/x.exe#" + base + "files/y", 200}, // half a pair
        {"1.1", base + "files/x.exe#/x.exe#" + QByteArray(1000, 'a'), 200}, // over the limit
    };
    write(QStringLiteral("x.exe"), "old program");
    setIni("General", "ver", QStringLiteral("1.0"));
    serve("/files/x.exe", "new program");
    for (const Case& c : cases) {
        serve("/ver.txt", c.version);
        serve("/FileList.txt", c.list, c.listStatus);
        server.clearRequests();
        started.clear();
        QPointer<Frm_update> window = new Frm_update(app);
        window->show();
        window->Form_Load();
        ASSERT_TRUE(WaitFor([&] { return window.isNull(); })) << c.list.toStdString();
        EXPECT_FALSE(server.wasRequested("/files/x.exe")) << c.list.toStdString();
        EXPECT_EQ(read(QStringLiteral("x.exe")), QByteArray("old program"));
        // The window closes itself and restarts the browser (missing here).
        EXPECT_TRUE(started.isEmpty());
        EXPECT_EQ(informed.takeLast(), QStringLiteral("澜钧浏览器升级程序|找不到文件 CorvaneIE"));
    }
}

TEST_F(UpdaterFlow, FilesAreReplacedOnlyAfterTheBrowserEnded)
{
    serveRelease();
    write(QStringLiteral("x.exe"), "old program");
    write(QStringLiteral("CorvaneIE"), "browser");
    setIni("General", "ver", QStringLiteral("1.0"));
    browserRunning = true;

    QPointer<Frm_update> window = new Frm_update(app);
    window->BrowserPollMs = 10;
    window->show();
    window->Form_Load();
    ASSERT_TRUE(WaitFor([&] { return window->Label1->text() == QStringLiteral("正在等待浏览器关闭..."); }));
    EXPECT_EQ(read(QStringLiteral("x.exe")), QByteArray("old program"));
    EXPECT_EQ(read(kStagingFolder + QStringLiteral("/x.exe")), QByteArray("new program"));
    browserRunning = false;
    ASSERT_TRUE(WaitFor([&] { return window.isNull(); }));
    EXPECT_EQ(read(QStringLiteral("x.exe")), QByteArray("new program"));
    EXPECT_EQ(ini("General", "ver"), QStringLiteral("1.1"));

    // A browser that never ends: the update stops with a message, nothing replaced.
    write(QStringLiteral("x.exe"), "old program");
    setIni("General", "ver", QStringLiteral("1.0"));
    browserRunning = true;
    window = new Frm_update(app);
    window->BrowserPollMs = 10;
    window->BrowserWaitMs = 100;
    QSignalSpy finished(window.data(), &Frm_update::Finished);
    window->show();
    window->Form_Load();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    EXPECT_EQ(window->Label1->text(), QStringLiteral("升级失败"));
    EXPECT_EQ(informed.size(), 1);
    EXPECT_EQ(read(QStringLiteral("x.exe")), QByteArray("old program"));
    EXPECT_EQ(ini("General", "ver"), QStringLiteral("1.0"));
    delete window.data();
}

TEST_F(UpdaterFlow, DownloadButtonAsksTheRunningBrowserToCloseThroughItsEndpoint)
{
    hooks().CloseRunningBrowser = saved.CloseRunningBrowser;
    hooks().BrowserRunning = saved.BrowserRunning;
    serveRelease();
    write(QStringLiteral("x.exe"), "old program");
    write(QStringLiteral("CorvaneIE"), "browser");
    setIni("General", "ver", QStringLiteral("1.0"));

    // The browser serves its endpoint from its own thread, as another process
    // would, and ends when asked to close.
    QThread thread;
    thread.start();
    auto* browser = new instance::InstanceServer;
    browser->moveToThread(&thread);
    bool listening = false;
    QMetaObject::invokeMethod(browser, [&] { listening = browser->Listen(); }, Qt::BlockingQueuedConnection);
    ASSERT_TRUE(listening);
    std::atomic<int> closeRequested = 0;
    QObject::connect(browser, &instance::InstanceServer::CloseRequested, browser, [&, browser] {
        ++closeRequested;
        browser->Close();
    });

    frmUpdate prompt(app);
    prompt.setAttribute(Qt::WA_DeleteOnClose, false);
    QSignalSpy opened(&prompt, &frmUpdate::DownloadWindowOpened);
    prompt.show();
    prompt.Command1->click();
    // The endpoint answers before its thread has handled the request.
    ASSERT_TRUE(WaitFor([&] { return closeRequested == 1; }));
    ASSERT_EQ(opened.size(), 1);
    QPointer<QWidget> window = opened.at(0).at(0).value<QWidget*>();
    EXPECT_FALSE(prompt.isVisible());
    ASSERT_TRUE(WaitFor([&] { return window.isNull(); }));
    EXPECT_EQ(read(QStringLiteral("x.exe")), QByteArray("new program"));

    QMetaObject::invokeMethod(browser, [browser] { delete browser; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}

// The download control on its own.
class DownloadControl : public UpdaterFlow {
protected:
    bkDLControl dl;
    QString folder() { return app + QStringLiteral("dl"); }
    void SetUp() override
    {
        UpdaterFlow::SetUp();
        QDir().mkpath(folder());
    }
    QUrl at(const char* path) { return server.url(QString::fromLatin1(path)); }
};

TEST_F(DownloadControl, FailuresAreReportedThenCompleteWithZero)
{
    serve("/empty", "");
    serve("/missing", "gone", 404);
    HttpTestServer::Response moved;
    moved.status = 302;
    moved.headers = {{"Location", at("/target.bin").toString().toUtf8()}};
    server.setResponse("/moved.bin", moved);
    serve("/target.bin", "payload");

    struct Case {
        const char* path;
        int code;
        const char* textStart;
    };
    const Case cases[] = {
        {"/empty", 3, "Zero bytes retrieved"},
        {"/missing", 99, "HTTP 404"},
        {"/moved.bin", 2, "Redirected to http://"},
        {"/dir/", 4, ""},           // no file name: saving fails
    };
    serve("/dir/", "listing");
    for (const Case& c : cases) {
        QSignalSpy errors(&dl, &bkDLControl::DLError);
        QSignalSpy complete(&dl, &bkDLControl::DLComplete);
        dl.setSaveFilePath(folder());
        dl.setFileURL(at(c.path).toString());
        EXPECT_FALSE(dl.BeginDownload(true)) << c.path;
        ASSERT_EQ(errors.size(), 1) << c.path;
        EXPECT_EQ(errors.at(0).at(0).toInt(), c.code) << c.path;
        EXPECT_TRUE(errors.at(0).at(1).toString().startsWith(QString::fromLatin1(c.textStart)))
            << errors.at(0).at(1).toString().toStdString();
        ASSERT_EQ(complete.size(), 1);
        EXPECT_EQ(complete.at(0).at(0).toLongLong(), 0);
        EXPECT_FALSE(dl.IsBusy());
    }
    EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/moved.bin")));
    EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/empty")));
    EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/missing")));
}

TEST_F(DownloadControl, SavesWholeFollowsRedirectsWhenAllowedAndRefusesWhileBusy)
{
    HttpTestServer::Response moved;
    moved.status = 302;
    moved.headers = {{"Location", at("/target.bin").toString().toUtf8()}};
    server.setResponse("/moved.bin", moved);
    serve("/target.bin", "payload");
    serve("/file.txt", "short");
    write(QStringLiteral("dl/file.txt"), "a much longer earlier content");

    EXPECT_FALSE(dl.RenameOnRedirect()); // stored on, but FailOnRedirect wins
    dl.setFailOnRedirect(false);
    EXPECT_TRUE(dl.RenameOnRedirect());

    dl.setSaveFilePath(folder());
    dl.setFileURL(at("/file.txt").toString());
    EXPECT_EQ(dl.SaveFileName(), folder() + QStringLiteral("/file.txt"));
    QSignalSpy complete(&dl, &bkDLControl::DLComplete);
    QSignalSpy progress(&dl, &bkDLControl::DLProgress);
    ASSERT_TRUE(dl.BeginDownload());
    EXPECT_FALSE(dl.BeginDownload()); // busy: refused, the read goes on
    ASSERT_TRUE(complete.wait(10000));
    ASSERT_EQ(complete.size(), 1);
    EXPECT_EQ(complete.at(0).at(0).toLongLong(), 5);
    EXPECT_EQ(read(QStringLiteral("dl/file.txt")), QByteArray("short"));
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_FLOAT_EQ(progress.last().at(0).toFloat(), 1.0f);
    EXPECT_EQ(dl.FileSize(), 5);

    QSignalSpy redirect(&dl, &bkDLControl::DLRedirect);
    dl.setFileURL(at("/moved.bin").toString());
    EXPECT_TRUE(dl.BeginDownload(true));
    ASSERT_EQ(redirect.size(), 1);
    EXPECT_EQ(dl.RedirectFile(), at("/target.bin").toString());
    EXPECT_EQ(read(QStringLiteral("dl/target.bin")), QByteArray("payload"));
    EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/moved.bin")));

    // Nothing to do without an address or folder: false and no signal.
    dl.setFileURL(QString());
    QSignalSpy anyComplete(&dl, &bkDLControl::DLComplete);
    EXPECT_FALSE(dl.BeginDownload());
    EXPECT_TRUE(anyComplete.isEmpty());
}

} // namespace
