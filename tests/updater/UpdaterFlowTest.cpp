// The update program against a local update server: the start, the prompt,
// the download window with its staging folder, the download control and the
// close request to a running browser.
#include "updater/Frm_update.h"
#include "updater/PropertyBag.h"
#include "updater/bkDLControl.h"
#include "app/cINIFile.h"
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
#include <QProcess>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <sys/stat.h>

using namespace updater;

namespace {

// Each test gets a program folder of its own, a local HTTP server and replaced hooks, so the
// updater's questions, messages and program starts are recorded instead of shown or done. A test
// first sets the server's answers and fills the folder. It then runs either the start procedure or
// the download window and reads the folder, the ini file and the recorded lists. The windows work
// through the event loop, so results are waited for and not read straight after the call. State is
// shared by the steps within one test, so a test with several cases resets what it compares.
class UpdaterFlow : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString app;
    HttpTestServer server;
    Hooks saved;
    // Questions and messages are kept as "title|text", started programs as full paths. The hooks
    // only append, so a test that runs several cases clears a list before it expects exact
    // contents again.
    QStringList asked, informed, started;
    // Read when the question is asked, not when the hook is set, so a test can refuse one closing
    // of a window and accept the next by changing it in between.
    bool answer = true;
    int closeRequests = 0;
    // Asked on the download window's own thread.
    std::atomic<bool> browserRunning = false;

    // Everything is set before a test creates an updater object: the server must be up before its
    // address can go into the environment, and the hooks are copied before they are replaced.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(server.start());
        // The trailing slash is relied on throughout, since files are named as app + "x.exe" with
        // nothing between them.
        app = dir.path() + u'/';
        // This ends in a slash too, so lists can append "files/x.exe" to it directly.
        const QByteArray base = server.url(QStringLiteral("/")).toString().toUtf8();
        qputenv("CORVANE_UPDATE_SERVER", base);
        qputenv("CORVANE_PRODUCT_SITE", base);
        // The endpoint lies in the temporary folder, so a test that puts the real browser hooks
        // back talks to the endpoint it opened itself and not to that of a browser on the machine.
        qputenv("CORVANE_INSTANCE_ENDPOINT", dir.filePath(QStringLiteral("endpoint")).toUtf8());
        // The copy serves two ends: TearDown puts it back, and the endpoint test takes the real
        // CloseRunningBrowser and BrowserRunning from it.
        saved = hooks();
        hooks().Ask = [this](QWidget*, const QString& title, const QString& text) {
            asked << title + u'|' + text;
            return answer;
        };
        hooks().Inform = [this](QWidget*, const QString& title, const QString& text) {
            informed << title + u'|' + text;
        };
        // Returning true reports a successful start without running anything; the path is all the
        // tests compare.
        hooks().StartProgram = [this](const QString& program) {
            started << program;
            return true;
        };
        hooks().CloseRunningBrowser = [this] { ++closeRequests; };
        hooks().BrowserRunning = [this] { return browserRunning.load(); };
    }
    void TearDown() override
    {
        // The hooks are shared by the whole process and the replacements capture this fixture, so
        // they must go before it is destroyed; a later call would otherwise use a dead object.
        hooks() = saved;
        qunsetenv("CORVANE_UPDATE_SERVER");
        qunsetenv("CORVANE_PRODUCT_SITE");
        qunsetenv("CORVANE_INSTANCE_ENDPOINT");
    }

    // An answer of the server, as it may misbehave.
    static HttpTestServer::Response reply(const QByteArray& type, const QByteArray& body,
                                           qint64 announced = -1, bool stall = false, qint64 stream = 0)
    {
        // The announced length is separate from the body, which lets an answer contradict itself:
        // a ten byte body announced as 100 is cut short, and the same body announced as 4 has a
        // surplus. The tests use -2 for answers that announce no length, and stall for ones that
        // never end.
        HttpTestServer::Response r;
        r.contentType = type;
        r.body = body;
        r.announcedLength = announced;
        r.neverFinish = stall;
        r.streamBytes = stream;
        return r;
    }
    // Sets the answer for one path. A later call for the same path replaces it, which is how a
    // test turns a good release into a broken one.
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
        // Missing folders are made first, so a name such as "theme/y.png" can be written into an
        // empty program folder.
        QDir().mkpath(QFileInfo(app + name).absolutePath());
        QFile f(app + name);
        // A failed assertion here leaves only this helper, not the calling test; the test is still
        // marked as failed.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
    }
    QByteArray read(const QString& name)
    {
        QFile f(app + name);
        // The marker keeps a file that is absent apart from one that is empty, and shows up
        // readably in a failed comparison.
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
        // The spy has to be connected before Run so that it misses no signal.
        QSignalSpy done(&start, &cUpdaterStart::Done);
        start.Run();
        // The wait counts only signals that arrive while it runs. The start therefore has to emit
        // Done from the event loop after Run has returned; a Done sent inside Run would let this
        // time out.
        if (!done.wait(10000)) {
            ADD_FAILURE() << "the start did not finish";
            return nullptr;
        }
        // The signal's single argument is the window left open. It is null when the start ended
        // without one, which the callers compare with nullptr.
        return done.at(0).at(0).value<QWidget*>();
    }
    // Version 1.0 installed with its x.exe, the release of 1.1 served, and
    // no Error.Log yet.
    void installOldServeNew()
    {
        // Serving the release again also undoes the broken answer of the case before. A test must
        // therefore set its own broken answer after this call, or it would be overwritten.
        serveRelease();
        write(QStringLiteral("x.exe"), "old program");
        setIni("General", "ver", QStringLiteral("1.0"));
        // Removed so that a text found in the log later belongs to this run and not to an earlier
        // case.
        QFile::remove(app + QStringLiteral("Error.Log"));
    }
    // Runs the download window until it fails and returns the line under
    // "升级失败"; checks that nothing of the update stayed.
    QString failedUpdateReason()
    {
        // Guarded because the window deletes itself when an update ends well; the delete further
        // down then acts on null and does nothing.
        QPointer<Frm_update> window = new Frm_update(app);
        // 300 ms keeps stalled transfers short and is where the "0.3 s" in the expected reasons
        // comes from.
        window->TransferTimeoutMs = 300;
        QSignalSpy finished(window.data(), &Frm_update::Finished);
        window->show();
        window->Form_Load();
        const bool ended = finished.wait(15000);
        EXPECT_TRUE(ended) << "the update did not end";
        QString reason;
        if (ended) {
            EXPECT_FALSE(finished.at(0).at(0).toBool());
            EXPECT_EQ(window->Label1->text(), QStringLiteral("升级失败"));
            reason = window->LabelReason->text();
        }
        delete window.data();
        // These checks presume the state installOldServeNew leaves: x.exe holding "old program"
        // and version 1.0. Called on another folder they would fail although the update behaved.
        EXPECT_EQ(read(QStringLiteral("x.exe")), QByteArray("old program"));
        EXPECT_FALSE(QFileInfo::exists(app + kStagingFolder));
        EXPECT_EQ(ini("General", "ver"), QStringLiteral("1.0"));
        // A failed update leaves its window open, and the browser is started only when that window
        // is closed by the user, so nothing may have been started by now.
        EXPECT_TRUE(started.isEmpty());
        return reason;
    }
    // A release of two files, one of them in a folder.
    void serveRelease(const QByteArray& version = "1.1")
    {
        // The version is a parameter so that the same two files can be served as another release;
        // the default 1.1 is newer than the 1.0 the tests install.
        serve("/ver.txt", version);
        const QByteArray base = server.url(QStringLiteral("/")).toString().toUtf8();
        // The list is a run of pairs, an address and a path below the program folder, with each
        // field ended by "#". Two files thus give four fields, and "/theme/y.png" needs a folder
        // that the installed program does not have yet.
        serve("/FileList.txt", base + "files/x.exe#/x.exe#" + base + "files/y.png#/theme/y.png#");
        serve("/files/x.exe", "new program");
        serve("/files/y.png", "new picture");
    }
};

