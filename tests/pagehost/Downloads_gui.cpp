// Downloads from a page, driven as a user drives them: a click on a link in
// the page, Enter or a click in the prompt "文件下载", Enter in the save
// dialog, a click on 取消 in the progress window. The files land in the
// user's download folder (a temporary home's) with the bytes the local
// server sent, under safe names, and nothing is left behind by a download
// that did not complete.
#include "DownloadFolderFixture.h"

#include "app/mDownloads.h"
#include "app/mRunState.h"
#include "platform/shell.h"
#include "platform/webctl.h"
#include "platform/webctl_Download.h"
#include "support/DialogDriver.h"
#include "support/QStringPrinter.h"
#include "support/TempHome.h"
#include "support/UrlRecorder.h"
#include "support/Wait.h"

#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>

#include <atomic>

using namespace webctl;

namespace {

// 3 MiB that no two offsets share a pattern of.
QByteArray sample(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = 2463534242u;
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = char(x);
    }
    return bytes;
}

HttpTestServer::Response file(const QByteArray& type, const QByteArray& body,
                              const QList<QPair<QByteArray, QByteArray>>& headers = {})
{
    HttpTestServer::Response r;
    r.contentType = type;
    r.body = body;
    r.headers = headers;
    return r;
}

// What the prompt showed.
struct Prompted {
    int count = 0;
    QString name, type, size, source;
};

// How a test answers the windows that come up, in their order.
struct Answers {
    // The prompt: "enter" (the default button), "escape", "open", "save",
    // "cancel", "none" (left as it is).
    QString prompt = QStringLiteral("enter");
    // When set, the prompt is answered once its size reads so (or the wait
    // is over); Prompted::size holds what it read then.
    QString sizeShown;
    // The save dialog: a name typed before Enter (empty: Enter on what it
    // proposes), "escape", or "cancel everything, then enter" (the browser
    // closes while the dialog is open, then the user presses Enter).  After No to the question whether to replace
    // a file, Escape leaves the save dialog.
    QStringList saveDialog;
    // The question whether to replace a file: true answers Yes.
    QList<bool> replace;
    // Runs while the prompt is open, before it is answered.
    std::function<void()> whilePrompted;
};

class DownloadsGui : public DownloadFolderTest {
protected:
    // Opens a page whose top left is a link with `attributes` to `href`,
    // clicks it, and answers the windows that come up as `answers` says.
    // The new download's window, or null when none started.
    DownloadWindow* clickLink(const QByteArray& href, const QByteArray& fileOnServer, const Answers& answers,
                              const QByteArray& attributes = {})
    {
        for (int i = 1; i <= kMaxPages; ++i)
            if (main->page(i))
                main->UnloadBrowser(i);
        server->setPage("/dl/page", "<html><body style=\"margin:0\"><a id=\"l\" href=\"" + href + "\" " + attributes
                                        + " style=\"display:block;width:500px;height:400px\">file</a></body></html>");
        const int slot = open("/dl/page");
        frmBrowser* page = main->page(slot);
        if (!page)
            return nullptr;
        const int before = int(Downloads::instance()->Windows().size());
        prompted = {};
        int saveDialogs = 0;
        int questions = 0;
        ModalSequence sequence([&](QWidget* w) {
            // Each answer is a queued call: the window it answers may open
            // the next one in a loop of its own, which this driver answers.
            if (auto* prompt = qobject_cast<DownloadPrompt*>(w)) {
                ++prompted.count;
                prompted.name = prompt->findChild<QLabel*>("fileName")->text();
                prompted.type = prompt->findChild<QLabel*>("fileType")->text();
                prompted.size = prompt->findChild<QLabel*>("fileSize")->text();
                prompted.source = prompt->findChild<QLabel*>("fileSource")->text();
                const QString how = answers.prompt;
                const QString sizeShown = answers.sizeShown;
                const std::function<void()> meanwhile = answers.whilePrompted;
                QMetaObject::invokeMethod(
                    prompt,
                    [this, prompt = QPointer<DownloadPrompt>(prompt), how, sizeShown, meanwhile] {
                        if (meanwhile)
                            meanwhile();
                        if (prompt && !sizeShown.isEmpty()) {
                            (void)WaitFor(
                                [&] { return !prompt || prompt->findChild<QLabel*>("fileSize")->text() == sizeShown; },
                                kWait);
                            if (prompt)
                                prompted.size = prompt->findChild<QLabel*>("fileSize")->text();
                        }
                        if (!prompt || how == QLatin1String("none"))
                            return;
                        if (how == QLatin1String("enter") || how == QLatin1String("escape")) {
                            QWidget* focus = prompt->focusWidget() ? prompt->focusWidget() : prompt;
                            QTest::keyClick(focus, how == QLatin1String("enter") ? Qt::Key_Return : Qt::Key_Escape);
                        } else {
                            QTest::mouseClick(prompt->findChild<QPushButton*>(how), Qt::LeftButton);
                        }
                    },
                    Qt::QueuedConnection);
            } else if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
                const QString typed = answers.saveDialog.value(saveDialogs++);
                QMetaObject::invokeMethod(
                    dialog,
                    [this, dialog, typed] {
                        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                        proposedName = edit->text();
                        if (typed == QLatin1String("escape")) {
                            QTest::keyClick(edit, Qt::Key_Escape);
                            return;
                        }
                        if (typed == QLatin1String("cancel everything, then enter")) {
                            Downloads::instance()->CancelAll();
                            QTest::keyClick(edit, Qt::Key_Return);
                            return;
                        }
                        if (!typed.isEmpty())
                            edit->setText(typed);
                        QTest::keyClick(edit, Qt::Key_Return);
                    },
                    Qt::QueuedConnection);
            } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
                const bool yes = answers.replace.value(questions++);
                replaceQuestion = box->text();
                QMetaObject::invokeMethod(
                    box,
                    [box, yes] {
                        QAbstractButton* b = box->button(yes ? QMessageBox::Yes : QMessageBox::No);
                        if (b)
                            QTest::mouseClick(b, Qt::LeftButton);
                        else
                            box->reject();
                        if (yes)
                            return;
                        // No leaves the save dialog open: Escape leaves it.
                        QMetaObject::invokeMethod(
                            qApp,
                            [] {
                                if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
                                    QTest::keyClick(d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")),
                                                    Qt::Key_Escape);
                            },
                            Qt::QueuedConnection);
                    },
                    Qt::QueuedConnection);
            }
        });
        // The link is clicked until the server is asked for the file (a page
        // just shown may not take the first click); then the prompt and what
        // follows run their course.
        main->window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&main->window));
        server->clearRequests();
        serverB->clearRequests();
        bool asked = false;
        for (int i = 0; i < 20 && !asked; ++i) {
            QWidget* input = page->webMe()->InputWidget();
            QTest::mouseMove(input, {100, 100});
            QTest::mouseClick(input, Qt::LeftButton, {}, {100, 100});
            asked = WaitFor(
                [&] {
                    return prompted.count > 0 || server->wasRequested(fileOnServer)
                        || serverB->wasRequested(fileOnServer);
                },
                1000);
        }
        EXPECT_TRUE(asked) << "the link was never followed";
        EXPECT_TRUE(WaitFor([&] { return prompted.count > 0; }, kWait)) << "no prompt";
        // The prompt and the dialogs it led to are closed.
        EXPECT_TRUE(WaitFor([&] { return !QApplication::activeModalWidget(); }, kWait));
        const QList<DownloadWindow*> windows = Downloads::instance()->Windows();
        return windows.size() > before ? windows.last() : nullptr;
    }

    bool finished(DownloadWindow* w)
    {
        return WaitFor([&] { return w->outcome() != DownloadWindow::Outcome::Running; }, kWait);
    }

    static QByteArray readAll(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }

    Prompted prompted;
    QString proposedName;
    QString replaceQuestion;
};