// Both sides of the version comparison are "1.2.3", but the served text has blanks around it. The
// test passes only if they are trimmed before comparing; the same goes for the blanks around the
// word menu.
TEST_F(UpdaterFlow, MenuStartRecordsTheCheckAndSaysWhenNothingIsNew)
{
    serve("/ver.txt", " 1.2.3 ");
    serve("/tn.txt", "tag-from-site");
    setIni("General", "ver", QStringLiteral("1.2.3"));
    EXPECT_EQ(runStart(QStringLiteral(" menu ")), nullptr);
    EXPECT_EQ(informed, QStringList{QStringLiteral("澜钧浏览器升级程序|您当前已经是最新版本")});
    EXPECT_EQ(ini("Load", "Tn"), QStringLiteral("tag-from-site"));
    EXPECT_EQ(closeRequests, 0);

    // The date of the check is written in the one form the browser reads,
    // whatever the locale of the updater's process.
    const QLocale saved;
    // In a German locale a date written in the locale's form would have dots and the day first,
    // which the comparison below would catch. The default applies to the whole process, so it is
    // put back before the checks.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The day is taken before and after the run because midnight may fall between them; either day
    // is accepted.
    const QDate before = QDate::currentDate();
    informed.clear();
    EXPECT_EQ(runStart(QStringLiteral("menu")), nullptr);
    const QDate after = QDate::currentDate();
    QLocale::setDefault(saved);
    // Plain %1 markers ignore the locale and do not pad, so 7 March 2025 becomes 2025/3/7 and not
    // 2025/03/07.
    auto chinese = [](const QDate& d) {
        return QStringLiteral("%1/%2/%3").arg(d.year()).arg(d.month()).arg(d.day());
    };
    const QString written = ini("Update", "LastUpTime");
    EXPECT_TRUE(written == chinese(before) || written == chinese(after)) << written.toStdString();
}

TEST_F(UpdaterFlow, ErrorAnswersAreNotVersionTexts)
{
    // A 404 page that happens to be short must not pass for a version.
    serve("/ver.txt", "1.9", 404);
    // This answer has status 200, yet its thirty characters are not taken over: the ini file is
    // expected to hold the fixed text checked below instead.
    serve("/tn.txt", QByteArray(30, 'x'));
    setIni("General", "ver", QStringLiteral("1.2.3"));
    EXPECT_EQ(runStart(QStringLiteral("menu")), nullptr);
    EXPECT_EQ(informed, QStringList{QStringLiteral("澜钧浏览器升级程序|无法连接服务器")});
    EXPECT_EQ(ini("Load", "Tn"), QStringLiteral("tzijkf5_os"));
    // The check is recorded even though it gave no version.
    EXPECT_NE(ini("Update", "LastUpTime"), QStringLiteral("<none>"));

    // The automatic start ends silently on the same answer.
    informed.clear();
    write(QStringLiteral("update"), "x");
    EXPECT_EQ(runStart(QString()), nullptr);
    EXPECT_TRUE(informed.isEmpty());
}

// The prompt belongs to the automatic start, which an empty command line stands for. The ini key
// gUpdate decides whether it is offered, and the prompt's own box writes that key.
TEST_F(UpdaterFlow, AutomaticStartOffersThePromptAndItsBoxSwitchesTheOffer)
{
    serve("/ver.txt", "2.0");
    write(QStringLiteral("update"), "x");
    setIni("General", "ver", QStringLiteral("1.0"));

    setIni("General", "gUpdate", QStringLiteral(" 0"));
    // The word is compared with its case, so "MENU" runs as an automatic start, and with the offer
    // switched off that ends without window or question.
    EXPECT_EQ(runStart(QStringLiteral("MENU")), nullptr); // not the menu start
    EXPECT_TRUE(asked.isEmpty());

    setIni("General", "gUpdate", QStringLiteral(" 1"));
    // The cast gives null both for no window and for a window of another class, so the assertion
    // below covers the two.
    QPointer<frmUpdate> prompt = qobject_cast<frmUpdate*>(runStart(QString()));
    ASSERT_TRUE(prompt);
    EXPECT_TRUE(prompt->isVisible());
    EXPECT_EQ(prompt->Label1->text(), QStringLiteral("澜钧浏览器发现新版本"));
    // The prompt opens before the version is known and adds it once the server has answered, hence
    // the first text without a number and the wait for the second.
    ASSERT_TRUE(WaitFor([&] { return prompt->Label1->text() == QStringLiteral("澜钧浏览器发现新版本 2.0"); }));

    // Written with its leading blank, as the browser's options page writes it.
    prompt->Check1->click();
    EXPECT_TRUE(read(QStringLiteral("tarnwick.ini")).contains("gUpdate= 0")) << read(QStringLiteral("tarnwick.ini")).toStdString();
    // Reading through the ini class drops the leading blank. That is why the checks for the blank
    // look at the raw file.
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
    // The old content is longer on purpose: if the new file were written over it without cutting
    // it, the tail would remain and the comparison would fail.
    write(QStringLiteral("x.exe"), "old program, longer than the new one");
    // The browser's file has to exist, or the window would report it missing instead of starting
    // it.
    write(QStringLiteral("CorvaneIE"), "browser");
    setIni("General", "ver", QStringLiteral("1.0"));

    QPointer<QWidget> window = runStart(QStringLiteral("menu"));
    EXPECT_EQ(asked, QStringList{QStringLiteral("澜钧浏览器升级程序|发现新版本 1.1,您是否现在升级 ?")});
    // Accepting the question asks the browser to close exactly once, before any file is replaced.
    EXPECT_EQ(closeRequests, 1);
    ASSERT_TRUE(window);
    // The guard turns null when the window has closed and deleted itself, which it does after a
    // finished install. Only then are the folder and the started list final.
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
    // Only the second file fails. The first has already been downloaded by then, so the test shows
    // that a complete file in the staging folder is not installed by itself.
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
    // The folder is new in this release, so its absence shows that not even the preparations of an
    // install reached the program folder.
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
    // The deletion is left to the event loop after close, so it is waited for; the plain pointer
    // must not be used past this line.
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
    // In each case the list or the version alone rules the update out, so no file may be
    // requested. The version "1234567" has seven characters, and "/../x.exe" would resolve to a
    // file beside the program folder.
    const Case cases[] = {
        {"1.0", base + "files/x.exe#/x.exe#", 200},                  // same version
        {"1234567", base + "files/x.exe#/x.exe#", 200},              // too long
        {"1.1", base + "files/x.exe#/x.exe#", 404},                  // list not served
        {"1.1", base + "files/x.exe#/../x.exe#", 200},               // outside the folder
        {"1.1", base + "files/x.exe#/x.exe#" + base + "files/y", 200}, // half a pair
        {"1.1", base + "files/x.exe#/x.exe#" + QByteArray(1000, 'a'), 200}, // over the limit
        {"1.1", base + "files/x.exe#/x.exe#" + base + "files/x.exe#/x.exe#", 200}, // listed twice
    };
    write(QStringLiteral("x.exe"), "old program");
    setIni("General", "ver", QStringLiteral("1.0"));
    serve("/files/x.exe", "new program");
    for (const Case& c : cases) {
        serve("/ver.txt", c.version);
        serve("/FileList.txt", c.list, c.listStatus);
        // The server remembers requests over all cases; without this, one request for x.exe would
        // make every later case fail too.
        server.clearRequests();
        started.clear();
        QPointer<Frm_update> window = new Frm_update(app);
        window->show();
        window->Form_Load();
        // Unlike a failed transfer, which keeps its window and a reason line, these endings close
        // the window without a question.
        ASSERT_TRUE(WaitFor([&] { return window.isNull(); })) << c.list.toStdString();
        EXPECT_FALSE(server.wasRequested("/files/x.exe")) << c.list.toStdString();
        EXPECT_EQ(read(QStringLiteral("x.exe")), QByteArray("old program"));
        // The window closes itself and restarts the browser (missing here).
        EXPECT_TRUE(started.isEmpty());
        // The message is taken off the list, so the next case cannot pass on the one left by this
        // case.
        EXPECT_EQ(informed.takeLast(), QStringLiteral("澜钧浏览器升级程序|找不到文件 CorvaneIE"));
    }
}

TEST_F(UpdaterFlow, VersionsAndListsCutShortInstallNothing)
{
    using End = HttpTestServer::Response::End;
    const QByteArray base = server.url(QStringLiteral("/")).toString().toUtf8();
    // What the server sent of a two-file list before the cut: a whole list
    // of one file by itself.
    const QByteArray firstPair = base + "files/x.exe#/x.exe#";
    // Bundles how an answer is cut: a chunk size with length -2 gives a chunked answer, and the
    // ending says whether the server completes it, leaves it or resets the connection.
    auto cut = [](const QByteArray& body, qint64 announced, int chunkSize, End end, bool stall = false) {
        HttpTestServer::Response r = reply("text/plain", body, announced, stall);
        r.chunkSize = chunkSize;
        r.end = end;
        return r;
    };
    struct Case {
        const char* name;
        const char* path; // the text that is cut; the other one is whole
        HttpTestServer::Response answer;
        const char* reason;
    };
    // The announced 10 and 200 are more than the bodies hold, so those answers are recognisably
    // incomplete. The chunked ones have no total to compare with and only lack their last chunk.
    // Each cut text would be valid by itself: "1.1" is a newer version and the first pair a usable
    // list.
    const Case cases[] = {
        {"ver.txt without its last chunk", "/ver.txt", cut("1.1", -2, 2, End::BreakOff),
         "下载 ver.txt 失败：Connection closed before the last chunk"},
        {"ver.txt reset", "/ver.txt", cut("1.1", 10, 0, End::Reset), "下载 ver.txt 失败："},
        {"FileList.txt without its last chunk", "/FileList.txt", cut(firstPair, -2, 8, End::BreakOff),
         "下载 FileList.txt 失败：Connection closed before the last chunk"},
        {"FileList.txt reset mid-list", "/FileList.txt", cut(firstPair, 200, 0, End::Reset),
         "下载 FileList.txt 失败："},
        {"FileList.txt shorter than announced", "/FileList.txt", cut(firstPair, 200, 0, End::Complete),
         "下载 FileList.txt 失败：Connection closed after "},
        {"FileList.txt stalls mid-list", "/FileList.txt", cut(firstPair, 200, 0, End::Complete, true),
         "下载 FileList.txt 失败：No data for 0.3 s"},
    };
    // With the browser's file present, a wrong restart would be recorded in the started list,
    // which failedUpdateReason expects to be empty.
    write(QStringLiteral("CorvaneIE"), "browser");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        installOldServeNew();
        server.setResponse(c.path, c.answer);
        server.clearRequests();
        started.clear();
        const QString reason = failedUpdateReason();
        // Only the beginning is compared, because a reset may be reported in different words and
        // the byte counts depend on the length of the server's address.
        EXPECT_TRUE(reason.startsWith(QString::fromUtf8(c.reason))) << reason.toStdString();
        EXPECT_FALSE(server.wasRequested("/files/x.exe"));
        EXPECT_TRUE(read(QStringLiteral("Error.Log")).contains("cannot be read, nothing was downloaded"));
    }

    // The start's check reads a cut version as no version: nothing offered.
    installOldServeNew();
    // The first case's answer is "1.1" without its last chunk. Taken at face value it would be
    // newer than 1.0 and bring up the question, so an empty asked list shows it was dropped.
    server.setResponse("/ver.txt", cases[0].answer);
    informed.clear();
    EXPECT_EQ(runStart(QStringLiteral("menu")), nullptr);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(informed, QStringList{QStringLiteral("澜钧浏览器升级程序|无法连接服务器")});
    EXPECT_TRUE(read(QStringLiteral("Error.Log")).contains("ver.txt cannot be read"));
    EXPECT_EQ(ini("General", "ver"), QStringLiteral("1.0"));
}

TEST_F(UpdaterFlow, FilesAreReplacedOnlyAfterTheBrowserEnded)
{
    serveRelease();
    write(QStringLiteral("x.exe"), "old program");
    write(QStringLiteral("CorvaneIE"), "browser");
    setIni("General", "ver", QStringLiteral("1.0"));
    browserRunning = true;

    QPointer<Frm_update> window = new Frm_update(app);
    // A short poll keeps the test quick: the change of browserRunning below is noticed after about
    // 10 ms.
    window->BrowserPollMs = 10;
    window->show();
    window->Form_Load();
    ASSERT_TRUE(WaitFor([&] { return window->Label1->text() == QStringLiteral("正在等待浏览器关闭..."); }));
    EXPECT_EQ(read(QStringLiteral("x.exe")), QByteArray("old program"));
    // The download is complete while the old x.exe is still in use, so the wait sits between
    // staging and install.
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
    // The limit must outlast at least a few polls; 100 ms with a poll every 10 ms leaves room for
    // them.
    window->BrowserWaitMs = 100;
    QSignalSpy finished(window.data(), &Frm_update::Finished);
    window->show();
    window->Form_Load();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    EXPECT_EQ(window->Label1->text(), QStringLiteral("升级失败"));
    // The one message comes from this second run, so the size also shows that the successful run
    // before it gave none.
    EXPECT_EQ(informed.size(), 1);
    EXPECT_EQ(read(QStringLiteral("x.exe")), QByteArray("old program"));
    EXPECT_EQ(ini("General", "ver"), QStringLiteral("1.0"));
    // After a failure the window stays open and waits for the user, so the test has to delete it.
    delete window.data();
}