// Enter in the prompt, Enter in the save dialog: the file is in the download
// folder with every byte the server sent, under the server's name, not
// executable, with nothing else beside it.
TEST_F(DownloadsGui, EnterAndEnterSavesTheWholeFileInTheDownloadFolder)
{
    const QByteArray body = sample(3 * 1024 * 1024);
    server->setResponse("/dl/file.zip", file("application/zip", body));
    DownloadWindow* w = clickLink("/dl/file.zip", "/dl/file.zip", {});
    ASSERT_TRUE(w);
    EXPECT_EQ(prompted.name, "file.zip");
    EXPECT_TRUE(prompted.type.contains("application/zip")) << prompted.type.toStdString();
    EXPECT_EQ(prompted.source, QStringLiteral("127.0.0.1:%1").arg(server->url().port()));
    EXPECT_EQ(proposedName, "file.zip");
    ASSERT_TRUE(finished(w));
    EXPECT_EQ(w->outcome(), DownloadWindow::Outcome::Completed) << w->statusText().toStdString();
    EXPECT_EQ(w->findChild<QLabel*>("bytes")->text(), "3.0 MB");
    const QString saved = QDir(folder).filePath("file.zip");
    EXPECT_EQ(w->target(), saved);
    EXPECT_TRUE(readAll(saved) == body);
    EXPECT_EQ(inFolder(), QStringList{"file.zip"});
    EXPECT_FALSE(QFileInfo(saved).permissions() & (QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther));
    // Done: 打开 and 打开文件夹 are offered.
    EXPECT_TRUE(w->findChild<QPushButton*>("open")->isEnabled());
    EXPECT_TRUE(w->findChild<QPushButton*>("openFolder")->isEnabled());
}

// The name from Content-Disposition, also in RFC 5987's form in Chinese,
// and from the page's download attribute; a name whose file exists gets
// the next free name proposed.
TEST_F(DownloadsGui, TheServersNameChineseIncludedAndAFreeNameProposed)
{
    server->setResponse("/dl/cn", file("application/octet-stream", "chinese",
                                       {{"Content-Disposition", "attachment; filename=\"fallback.txt\"; "
                                                                "filename*=UTF-8''%E6%8A%A5%E5%91%8A%202026.txt"}}));
    DownloadWindow* w = clickLink("/dl/cn", "/dl/cn", {});
    ASSERT_TRUE(w);
    EXPECT_EQ(prompted.name, "报告 2026.txt");
    ASSERT_TRUE(finished(w));
    EXPECT_EQ(readAll(QDir(folder).filePath("报告 2026.txt")), "chinese");

    // Again: the name is taken, the dialog proposes the next one.
    w = clickLink("/dl/cn", "/dl/cn", {});
    ASSERT_TRUE(w);
    EXPECT_EQ(proposedName, "报告 2026 (1).txt");
    ASSERT_TRUE(finished(w));
    EXPECT_EQ(inFolder(), (QStringList{"报告 2026 (1).txt", "报告 2026.txt"}));

    server->setResponse("/dl/data", file("text/plain", "a,b\n"));
    w = clickLink("/dl/data", "/dl/data", {}, "download=\"名单.csv\"");
    ASSERT_TRUE(w);
    EXPECT_EQ(prompted.name, "名单.csv");
    ASSERT_TRUE(finished(w));
    EXPECT_EQ(readAll(QDir(folder).filePath("名单.csv")), "a,b\n");
}