TEST_F(UpdaterFlow, WaitingForTheBrowserNeverHoldsTheWindowsThread)
{
    serveRelease();
    write(QStringLiteral("x.exe"), "old program");
    write(QStringLiteral("CorvaneIE"), "browser");
    setIni("General", "ver", QStringLiteral("1.0"));
    // A browser that takes its time to answer whether it still runs.
    QSemaphore answerNow;
    std::atomic<bool> asking = false;
    std::atomic<bool> answeredLate = false;
    std::atomic<QThread*> askedOn = nullptr;
    // Takes the place of the fixture's hook. It refers to locals of this test, so the test waits
    // at its end for the window to go and with it the questions.
    hooks().BrowserRunning = [&] {
        askedOn = QThread::currentThread();
        asking = true;
        // The limit keeps the test from hanging and gives a second proof: had the question been
        // asked on this thread, the release below could not run in time and answeredLate would
        // turn true.
        answeredLate = !answerNow.tryAcquire(1, 10000);
        return false;
    };

    QPointer<Frm_update> window = new Frm_update(app);
    window->show();
    window->Form_Load();
    ASSERT_TRUE(WaitFor([&] { return asking.load(); }));
    // While the question waits for its answer, the window's thread goes on.
    bool ticked = false;
    // A timer of zero length fires only if this thread's event loop turns, so ticked becomes true
    // just when nothing is blocking it.
    QTimer::singleShot(0, window.data(), [&] { ticked = true; });
    ASSERT_TRUE(WaitFor([&] { return ticked; }, 3000));
    EXPECT_EQ(window->Label1->text(), QStringLiteral("正在等待浏览器关闭..."));
    EXPECT_NE(askedOn.load(), QThread::currentThread());
    // One permit is enough, since the hook answers that no browser runs and the window then goes
    // on to install.
    answerNow.release();
    ASSERT_TRUE(WaitFor([&] { return window.isNull(); }));
    EXPECT_FALSE(answeredLate.load());
    EXPECT_EQ(read(QStringLiteral("x.exe")), QByteArray("new program"));
}

TEST_F(UpdaterFlow, DownloadButtonAsksTheRunningBrowserToCloseThroughItsEndpoint)
{
    // The real functions replace the fixture's here, so closeRequests and browserRunning play no
    // part in this test.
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
    // Created without a parent, since Qt moves only parentless objects to another thread. After
    // the move it is used through calls queued to that thread.
    auto* browser = new instance::InstanceServer;
    browser->moveToThread(&thread);
    bool listening = false;
    // The blocking call makes listening valid on the next line. It would deadlock if the object
    // lived on this thread, so the move has to come first.
    QMetaObject::invokeMethod(browser, [&] { listening = browser->Listen(); }, Qt::BlockingQueuedConnection);
    ASSERT_TRUE(listening);
    std::atomic<int> closeRequested = 0;
    // With browser as the context object this runs on its thread, where Close may be called; the
    // counter is atomic because this thread reads it.
    QObject::connect(browser, &instance::InstanceServer::CloseRequested, browser, [&, browser] {
        ++closeRequested;
        browser->Close();
    });

    frmUpdate prompt(app);
    // The prompt lives on the stack, so it must not delete itself when it closes.
    prompt.setAttribute(Qt::WA_DeleteOnClose, false);
    // Held as it opens: on a busy machine the download window may have done
    // its work and gone before the close request is seen here.
    int opened = 0;
    QPointer<QWidget> window;
    QObject::connect(&prompt, &frmUpdate::DownloadWindowOpened, &prompt, [&](QWidget* w) {
        ++opened;
        window = w;
    });
    prompt.show();
    prompt.Command1->click();
    // The endpoint answers before its thread has handled the request.
    ASSERT_TRUE(WaitFor([&] { return closeRequested == 1; }));
    ASSERT_EQ(opened, 1);
    EXPECT_FALSE(prompt.isVisible());
    // The download, the questions whether the browser still runs and the
    // install: on a busy machine well over the usual wait.
    ASSERT_TRUE(WaitFor([&] { return window.isNull(); }, 60000));
    EXPECT_EQ(read(QStringLiteral("x.exe")), QByteArray("new program"));

    // The server is deleted on its own thread while that thread's loop still turns. After quit the
    // queued call would never run and this thread would wait for ever.
    QMetaObject::invokeMethod(browser, [browser] { delete browser; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}

TEST_F(UpdaterFlow, MisbehavingServersLeaveTheProgramFolderWhole)
{
    // A second server stands for another host: being redirected there is told apart from an
    // ordinary redirect by whether it ever sees a request.
    HttpTestServer other;
    ASSERT_TRUE(other.start());
    other.setPage("/y.png", "a picture from elsewhere");
    // What the server answers for the second file of the release, and what
    // the reason line under "升级失败" says.
    struct Case {
        const char* name;
        HttpTestServer::Response answer;
        const char* reason;
    };
    using End = HttpTestServer::Response::End;
    auto ending = [](HttpTestServer::Response r, End end, int chunkSize = 0) {
        r.end = end;
        r.chunkSize = chunkSize;
        return r;
    };
    // The three share ten bytes of body. The first is whole, the second announces 100 and then
    // falls silent, the third announces 100 and ends, giving "10 of 100 bytes".
    const HttpTestServer::Response picture = reply("image/png", "0123456789");
    const HttpTestServer::Response stall = reply("image/png", "0123456789", 100, true);
    const HttpTestServer::Response early = reply("image/png", "0123456789", 100);
    HttpTestServer::Response away;
    away.status = 302;
    away.headers = {{"Location", other.url(QStringLiteral("/y.png")).toString().toUtf8()}};
    // The two HTML cases are caught in different ways: one states its type as text/html, the other
    // claims to be plain data and gives itself away by its first bytes. The chunked one has no
    // total, so its reason names only the 10 bytes received.
    const Case cases[] = {
        {"stalls mid-file", stall, "No data for 0.3 s"},
        {"announces more than it sends", early, "The transfer ended after 10 of 100 bytes"},
        {"a chunked answer breaks off", ending(picture, End::BreakOff, 10), "(after 10 bytes)"},
        {"the connection is reset mid-file", ending(reply("image/png", "0123456789", 100), End::Reset),
         "The transfer ended after "},
        {"an error page with 200", reply("text/html; charset=utf-8", "<!DOCTYPE html><title>404</title>"),
         "An HTML page in place of y.png"},
        {"an error page typed as the file", reply("application/octet-stream", "<html><body>404</body></html>"),
         "An HTML page in place of y.png"},
        {"redirects to another server", away, "Redirected to "},
    };
    write(QStringLiteral("CorvaneIE"), "browser");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        installOldServeNew();
        server.setResponse("/files/y.png", c.answer);
        const QString reason = failedUpdateReason();
        // The reason names the file by its path in the release, not by its address; the log,
        // checked below, has the address.
        EXPECT_TRUE(reason.startsWith(QStringLiteral("下载 theme/y.png 失败："))) << reason.toStdString();
        EXPECT_TRUE(reason.contains(QString::fromUtf8(c.reason))) << reason.toStdString();
        EXPECT_FALSE(QFileInfo::exists(app + QStringLiteral("theme")));
        EXPECT_TRUE(read(QStringLiteral("Error.Log")).contains("files/y.png: error "));
    }
    // Checked after all cases: the redirect is refused before it is followed, so the other server
    // was never contacted.
    EXPECT_FALSE(other.wasRequested("/y.png"));
}

TEST_F(UpdaterFlow, KilledInstallIsUndoneByTheNextStart)
{
    const QString probe = QStringLiteral(CORVANE_BINARY_DIR "/tests/update_install_probe");
    const QString updateProgram = QStringLiteral(CORVANE_BINARY_DIR "/bin/update");
    ASSERT_TRUE(QFileInfo(probe).isExecutable());
    // A copy is run from the temporary folder because the program works on the folder it lies in,
    // as the checks below show.
    ASSERT_TRUE(QFile::copy(updateProgram, app + QStringLiteral("update")));
    // These addresses are never fetched: the staging folder is filled by hand, and the list only
    // tells the probe which files to install.
    const QString list = QStringLiteral("http://h/x.exe#/x.exe#http://h/y.png#/theme/y.png#");

    // Killed after the first file, and after the last one but before the
    // install was done.
    for (int stopAfter : {1, 2}) {
        SCOPED_TRACE(stopAfter);
        write(QStringLiteral("x.exe"), "old program");
        setIni("General", "ver", QStringLiteral("1.0"));
        write(kStagingFolder + QStringLiteral("/x.exe"), "new program");
        write(kStagingFolder + QStringLiteral("/theme/y.png"), "new picture");
        QFile::remove(app + QStringLiteral("Error.Log"));

        QProcess install;
        install.start(probe, {app, list, QStringLiteral("1.1"), QString::number(stopAfter)});
        // Ends on the probe's word that it has stopped or on its early end; the state check after
        // it tells the two apart and prints the errors of the latter.
        ASSERT_TRUE(WaitFor([&] {
            return install.readAllStandardOutput().contains("stopped")
                || install.state() == QProcess::NotRunning;
        }, 20000));
        ASSERT_EQ(install.state(), QProcess::Running) << install.readAllStandardError().toStdString();
        EXPECT_EQ(read(QStringLiteral("x.exe")), QByteArray("new program")); // a mixed folder
        // The process gets no chance to tidy up, so what the next start finds is just what was on
        // disk at that moment.
        install.kill(); // SIGKILL
        ASSERT_TRUE(install.waitForFinished(10000));

        // The next start, with no server to reach, puts the old files back.
        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("CORVANE_UPDATE_SERVER"), QStringLiteral("http://127.0.0.1:1"));
        env.insert(QStringLiteral("CORVANE_PRODUCT_SITE"), QStringLiteral("http://127.0.0.1:1"));
        second.setProcessEnvironment(env);
        second.start(app + QStringLiteral("update"), {});
        ASSERT_TRUE(second.waitForFinished(60000));
        EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();

        EXPECT_EQ(read(QStringLiteral("x.exe")), QByteArray("old program"));
        // The folder came with the interrupted install. Undoing it means removing what was added
        // as well as restoring what was replaced, which matters most when both files were in
        // place.
        EXPECT_FALSE(QFileInfo::exists(app + QStringLiteral("theme")));
        EXPECT_EQ(ini("General", "ver"), QStringLiteral("1.0"));
        // All three have to go: the journal or backup left behind would make a later start find an
        // install to undo.
        for (const QString& place : {kStagingFolder, kBackupFolder, kJournalFile})
            EXPECT_FALSE(QFileInfo::exists(app + place)) << place.toStdString();
        EXPECT_TRUE(read(QStringLiteral("Error.Log")).contains("interrupted install was undone"));
    }
}

// A journal that is no journal (a FIFO, a file far larger than a journal
// ever is) is refused without waiting or reading it: the update program
// logs it, leaves it and what it names in place, and ends.
TEST_F(UpdaterFlow, AJournalThatIsNoneIsRefusedAndTheProgramEnds)
{
    const QString updateProgram = QStringLiteral(CORVANE_BINARY_DIR "/bin/update");
    ASSERT_TRUE(QFile::copy(updateProgram, app + QStringLiteral("update")));
    const QString journal = app + kJournalFile;
    // Each entry makes one kind of false journal at the same path and returns whether that worked,
    // so a failed preparation is not mistaken for a refusal.
    const std::pair<const char*, std::function<bool()>> things[] = {
        {"FIFO", [&] { return ::mkfifo(QFile::encodeName(journal).constData(), 0600) == 0; }},
        {"sparse 1 GB file",
         [&] {
             QFile f(journal);
             // Setting the size without writing gives a file of 1073741824 bytes that takes up
             // next to no disk space, far above the 8388608 bytes named in the expected message.
             return f.open(QIODevice::WriteOnly) && f.resize(qint64(1) << 30);
         }},
    };
    // Matched with the list above by index, so the two must stay in the same order.
    const std::pair<const char*, const char*> said[] = {{"FIFO", "(not a plain file)"},
                                                        {"sparse 1 GB file", "(larger than 8388608 bytes)"}};
    for (size_t i = 0; i < std::size(things); ++i) {
        SCOPED_TRACE(things[i].first);
        ASSERT_TRUE(things[i].second());
        write(kBackupFolder + QStringLiteral("/x.exe"), "old program");
        QFile::remove(app + QStringLiteral("Error.Log"));
        QProcess update;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("CORVANE_UPDATE_SERVER"), QStringLiteral("http://127.0.0.1:1"));
        env.insert(QStringLiteral("CORVANE_PRODUCT_SITE"), QStringLiteral("http://127.0.0.1:1"));
        update.setProcessEnvironment(env);
        update.start(app + QStringLiteral("update"), {});
        // Opening a FIFO for reading normally blocks until someone writes to it. The limit turns
        // such a hang into a failed test, and the process is killed so that it does not outlive
        // it.
        const bool ended = update.waitForFinished(30000);
        if (!ended) {
            update.kill();
            update.waitForFinished(10000);
        }
        ASSERT_TRUE(ended) << "the update program did not end";
        EXPECT_EQ(update.exitCode(), 0) << update.readAllStandardError().toStdString();
        const QByteArray log = read(QStringLiteral("Error.Log"));
        EXPECT_TRUE(log.contains(QByteArray("journal of an interrupted install cannot be read ") + said[i].second))
            << log.constData();
        // Left in place, and the backup it names with it.
        struct stat st {};
        // The entry is looked at without being opened, since opening the FIFO here could block the
        // test itself.
        EXPECT_EQ(::lstat(QFile::encodeName(journal).constData(), &st), 0);
        EXPECT_EQ(read(kBackupFolder + QStringLiteral("/x.exe")), QByteArray("old program"));
        // Cleared for the next case, whose journal has to be made at the same path; mkfifo fails
        // where something already exists.
        QFile::remove(journal);
    }
}