// Every way a page can lead to a file brings up the prompt; 取消 there
// starts nothing and writes nothing.
TEST_F(DownloadsGui, EveryWayToAFileReachesThePrompt)
{
    server->setResponse("/dl/attach", file("text/html", "<p>html</p>", {{"Content-Disposition", "attachment; filename=page.html"}}));
    server->setResponse("/dl/unknown.bin", file("application/x-unknown-kind", "raw"));
    HttpTestServer::Response moved;
    moved.status = 302;
    moved.headers = {{"Location", serverB->url("/dl/moved.zip").toEncoded()}};
    server->setResponse("/dl/redirect", moved);
    serverB->setResponse("/dl/moved.zip", file("application/zip", "zip"));
    serverB->setResponse("/dl/popup.pdf", file("application/octet-stream", "pdf"));
    const struct {
        const char* why;
        QByteArray href;
        QByteArray fileOnServer;
        QByteArray attributes;
        const char* name;
    } cases[] = {
        {"an attachment of a type the engine shows", "/dl/attach", "/dl/attach", "", "page.html"},
        {"a type the engine cannot show", "/dl/unknown.bin", "/dl/unknown.bin", "", "unknown.bin"},
        {"a redirect to a file of another origin", "/dl/redirect", "/dl/redirect", "", "moved.zip"},
        {"a new window that turns into a file", serverB->url("/dl/popup.pdf").toEncoded(), "/dl/popup.pdf",
         "target=\"_blank\"", "popup.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Answers cancel;
        cancel.prompt = QStringLiteral("cancel");
        DownloadWindow* w = clickLink(c.href, c.fileOnServer, cancel, c.attributes);
        EXPECT_EQ(prompted.count, 1);
        EXPECT_EQ(prompted.name, QString::fromUtf8(c.name));
        EXPECT_FALSE(w) << "a download started";
        // The engine took the file under a temporary name while the user was
        // asked; its own thread lets go of it a moment after the cancel.
        EXPECT_TRUE(WaitFor([&] { return inFolder().isEmpty(); }, 30000)) << inFolder().join(',').toStdString();
    }
}

// A name sent as raw code page 936 bytes without the filename* form, as
// older Chinese sites send it, is shown and saved in Chinese.
TEST_F(DownloadsGui, ANameInCodePage936BytesIsShownAndSavedInChinese)
{
    server->setResponse("/dl/gbk", file("application/octet-stream", "gbk",
                                        {{"Content-Disposition",
                                          "attachment; filename=\"\xB9\xFA\xB1\xEA\xC3\xFB\xD7\xD6.txt\""}}));
    DownloadWindow* w = clickLink("/dl/gbk", "/dl/gbk", {});
    ASSERT_TRUE(w);
    EXPECT_EQ(prompted.name, QStringLiteral("国标名字.txt"));
    EXPECT_EQ(proposedName, QStringLiteral("国标名字.txt"));
    ASSERT_TRUE(finished(w));
    EXPECT_EQ(w->outcome(), DownloadWindow::Outcome::Completed) << w->statusText().toStdString();
    EXPECT_EQ(inFolder(), QStringList{QStringLiteral("国标名字.txt")});
    EXPECT_EQ(readAll(QDir(folder).filePath(QStringLiteral("国标名字.txt"))), "gbk");
}

// The prompt waits in the event loop, not inside the engine's delivery of
// the download: while it is open, a page opened meanwhile reaches its
// server. 取消 then leaves nothing of what arrived meanwhile.
TEST_F(DownloadsGui, WhileThePromptWaitsOtherPagesStillLoad)
{
    server->setResponse("/dl/file.zip", file("application/zip", sample(256 * 1024)));
    serverB->setPage("/dl/meanwhile", "<html><body>meanwhile</body></html>");
    bool reached = false;
    Answers answers;
    answers.prompt = QStringLiteral("cancel");
    answers.whilePrompted = [&] {
        bool back = false;
        main->NewWebbrowser(serverB->url("/dl/meanwhile").toString(), nullptr, back, false, -1, false);
        reached = WaitFor([&] { return serverB->wasRequested("/dl/meanwhile"); }, kWait);
    };
    DownloadWindow* w = clickLink("/dl/file.zip", "/dl/file.zip", answers);
    EXPECT_EQ(prompted.count, 1);
    EXPECT_TRUE(reached) << "a page opened while the prompt was open never reached its server";
    EXPECT_FALSE(w);
    EXPECT_TRUE(WaitFor([&] { return inFolder().isEmpty(); }, kWait)) << inFolder().join(',').toStdString();
}

// The browser closes (or the session ends) while the prompt or the save
// dialog is open: the download, already arriving under its temporary name,
// goes with its question, and nothing of it stays.
TEST_F(DownloadsGui, CancellingEverythingTakesTheDownloadsStillAskedAbout)
{
    HttpTestServer::Response stall = file("application/zip", sample(1024 * 1024));
    stall.neverFinish = true;
    stall.announcedLength = 3 * 1024 * 1024;
    server->setResponse("/dl/stall.zip", stall);
    QStringList meanwhile;
    Answers answers;
    answers.prompt = QStringLiteral("none");
    answers.whilePrompted = [&] {
        EXPECT_TRUE(WaitFor([&] { return inFolder().size() == 1 && inFolder().first().endsWith(".part.download"); }, kWait))
            << inFolder().join(',').toStdString();
        meanwhile = inFolder();
        Downloads::instance()->CancelAll();
    };
    DownloadWindow* w = clickLink("/dl/stall.zip", "/dl/stall.zip", answers);
    EXPECT_EQ(prompted.count, 1);
    EXPECT_FALSE(w);
    ASSERT_EQ(meanwhile.size(), 1);
    EXPECT_TRUE(meanwhile.first().startsWith("stall.zip.")) << meanwhile.first().toStdString();
    EXPECT_FALSE(QApplication::activeModalWidget());
    EXPECT_TRUE(WaitFor([&] { return inFolder().isEmpty(); }, kWait)) << inFolder().join(',').toStdString();

    // The same while the save dialog is open: Enter there afterwards starts
    // nothing.
    Answers inDialog;
    inDialog.saveDialog = {QStringLiteral("cancel everything, then enter")};
    w = clickLink("/dl/stall.zip", "/dl/stall.zip", inDialog);
    EXPECT_EQ(prompted.count, 1);
    EXPECT_FALSE(w);
    EXPECT_TRUE(Downloads::instance()->Windows().isEmpty());
    EXPECT_TRUE(WaitFor([&] { return inFolder().isEmpty(); }, kWait)) << inFolder().join(',').toStdString();
}

// Cancelled half way (the server stalls after a third of the file), or cut
// off by the server before the announced length: no file and none of the
// temporary files stay (the program's part and the engine's name for it,
// also when the name holds characters a pattern would read), the window
// says why in Chinese beside how far the download came, and the error log
// has a line.
TEST_F(DownloadsGui, CancelledOrCutOffLeavesNothingAndSaysWhy)
{
    const QByteArray body = sample(3 * 1024 * 1024);
    const struct {
        const char* why;
        bool stall;
        QByteArray name;
    } cases[] = {
        {"cancelled half way", true, "slow.zip"},
        {"cancelled half way, a name with brackets", true, "slow[1].zip"},
        {"cut off by the server", false, "cut.zip"},
        {"cut off by the server, a name with brackets", false, "cut[0-9].zip"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const QByteArray path = "/dl/broken" + QByteArray::number(++n);
        HttpTestServer::Response r =
            file("application/zip", body.left(1024 * 1024),
                 {{"Content-Disposition", "attachment; filename=\"" + c.name + "\""}});
        r.neverFinish = c.stall;
        r.announcedLength = body.size();
        server->setResponse(path, r);
        DownloadWindow* w = clickLink(path, path, {});
        ASSERT_TRUE(w);
        EXPECT_EQ(QFileInfo(w->target()).fileName(), QString::fromUtf8(c.name));
        const QString part = w->partPath();
        EXPECT_EQ(QFileInfo(part).absolutePath(), folder);
        EXPECT_TRUE(QFileInfo(part).fileName().startsWith(QString::fromUtf8(c.name)));
        if (c.stall) {
            // Under way: the program's temporary name is the one written
            // (the engine adds its ending while the file arrives).
            ASSERT_TRUE(WaitFor(
                [&] {
                    return QFileInfo(part + ".download").size() >= 1024 * 1024 || QFileInfo(part).size() >= 1024 * 1024;
                },
                kWait))
                << inFolder().join(',').toStdString();
            // The window shows what arrived before the user cancels.
            EXPECT_TRUE(WaitFor([&] { return w->findChild<QLabel*>("bytes")->text() == "1.0 MB / 3.0 MB (33%)"; }, kWait))
                << w->findChild<QLabel*>("bytes")->text().toStdString();
            EXPECT_EQ(w->outcome(), DownloadWindow::Outcome::Running);
            EXPECT_FALSE(QFileInfo::exists(w->target()));
            EXPECT_EQ(Downloads::instance()->Running(), 1);
            QTest::mouseClick(w->findChild<QPushButton*>("cancel"), Qt::LeftButton);
        }
        ASSERT_TRUE(finished(w));
        if (c.stall) {
            EXPECT_EQ(w->outcome(), DownloadWindow::Outcome::Cancelled);
            EXPECT_TRUE(w->statusText().contains("取消")) << w->statusText().toStdString();
            EXPECT_TRUE(errorLog().contains("Download\tcancelled")) << errorLog().toStdString();
        } else {
            EXPECT_EQ(w->outcome(), DownloadWindow::Outcome::Failed);
            EXPECT_TRUE(w->statusText().startsWith("下载失败")) << w->statusText().toStdString();
            EXPECT_TRUE(errorLog().contains("Download\tfailed")) << errorLog().toStdString();
        }
        // How far it came stays beside the reason.
        EXPECT_EQ(w->findChild<QLabel*>("bytes")->text(), "1.0 MB / 3.0 MB (33%)");
        EXPECT_EQ(w->findChild<QProgressBar*>()->value(), 33);
        EXPECT_TRUE(WaitFor([&] { return inFolder().isEmpty(); }, kWait)) << inFolder().join(',').toStdString();
        EXPECT_FALSE(QFileInfo::exists(part));
        EXPECT_FALSE(QFileInfo::exists(part + ".download"));
        EXPECT_EQ(Downloads::instance()->Running(), 0);
    }
}

// A server that sends a tenth of the file and then nothing: the window
// does not go on showing a speed and a time left from what came at first;
// it says that nothing arrives and that the time left is unknown. The
// window's clock is moved on rather than waited for.
TEST_F(DownloadsGui, AStalledDownloadSaysNothingArrives)
{
    QElapsedTimer real;
    real.start();
    std::atomic<qint64> ahead{0};
    SetDownloadClock([&] { return real.elapsed() + ahead.load(); });
    struct PutClockBack {
        ~PutClockBack() { SetDownloadClock({}); }
    } putBack;
    HttpTestServer::Response r = file("application/zip", sample(100000));
    r.announcedLength = 1000000;
    r.neverFinish = true;
    server->setResponse("/dl/stall.zip", r);
    DownloadWindow* w = clickLink("/dl/stall.zip", "/dl/stall.zip", {});
    ASSERT_TRUE(w);
    auto label = [&](const char* name) { return w->findChild<QLabel*>(name)->text(); };
    ASSERT_TRUE(WaitFor([&] { return label("bytes") == "97.7 KB / 976.6 KB (10%)"; }, kWait))
        << label("bytes").toStdString();
    ahead = 11 * 60 * 1000;
    EXPECT_TRUE(WaitFor([&] { return label("speed") == "没有收到数据" && label("timeLeft") == "未知"; }, kWait))
        << label("speed").toStdString() << " " << label("timeLeft").toStdString();
    EXPECT_EQ(w->outcome(), DownloadWindow::Outcome::Running);
}

// The prompt's size: the length the answer announces, known to the engine
// only once the download is under way; without one, what arrived once all
// of it did. Cancelled there, nothing stays.
TEST_F(DownloadsGui, ThePromptShowsTheSizeTheAnswerGives)
{
    const QByteArray body = sample(3 * 1024 * 1024);
    const struct {
        const char* why;
        HttpTestServer::Response response;
        const char* size;
    } cases[] = {
        {"announced, still arriving",
         [&] {
             HttpTestServer::Response r = file("application/zip", body.left(1024 * 1024));
             r.announcedLength = body.size();
             r.neverFinish = true;
             return r;
         }(),
         "3.0 MB"},
        {"announced, complete", file("application/zip", body.left(1536)), "1.5 KB"},
        {"not announced, complete",
         [&] {
             HttpTestServer::Response r = file("application/zip", body.left(4096));
             r.chunkSize = 1000;
             return r;
         }(),
         "4.0 KB"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const QByteArray path = "/dl/sized" + QByteArray::number(++n) + ".zip";
        server->setResponse(path, c.response);
        Answers answers;
        answers.prompt = QStringLiteral("cancel");
        answers.sizeShown = QString::fromUtf8(c.size);
        EXPECT_EQ(clickLink(path, path, answers), nullptr);
        EXPECT_EQ(prompted.size, QString::fromUtf8(c.size));
        EXPECT_TRUE(WaitFor([&] { return inFolder().isEmpty(); }, kWait)) << inFolder().join(',').toStdString();
    }
}

// Esc is 取消: in the prompt it takes nothing and leaves nothing; in the
// progress window it cancels the download under way (its temporary file
// goes), and once that is over a second Esc closes the window.
TEST_F(DownloadsGui, EscapeCancelsInThePromptAndInTheProgressWindow)
{
    HttpTestServer::Response r = file("application/zip", sample(1024 * 1024));
    r.announcedLength = 3 * 1024 * 1024;
    r.neverFinish = true;
    server->setResponse("/dl/esc.zip", r);

    Answers escape;
    escape.prompt = QStringLiteral("escape");
    EXPECT_EQ(clickLink("/dl/esc.zip", "/dl/esc.zip", escape), nullptr);
    EXPECT_EQ(prompted.count, 1);
    EXPECT_TRUE(WaitFor([&] { return inFolder().isEmpty(); }, kWait)) << inFolder().join(',').toStdString();

    QPointer<DownloadWindow> w = clickLink("/dl/esc.zip", "/dl/esc.zip", {});
    ASSERT_TRUE(w);
    const QString part = w->partPath();
    ASSERT_TRUE(WaitFor([&] { return w->findChild<QLabel*>("bytes")->text() == "1.0 MB / 3.0 MB (33%)"; }, kWait))
        << w->findChild<QLabel*>("bytes")->text().toStdString();
    w->activateWindow();
    QTest::keyClick(w->focusWidget() ? w->focusWidget() : w.data(), Qt::Key_Escape);
    ASSERT_TRUE(finished(w));
    EXPECT_EQ(w->outcome(), DownloadWindow::Outcome::Cancelled);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(WaitFor([&] { return inFolder().isEmpty(); }, kWait)) << inFolder().join(',').toStdString();
    EXPECT_FALSE(QFileInfo::exists(part));
    QTest::keyClick(w->focusWidget() ? w->focusWidget() : w.data(), Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([&] { return !w; }, kWait)) << "the window stayed open";
}

// A file of the chosen name exists: the dialog asks, and No replaces
// nothing; Yes replaces it in one step once the new file is whole.
TEST_F(DownloadsGui, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo)
{
    const QString existing = QDir(folder).filePath("file.zip");
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the user's own");
    }
    server->setResponse("/dl/file.zip", file("application/zip", "new bytes"));
    Answers no;
    no.saveDialog = {QStringLiteral("file.zip")};
    no.replace = {false};
    DownloadWindow* w = clickLink("/dl/file.zip", "/dl/file.zip", no);
    EXPECT_FALSE(replaceQuestion.isEmpty()) << "not asked";
    EXPECT_FALSE(w);
    EXPECT_EQ(readAll(existing), "the user's own");
    EXPECT_EQ(inFolder(), QStringList{"file.zip"});

    Answers yes;
    yes.saveDialog = {QStringLiteral("file.zip")};
    yes.replace = {true};
    replaceQuestion.clear();
    w = clickLink("/dl/file.zip", "/dl/file.zip", yes);
    EXPECT_FALSE(replaceQuestion.isEmpty()) << "not asked";
    ASSERT_TRUE(w);
    ASSERT_TRUE(finished(w));
    EXPECT_EQ(w->outcome(), DownloadWindow::Outcome::Completed);
    EXPECT_EQ(readAll(existing), "new bytes");
    EXPECT_EQ(inFolder(), QStringList{"file.zip"});
}

// The file arrives in the download folder while the user is asked; saved
// to another folder, also on another file system, it lands there whole and
// nothing stays in the download folder.
TEST_F(DownloadsGui, SavedElsewhereTheFileMovesThereWhole)
{
    const QByteArray body = sample(512 * 1024);
    server->setResponse("/dl/far.zip", file("application/zip", body));
    QTemporaryDir otherFileSystem(QStringLiteral("/dev/shm/corvane-dl-XXXXXX"));
    const struct {
        const char* why;
        QString folder;
    } cases[] = {
        {"another folder", home->path() + QStringLiteral("/其他")},
        {"another file system", otherFileSystem.isValid() ? otherFileSystem.path() : QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        if (c.folder.isEmpty())
            continue;
        ASSERT_TRUE(QDir().mkpath(c.folder));
        const QString target = QDir(c.folder).filePath("far.zip");
        Answers elsewhere;
        elsewhere.saveDialog = {target};
        DownloadWindow* w = clickLink("/dl/far.zip", "/dl/far.zip", elsewhere);
        ASSERT_TRUE(w);
        ASSERT_TRUE(finished(w));
        EXPECT_EQ(w->outcome(), DownloadWindow::Outcome::Completed) << w->statusText().toStdString();
        EXPECT_EQ(w->target(), target);
        EXPECT_TRUE(readAll(target) == body);
        EXPECT_EQ(QDir(c.folder).entryList(QDir::Files | QDir::Hidden), QStringList{"far.zip"});
        EXPECT_TRUE(WaitFor([&] { return inFolder().isEmpty(); }, kWait)) << inFolder().join(',').toStdString();
    }
}

// Saved to another file system, the file is copied off the event loop: the
// window says so while the browser goes on turning (each piece of the copy
// waits, a while at most, for the event loop to turn once more), and the
// file lands whole.
TEST_F(DownloadsGui, CopyToAnotherFileSystemLeavesTheBrowserResponsive)
{
    QTemporaryDir otherFileSystem(QStringLiteral("/dev/shm/corvane-dl-XXXXXX"));
    if (!otherFileSystem.isValid())
        GTEST_SKIP() << "no /dev/shm";
    const int pieces = 8;
    const QByteArray body = sample(pieces * 1024 * 1024);
    server->setResponse("/dl/big.bin", file("application/zip", body));
    std::atomic<int> ticks{0};
    int ticksWhileCopying = 0;
    QString copyingText;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ++ticks;
        for (DownloadWindow* w : Downloads::instance()->Windows())
            if (w->statusText().startsWith(QStringLiteral("正在复制到目标文件夹"))) {
                ++ticksWhileCopying;
                copyingText = w->statusText();
            }
    });
    ticker.start();
    SetDownloadCopyHook([&](qint64, qint64, const std::atomic<bool>&) {
        const int seen = ticks;
        QDeadlineTimer bound(2000);
        while (ticks == seen && !bound.hasExpired())
            QThread::yieldCurrentThread();
    });
    const QString target = QDir(otherFileSystem.path()).filePath("big.bin");
    Answers elsewhere;
    elsewhere.saveDialog = {target};
    DownloadWindow* w = clickLink("/dl/big.bin", "/dl/big.bin", elsewhere);
    ASSERT_TRUE(w);
    const bool done = finished(w);
    SetDownloadCopyHook({});
    ticker.stop();
    ASSERT_TRUE(done);
    EXPECT_EQ(w->outcome(), DownloadWindow::Outcome::Completed) << w->statusText().toStdString();
    EXPECT_GE(ticksWhileCopying, pieces) << "the event loop stood still while the file was copied";
    EXPECT_TRUE(copyingText.contains(QStringLiteral(" / 8.0 MB"))) << copyingText.toStdString();
    EXPECT_TRUE(readAll(target) == body);
    EXPECT_EQ(QDir(otherFileSystem.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"big.bin"});
    EXPECT_TRUE(WaitFor([&] { return inFolder().isEmpty(); }, kWait)) << inFolder().join(',').toStdString();
}

// Cancelled while the file is copied to another file system (the window's
// 取消, or the browser closing): the copy stops, neither the copy nor the
// downloaded file stays, a file the user had there is untouched, and the
// record of downloads under way names the copy only while it exists.
TEST_F(DownloadsGui, CancelDuringTheCopyLeavesNothing)
{
    QTemporaryDir otherFileSystem(QStringLiteral("/dev/shm/corvane-dl-XXXXXX"));
    if (!otherFileSystem.isValid())
        GTEST_SKIP() << "no /dev/shm";
    const QByteArray body = sample(4 * 1024 * 1024);
    server->setResponse("/dl/held.bin", file("application/zip", body));
    const QString target = QDir(otherFileSystem.path()).filePath("held.bin");
    {
        QFile existing(target);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("the user's own");
    }
    const QString record =
        QDir(runstate::Folder()).filePath(QStringLiteral("downloads-%1.list").arg(QCoreApplication::applicationPid()));
    auto recordText = [&] {
        QFile f(record);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(QByteArray::fromPercentEncoding(f.readAll())) : QString();
    };
    const struct {
        const char* why;
        bool closeBrowser;
    } cases[] = {{"the window's 取消", false}, {"the browser closes", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The copy holds after its first piece until it is asked to stop.
        std::atomic<bool> held{false};
        SetDownloadCopyHook([&](qint64 copied, qint64, const std::atomic<bool>& stop) {
            if (copied == 0)
                return;
            held = true;
            QDeadlineTimer bound(30000);
            while (!stop && !bound.hasExpired())
                QThread::yieldCurrentThread();
        });
        Answers elsewhere;
        elsewhere.saveDialog = {target};
        elsewhere.replace = {true};
        DownloadWindow* w = clickLink("/dl/held.bin", "/dl/held.bin", elsewhere);
        ASSERT_TRUE(w);
        ASSERT_TRUE(WaitFor([&] { return bool(held); }, kWait));
        const QStringList during = QDir(otherFileSystem.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        ASSERT_EQ(during.size(), 2) << during.join(',').toStdString();
        const QString copy = QDir(otherFileSystem.path()).filePath(during.first() == "held.bin" ? during.last() : during.first());
        EXPECT_TRUE(copy.endsWith(".part")) << copy.toStdString();
        EXPECT_TRUE(recordText().contains(copy)) << recordText().toStdString();
        EXPECT_TRUE(w->statusText().startsWith(QStringLiteral("正在复制到目标文件夹"))) << w->statusText().toStdString();
        EXPECT_EQ(w->outcome(), DownloadWindow::Outcome::Running);
        const QString part = w->partPath();
        if (c.closeBrowser)
            Downloads::instance()->CancelAll();
        else
            QTest::mouseClick(w->findChild<QPushButton*>("cancel"), Qt::LeftButton);
        ASSERT_TRUE(finished(w));
        EXPECT_EQ(w->outcome(), DownloadWindow::Outcome::Cancelled);
        EXPECT_TRUE(w->statusText().contains("取消")) << w->statusText().toStdString();
        EXPECT_TRUE(WaitFor([&] { return !QFileInfo::exists(copy); }, kWait));
        EXPECT_TRUE(WaitFor([&] { return inFolder().isEmpty(); }, kWait)) << inFolder().join(',').toStdString();
        EXPECT_FALSE(QFileInfo::exists(part));
        EXPECT_EQ(readAll(target), "the user's own");
        EXPECT_EQ(QDir(otherFileSystem.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"held.bin"});
        EXPECT_TRUE(WaitFor([&] { return !recordText().contains(copy) && !recordText().contains(part); }, kWait))
            << recordText().toStdString();
        EXPECT_FALSE(errorLog().contains("did not stop")) << errorLog().toStdString();
        SetDownloadCopyHook({});
    }
}

// A copy that fails (the target's folder is gone) leaves the user's file
// as it was, says why in the window and leaves a line in the error log.
TEST_F(DownloadsGui, AFailedCopySaysWhyAndLeavesTheTargetAlone)
{
    QTemporaryDir otherFileSystem(QStringLiteral("/dev/shm/corvane-dl-XXXXXX"));
    if (!otherFileSystem.isValid())
        GTEST_SKIP() << "no /dev/shm";
    server->setResponse("/dl/gone.bin", file("application/zip", sample(2 * 1024 * 1024)));
    const QString sub = QDir(otherFileSystem.path()).filePath("sub");
    ASSERT_TRUE(QDir().mkpath(sub));
    const QString target = QDir(sub).filePath("gone.bin");
    // The folder goes once the copy has begun.
    SetDownloadCopyHook([&](qint64 copied, qint64, const std::atomic<bool>&) {
        if (copied == 0)
            QDir(sub).removeRecursively();
    });
    Answers elsewhere;
    elsewhere.saveDialog = {target};
    DownloadWindow* w = clickLink("/dl/gone.bin", "/dl/gone.bin", elsewhere);
    ASSERT_TRUE(w);
    const bool done = finished(w);
    SetDownloadCopyHook({});
    ASSERT_TRUE(done);
    EXPECT_EQ(w->outcome(), DownloadWindow::Outcome::Failed);
    EXPECT_TRUE(w->statusText().startsWith(QStringLiteral("无法保存文件"))) << w->statusText().toStdString();
    EXPECT_TRUE(errorLog().contains("Download\tfailed\tcannot")) << errorLog().toStdString();
    EXPECT_TRUE(WaitFor([&] { return inFolder().isEmpty(); }, kWait)) << inFolder().join(',').toStdString();
    EXPECT_TRUE(QDir(otherFileSystem.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

// Names a server should never be able to give land as plain files in the
// download folder, and nothing is written anywhere else.
TEST_F(DownloadsGui, HostileNamesLandSafelyInTheDownloadFolder)
{
    const QByteArray thousand(1000, 'x');
    const struct {
        const char* why;
        QByteArray disposition;
        QString expected;
    } cases[] = {
        {"folders up to a hidden file", "attachment; filename=\"../../.bashrc\"", "bashrc"},
        {"a folder part", "attachment; filename=\"a/b\"", "b"},
        {"1,000 characters", "attachment; filename=\"" + thousand + ".txt\"", QString(196, 'x') + ".txt"},
        {"control characters", "attachment; filename*=UTF-8''c%01d%0A%1Be.txt", "cde.txt"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const QByteArray path = "/dl/hostile" + QByteArray::number(++n);
        server->setResponse(path, file("application/octet-stream", "hostile", {{"Content-Disposition", c.disposition}}));
        DownloadWindow* w = clickLink(path, path, {});
        ASSERT_TRUE(w);
        EXPECT_EQ(prompted.name, c.expected);
        ASSERT_TRUE(finished(w));
        EXPECT_EQ(w->outcome(), DownloadWindow::Outcome::Completed) << w->statusText().toStdString();
        EXPECT_EQ(QFileInfo(w->target()).absolutePath(), folder);
        EXPECT_EQ(readAll(QDir(folder).filePath(c.expected)), "hostile");
    }
    EXPECT_EQ(inFolder().size(), 4) << inFolder().join(',').toStdString();
    EXPECT_FALSE(QFileInfo::exists(home->path() + "/.bashrc"));
    EXPECT_FALSE(QFileInfo::exists(home->path() + "/bashrc"));
}

// 打开: the file arrives in the program's private folder and goes to the
// desktop's application for its type; a script goes to the download folder
// and only its folder is shown, never the script run or opened.
TEST_F(DownloadsGui, OpenHandsDocumentsToTheDesktopAndNeverAScript)
{
    UrlRecorder desktop({QStringLiteral("file")});
    server->setResponse("/dl/notes.txt", file("text/plain", "notes", {{"Content-Disposition", "attachment"}}));
    Answers open;
    open.prompt = QStringLiteral("open");
    DownloadWindow* w = clickLink("/dl/notes.txt", "/dl/notes.txt", open);
    ASSERT_TRUE(w);
    ASSERT_TRUE(finished(w));
    EXPECT_EQ(w->outcome(), DownloadWindow::Outcome::Completed) << w->statusText().toStdString();
    ASSERT_EQ(desktop.opened.size(), 1);
    const QString opened = desktop.opened.first().toLocalFile();
    EXPECT_EQ(QFileInfo(opened).fileName(), "notes.txt");
    EXPECT_TRUE(opened.startsWith(shell::ProgramTempFolder() + '/')) << opened.toStdString();
    EXPECT_EQ(readAll(opened), "notes");
    EXPECT_TRUE(inFolder().isEmpty());

    desktop.opened.clear();
    server->setResponse("/dl/setup.sh", file("application/x-sh", "#!/bin/sh\ntouch pwned\n",
                                              {{"Content-Disposition", "attachment"}}));
    w = clickLink("/dl/setup.sh", "/dl/setup.sh", open);
    ASSERT_TRUE(w);
    ASSERT_TRUE(finished(w));
    EXPECT_EQ(w->outcome(), DownloadWindow::Outcome::Completed);
    EXPECT_EQ(inFolder(), QStringList{"setup.sh"});
    const QFileInfo script(QDir(folder).filePath("setup.sh"));
    EXPECT_FALSE(script.permissions() & (QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther));
    ASSERT_EQ(desktop.opened.size(), 1);
    EXPECT_EQ(desktop.opened.first().toLocalFile(), folder);
    EXPECT_TRUE(w->statusText().contains("不会直接打开")) << w->statusText().toStdString();
    EXPECT_FALSE(w->findChild<QPushButton*>("open")->isEnabled());
}

} // namespace

// A page closed while the file it went to starts arriving: the engine may
// still hand the download over, naming a page that is gone. The browser
// asks about such a download as about any other and goes on; a page closed
// earlier takes its navigation with it. The page closes at steps of a few
// milliseconds after the server was asked, to meet the moment the file
// becomes a download.
TEST_F(DownloadsGui, APageClosedAsItsDownloadStartsLeavesTheDownloadAsked)
{
    server->setResponse("/dl/late.zip", file("application/zip", "zip"));
    server->setPage("/dl/page", "<html><body>page</body></html>");
    int asked = 0;
    for (int delay = 0; delay <= 120; delay += 4) {
        SCOPED_TRACE(delay);
        const int slot = open("/dl/page");
        frmBrowser* page = main->page(slot);
        ASSERT_TRUE(page);
        prompted = {};
        ModalSequence sequence([&](QWidget* w) {
            if (auto* prompt = qobject_cast<DownloadPrompt*>(w)) {
                ++prompted.count;
                prompted.name = prompt->findChild<QLabel*>("fileName")->text();
                QMetaObject::invokeMethod(
                    prompt, [prompt] { QTest::mouseClick(prompt->findChild<QPushButton*>("cancel"), Qt::LeftButton); },
                    Qt::QueuedConnection);
            }
        });
        server->clearRequests();
        page->webMe()->Navigate(url("/dl/late.zip"));
        ASSERT_TRUE(WaitFor([&] { return server->wasRequested("/dl/late.zip"); }, kWait));
        QTest::qWait(delay);
        main->UnloadBrowser(slot);
        ASSERT_FALSE(main->page(slot));
        // Asked about or never started; either way nothing stays of it.
        (void)WaitFor([&] { return prompted.count > 0; }, 1500);
        EXPECT_TRUE(WaitFor([&] { return !QApplication::activeModalWidget(); }, kWait));
        if (prompted.count > 0) {
            ++asked;
            EXPECT_EQ(prompted.name, QStringLiteral("late.zip"));
        }
        EXPECT_TRUE(WaitFor([&] { return inFolder().isEmpty(); }, kWait)) << inFolder().join(',').toStdString();
    }
    // Some closes met the moment (most do here): the case was tried.
    EXPECT_GT(asked, 0);
}