// The download control on its own.
class DownloadControl : public UpdaterFlow {
protected:
    bkDLControl dl;
    // Has no trailing slash, unlike app, so file names are joined to it with "/x".
    QString folder() { return app + QStringLiteral("dl"); }
    void SetUp() override
    {
        // The base part comes first because folder() is built from app, which is empty until then.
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
    // The codes sort the failures: 3 for an answer without bytes, 2 for a refused redirect, 4 for
    // a file that cannot be saved, and 99 for what the HTTP exchange reports.
    const Case cases[] = {
        {"/empty", 3, "Zero bytes retrieved"},
        {"/missing", 99, "HTTP 404"},
        {"/moved.bin", 2, "Redirected to http://"},
        {"/dir/", 4, ""},           // no file name: saving fails
    };
    // The address is answered with a body and status 200, so the missing file name is the only
    // thing that can make it fail.
    serve("/dir/", "listing");
    for (const Case& c : cases) {
        QSignalSpy errors(&dl, &bkDLControl::DLError);
        QSignalSpy complete(&dl, &bkDLControl::DLComplete);
        dl.setSaveFilePath(folder());
        dl.setFileURL(at(c.path).toString());
        // With true the call returns when the transfer is over, so the spies can be read at once
        // without a wait.
        EXPECT_FALSE(dl.BeginDownload(true)) << c.path;
        ASSERT_EQ(errors.size(), 1) << c.path;
        EXPECT_EQ(errors.at(0).at(0).toInt(), c.code) << c.path;
        EXPECT_TRUE(errors.at(0).at(1).toString().startsWith(QString::fromLatin1(c.textStart)))
            << errors.at(0).at(1).toString().toStdString();
        // A failure is followed by one DLComplete with 0, so a caller that waits for completion is
        // released in either outcome.
        ASSERT_EQ(complete.size(), 1);
        EXPECT_EQ(complete.at(0).at(0).toLongLong(), 0);
        EXPECT_FALSE(dl.IsBusy());
    }
    EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/moved.bin")));
    EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/empty")));
    EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/missing")));

    // A server that cannot be reached is a failure the network reports, not
    // an answer without bytes.
    QSignalSpy errors(&dl, &bkDLControl::DLError);
    // Port 1 on the local machine is expected to have no listener, so the connection is refused at
    // once.
    dl.setFileURL(QStringLiteral("http://127.0.0.1:1/x.bin"));
    EXPECT_FALSE(dl.BeginDownload(true));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.at(0).at(0).toInt(), 99);
    EXPECT_TRUE(errors.at(0).at(1).toString().contains(QStringLiteral("refused"))) << errors.at(0).at(1).toString().toStdString();
}

TEST_F(DownloadControl, TransfersThatMisbehaveEndAsFailures)
{
    auto make = [](QByteArray body, qint64 announced, bool stall = false, qint64 stream = 0) {
        return reply("application/octet-stream", body, announced, stall, stream);
    };
    struct Case {
        const char* path;
        HttpTestServer::Response answer;
        const char* textStart;
    };
    using End = HttpTestServer::Response::End;
    auto ending = [](HttpTestServer::Response r, End end, int chunkSize = 0) {
        r.end = end;
        r.chunkSize = chunkSize;
        return r;
    };
    // Answers sent byte for byte, ended as they say.
    auto raw = [](QByteArray bytes, End end = End::Complete, bool holdOpen = false) {
        HttpTestServer::Response r;
        r.raw = bytes;
        r.end = end;
        r.neverFinish = holdOpen;
        return r;
    };
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                               "Transfer-Encoding: chunked\r\n\r\n";
    const qint64 mib = 1024 * 1024;
    HttpTestServer::Response page = make("<!DOCTYPE html><p>Not here</p>", -1);
    page.contentType = "text/html";
    // Chunk sizes are hexadecimal. In /chunk-reset.bin "a" promises ten bytes and five come; in
    // /chunk-size.bin "zz" is no number after four good bytes; in /chunk-long.bin size 3 leaves
    // the "3" of 0123 where the line end belongs. In /trailer-cut.bin the zero chunk has come, but
    // not the blank line that closes the trailer.
    const Case cases[] = {
        // a chunked answer that ends after one chunk without its last one
        {"/chunks.bin", ending(make("0123456789", -2), End::BreakOff, 10),
         "Connection closed before the last chunk (after 10 bytes)"},
        {"/chunk-reset.bin", raw(chunked + "a\r\n01234", End::Reset), "Connection closed before the last chunk"},
        {"/chunk-size.bin", raw(chunked + "4\r\n0123\r\nzz\r\n0\r\n\r\n"), "A bad chunk size line (after 4 bytes)"},
        {"/chunk-long.bin", raw(chunked + "3\r\n0123\r\n0\r\n\r\n"), "A chunk does not end where its size says"},
        {"/trailer-cut.bin", raw(chunked + "4\r\n0123\r\n0\r\nX-Sum: 1\r\n"),
         "Connection closed inside the trailer (after 4 bytes)"},
        {"/reset.bin", ending(make("0123456789", 100), End::Reset), "The transfer ended after "},
        {"/reset-big.bin", ending(make("", mib / 2 + 100, false, mib / 2), End::Reset), "The transfer ended after "},
        {"/stall.bin", make("0123456789", 100, true), "No data for 0.3 s"},
        {"/silent.bin", make("", -2, true), "No data for 0.3 s"},
        {"/early.bin", make("0123456789", 100), "The transfer ended after 10 of 100 bytes"},
        {"/big.bin", make("", -1, false, 2 * mib), "The file is larger than 1048576 bytes"},
        {"/unsized.bin", make("", -2, false, 2 * mib), "More data than 1048576 bytes"},
        {"/page.bin", page, "An HTML page in place of page.bin"},
    };
    // The limit of 1048576 bytes is met in two ways: /big.bin announces its 2 MiB and is refused
    // by that number, /unsized.bin announces nothing and is stopped as its data passes the limit.
    // /reset-big.bin, with 524388 bytes announced, stays below it and fails by its reset.
    dl.setMaxBytes(mib);
    dl.setTransferTimeoutMs(300);
    dl.setRefuseHtml(true);
    dl.setSaveFilePath(folder());
    // The cases share one control and one folder, so each also shows that the control can be used
    // again after a failure. A leftover file would make the later cases fail too.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        server.setResponse(c.path, c.answer);
        QSignalSpy errors(&dl, &bkDLControl::DLError);
        QSignalSpy complete(&dl, &bkDLControl::DLComplete);
        dl.setFileURL(at(c.path).toString());
        EXPECT_FALSE(dl.BeginDownload(true));
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors.at(0).at(0).toInt(), 99);
        EXPECT_TRUE(errors.at(0).at(1).toString().startsWith(QString::fromLatin1(c.textStart)))
            << errors.at(0).at(1).toString().toStdString();
        ASSERT_EQ(complete.size(), 1);
        EXPECT_EQ(complete.at(0).at(0).toLongLong(), 0);
        EXPECT_FALSE(dl.IsBusy());
        // Neither the file nor the data streamed so far stays behind.
        EXPECT_TRUE(QDir(folder()).entryList(QDir::Files | QDir::Hidden).isEmpty())
            << QDir(folder()).entryList(QDir::Files | QDir::Hidden).join(u' ').toStdString();
    }

    // A chunked answer that ends as it should is the file: with extensions
    // and a trailer, and at its last chunk even while the server keeps the
    // connection open.
    server.setResponse("/whole.bin", ending(make("0123456789", -2), End::Complete, 4));
    // What follows ";" on the size line is an extension and does not belong to the size, so this
    // chunk is 4 bytes, "0123". The X-Sum line is trailer and must not reach the file.
    server.setResponse("/trailer.bin", raw(chunked + "4;v=1\r\n0123\r\n0\r\nX-Sum: 6\r\n\r\n"));
    // The server never closes, so the zero chunk alone has to end the transfer; waiting for the
    // connection to close would run into the 300 ms timeout.
    server.setResponse("/held.bin", raw(chunked + "4\r\n0123\r\n0\r\n\r\n", End::Complete, true));
    // More than announced: the answer ends at its length, what follows is
    // not part of the file.
    server.setResponse("/more.bin", make("0123456789", 4));
    for (const char* path : {"/whole.bin", "/trailer.bin", "/held.bin", "/more.bin"}) {
        SCOPED_TRACE(path);
        QSignalSpy errors(&dl, &bkDLControl::DLError);
        dl.setFileURL(at(path).toString());
        EXPECT_TRUE(dl.BeginDownload(true));
        EXPECT_TRUE(errors.isEmpty());
    }
    EXPECT_EQ(read(QStringLiteral("dl/whole.bin")), QByteArray("0123456789"));
    EXPECT_EQ(read(QStringLiteral("dl/trailer.bin")), QByteArray("0123"));
    EXPECT_EQ(read(QStringLiteral("dl/held.bin")), QByteArray("0123"));
    EXPECT_EQ(read(QStringLiteral("dl/more.bin")), QByteArray("0123"));
    // An HTML file of the release is taken as it is.
    server.setPage("/help.html", "<!DOCTYPE html><p>Help</p>");
    // HTML is still refused by the setting above, but the name asked for ends in .html. The same
    // kind of answer was an error for /page.bin because a page was not what that name promised.
    dl.setFileURL(at("/help.html").toString());
    EXPECT_TRUE(dl.BeginDownload(true));
}

TEST_F(DownloadControl, HttpsAnswersAreReadTheSameWayFromATrustedServerOnly)
{
    ASSERT_TRUE(server.startTls()) << server.tlsError().toStdString();
    HttpTestServer::Response whole = reply("application/octet-stream", "0123456789");
    // Ten bytes in chunks of four are sent as 4, 4 and 2, so the reader has to join several
    // chunks.
    whole.chunkSize = 4;
    HttpTestServer::Response cut = whole;
    cut.end = HttpTestServer::Response::End::BreakOff;
    server.setResponse("/whole.bin", whole);
    server.setResponse("/cut.bin", cut);
    dl.setSaveFilePath(folder());
    // Reports the saved state, and the error only if there was one and both pointers were given.
    // Without an error code and text keep their earlier values.
    auto download = [&](const char* path, int* code = nullptr, QString* text = nullptr) {
        QSignalSpy errors(&dl, &bkDLControl::DLError);
        dl.setFileURL(server.tlsUrl(QString::fromLatin1(path)).toString());
        const bool saved = dl.BeginDownload(true);
        if (!errors.isEmpty() && code && text) {
            *code = errors.at(0).at(0).toInt();
            *text = errors.at(0).at(1).toString();
        }
        return saved;
    };

    // The test server's certificate is its own: refused, nothing saved.
    int code = 0;
    QString text;
    // Has to run before the certificate is accepted further down, since that changes the outcome
    // for this same address.
    EXPECT_FALSE(download("/whole.bin", &code, &text));
    EXPECT_EQ(code, 99);
    EXPECT_TRUE(text.contains(QStringLiteral("self-signed"))) << text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/whole.bin")));

    // Trusted, its answers end as over plain http.
    const TrustedTestServer trust(server);
    EXPECT_TRUE(download("/whole.bin"));
    EXPECT_EQ(read(QStringLiteral("dl/whole.bin")), QByteArray("0123456789"));
    // Reset because the refusal above had already left 99 here; without it the check could pass on
    // the old value.
    code = 0;
    EXPECT_FALSE(download("/cut.bin", &code, &text));
    EXPECT_EQ(code, 99);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Connection closed before the last chunk"))) << text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/cut.bin")));
}

TEST_F(DownloadControl, StreamsTheDataIntoItsCacheFileAsItArrives)
{
    // Large enough to arrive in many pieces, so progress is reported well before the end.
    const qint64 size = 8 * 1024 * 1024;
    HttpTestServer::Response big;
    big.contentType = "application/octet-stream";
    big.streamBytes = size;
    server.setResponse("/big.bin", big);
    // A file already under the target name shows that it stays whole until the new one is
    // complete.
    write(QStringLiteral("dl/big.bin"), "the earlier file");

    QStringList order;
    QString cacheFile;
    qint64 onDiskAtProgress = -1, readAtProgress = -1;
    QObject::connect(&dl, &bkDLControl::DLMIMEType, &dl, [&](const QString& type) { order << QStringLiteral("type:") + type; });
    QObject::connect(&dl, &bkDLControl::DLCacheFile, &dl, [&](const QString& file) {
        order << QStringLiteral("cache");
        cacheFile = file;
    });
    QObject::connect(&dl, &bkDLControl::DLFileSize, &dl, [&](qint64 n) { order << QStringLiteral("size:") + QString::number(n); });
    QObject::connect(&dl, &bkDLControl::DLBeginDownload, &dl, [&] { order << QStringLiteral("begin"); });
    QObject::connect(&dl, &bkDLControl::DLProgress, &dl, [&](float, qint64 read, qint64) {
        // Half-way, what has arrived is on disk, and the target is still the
        // earlier file.
        if (onDiskAtProgress < 0 && read > size / 2) {
            // Measured once, at the first report past the half. The size on disk must equal the
            // count reported, so no received bytes are still held in memory when progress is
            // signalled.
            onDiskAtProgress = QFileInfo(cacheFile).size();
            readAtProgress = read;
            EXPECT_EQ(this->read(QStringLiteral("dl/big.bin")), QByteArray("the earlier file"));
        }
    });
    dl.setSaveFilePath(folder());
    dl.setFileURL(at("/big.bin").toString());
    ASSERT_TRUE(dl.BeginDownload(true));
    // The cache file is announced before the size and the begin, so a listener knows where the
    // data goes before the first of it is counted. Progress is left out, as the number of its
    // reports varies.
    EXPECT_EQ(order, (QStringList{QStringLiteral("type:application/octet-stream"), QStringLiteral("cache"),
                                  QStringLiteral("size:") + QString::number(size), QStringLiteral("begin")}));
    EXPECT_EQ(dl.CacheFile(), cacheFile);
    // Lying in the target's folder, the cache file is on the same file system, where a rename can
    // turn it into the target in one step.
    EXPECT_EQ(QFileInfo(cacheFile).absolutePath(), folder());
    EXPECT_TRUE(QFileInfo(cacheFile).fileName().startsWith(u'.'));
    EXPECT_EQ(onDiskAtProgress, readAtProgress);
    EXPECT_FALSE(QFileInfo::exists(cacheFile)); // it became the file
    EXPECT_EQ(QFileInfo(folder() + QStringLiteral("/big.bin")).size(), size);
    // readable as any new file, not private as the cache file was
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder() + QStringLiteral("/big.bin")).constData(), &st), 0);
    // New files get 0666 less the bits of the process's umask: with 022 that is 0644.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    EXPECT_EQ(dl.BytesRead(), size);

    // Cancelled: no file, no cache file, DLCanceled and nothing else.
    server.setResponse("/stall.bin", reply("application/octet-stream", "0123", 100, true));
    QSignalSpy canceled(&dl, &bkDLControl::DLCanceled);
    QSignalSpy complete(&dl, &bkDLControl::DLComplete);
    QSignalSpy begun(&dl, &bkDLControl::DLBeginDownload);
    dl.setFileURL(at("/stall.bin").toString());
    // Without the argument the call returns while the transfer is still running, which is what
    // makes cancelling possible.
    ASSERT_TRUE(dl.BeginDownload());
    // The server sends 4 of 100 bytes and holds on. Waiting for the begin makes sure the cancel
    // meets a running transfer that already has its cache file.
    ASSERT_TRUE(begun.wait(10000));
    dl.CancelDownload();
    EXPECT_EQ(canceled.size(), 1);
    EXPECT_TRUE(complete.isEmpty());
    EXPECT_FALSE(dl.IsBusy());
    EXPECT_FALSE(QFileInfo::exists(dl.CacheFile()));
    EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/stall.bin")));
    dl.CancelDownload(); // not busy: nothing
    EXPECT_EQ(canceled.size(), 1);
}

TEST_F(DownloadControl, SavedPropertiesAndTheMouse)
{
    PropertyBag bag;
    dl.WriteProperties(bag);
    // Only values that differ from their defaults are written, so an untouched control leaves the
    // bag empty.
    EXPECT_TRUE(bag.Values().isEmpty()); // every value is its default

    QStringList changed;
    QObject::connect(&dl, &bkDLControl::PropertyChanged, &dl, [&](const QString& name) { changed << name; });
    dl.setForeColor(Qt::darkGreen);
    dl.setBorderStyle(0);
    dl.setEnabled(false);
    dl.setFileURL(QStringLiteral("http://h/a/x.exe"));
    dl.setSaveFilePath(QStringLiteral("/tmp/dl"));
    dl.setFailOnRedirect(false);
    dl.setShowProgress(false);
    // Each setter reports its property by name, in the order of the calls above. The bag's keys
    // below come in alphabetical order instead, so the two lists differ only in that.
    EXPECT_EQ(changed, (QStringList{QStringLiteral("ForeColor"), QStringLiteral("BorderStyle"),
                                    QStringLiteral("Enabled"), QStringLiteral("FileURL"),
                                    QStringLiteral("SaveFilePath"), QStringLiteral("FailOnRedirect"),
                                    QStringLiteral("ShowProgress")}));
    dl.WriteProperties(bag);
    EXPECT_EQ(bag.Values().keys(),
              (QStringList{QStringLiteral("BorderStyle"), QStringLiteral("Enabled"), QStringLiteral("FailOnRedirect"),
                           QStringLiteral("FileURL"), QStringLiteral("ForeColor"), QStringLiteral("SaveFilePath"),
                           QStringLiteral("ShowProgress")}));

    bkDLControl copy;
    copy.ReadProperties(bag);
    EXPECT_EQ(copy.ForeColor(), QColor(Qt::darkGreen));
    // The background colour was not changed and so is not in the bag; the copy falls back to its
    // default, which is the same.
    EXPECT_EQ(copy.BackColor(), dl.BackColor());
    EXPECT_EQ(copy.BorderStyle(), 0);
    EXPECT_FALSE(copy.Enabled());
    EXPECT_EQ(copy.FileURL(), QStringLiteral("http://h/a/x.exe"));
    EXPECT_EQ(copy.SaveFilePath(), QStringLiteral("/tmp/dl"));
    EXPECT_EQ(copy.SaveFileName(), QString()); // read as stored, not derived
    EXPECT_FALSE(copy.FailOnRedirect());
    // Never stored here: the stored value is on by default, and it shows because FailOnRedirect is
    // now off.
    EXPECT_TRUE(copy.RenameOnRedirect());
    EXPECT_FALSE(copy.ShowProgress());

    // The surface's mouse, with the buttons and keys held.
    bkDLControl surface;
    surface.resize(200, 20);
    surface.show();
    QStringList events;
    // Makes one recorder for each signal. The list is captured by reference so that all of them
    // add to the same sequence; the name is a literal and outlives the connections.
    auto record = [&](const char* name) {
        return [&events, name](int button, int shift, float x, float y) {
            events << QStringLiteral("%1 %2 %3 %4,%5").arg(QLatin1String(name)).arg(button).arg(shift).arg(x).arg(y);
        };
    };
    QObject::connect(&surface, &bkDLControl::MouseDown, &surface, record("down"));
    QObject::connect(&surface, &bkDLControl::MouseMove, &surface, record("move"));
    QObject::connect(&surface, &bkDLControl::MouseUp, &surface, record("up"));
    QObject::connect(&surface, &bkDLControl::Click, &surface, [&] { events << QStringLiteral("click"); });
    QObject::connect(&surface, &bkDLControl::DblClick, &surface, [&] { events << QStringLiteral("dblclick"); });
    QTest::mousePress(&surface, Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 5));
    QTest::mouseMove(&surface, QPoint(30, 6));
    QTest::mouseRelease(&surface, Qt::LeftButton, Qt::ShiftModifier, QPoint(30, 6));
    QTest::mouseClick(&surface, Qt::RightButton, Qt::ControlModifier | Qt::AltModifier, QPoint(4, 4));
    QTest::mouseDClick(&surface, Qt::LeftButton, Qt::NoModifier, QPoint(7, 7));
    ASSERT_GE(events.size(), 7) << events.join(u'|').toStdString();
    // The numbers are button, shift state and position. Left is 1 and right 2; Shift counts 1,
    // Ctrl 2 and Alt 4, so the right click with Ctrl and Alt gives "2 6".
    EXPECT_EQ(events.at(0), QStringLiteral("down 1 1 10,5"));
    // The button still held is reported with the move; the state is 0 because this mouseMove
    // passes no keys.
    EXPECT_EQ(events.at(1), QStringLiteral("move 1 0 30,6"));
    EXPECT_EQ(events.at(2), QStringLiteral("up 1 1 30,6"));
    EXPECT_EQ(events.at(3), QStringLiteral("click"));
    EXPECT_EQ(events.at(4), QStringLiteral("down 2 6 4,4"));
    EXPECT_EQ(events.at(5), QStringLiteral("up 2 6 4,4"));
    // Only its presence is checked, because the simulated double click sends presses and releases
    // of its own around it.
    EXPECT_TRUE(events.contains(QStringLiteral("dblclick")));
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
    // The target name is the folder joined with the last part of the address, worked out as soon
    // as both are set.
    EXPECT_EQ(dl.SaveFileName(), folder() + QStringLiteral("/file.txt"));
    QSignalSpy complete(&dl, &bkDLControl::DLComplete);
    QSignalSpy progress(&dl, &bkDLControl::DLProgress);
    ASSERT_TRUE(dl.BeginDownload());
    // The refused call must not disturb the running one: exactly one DLComplete follows, with the
    // 5 bytes of "short".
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
    // The saved name follows the address redirected to. The name from the first address is
    // dropped, so no moved.bin may appear beside it.
    EXPECT_EQ(read(QStringLiteral("dl/target.bin")), QByteArray("payload"));
    EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/moved.bin")));

    // Nothing to do without an address or folder: false and no signal.
    dl.setFileURL(QString());
    QSignalSpy anyComplete(&dl, &bkDLControl::DLComplete);
    // The call ends before a transfer begins, so unlike a failed download it sends no DLComplete;
    // a caller has to look at the return value.
    EXPECT_FALSE(dl.BeginDownload());
    EXPECT_TRUE(anyComplete.isEmpty());
}

} // namespace
