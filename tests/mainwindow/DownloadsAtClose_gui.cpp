// Downloads in a real main window: while one is under way the status bar
// says so, and closing the browser asks first (取消 keeps the browser and
// the download, 关闭 ends both and leaves no part file); a new page that
// turned into a download closes, and no page that shows something does.
#include "app/AppGlobals.h"
#include "app/mDownloads.h"
#include "favorites/cClosedPages.h"
#include "mainwindow/MDIFrmMain.h"
#include "mainstate/MainGlobals.h"
#include "pagehost/cLBrowser.h"
#include "pagehost/frmBrowser.h"
#include "platform/cmnctrl_statusbar.h"
#include "platform/webctl_Download.h"
#include "platform/webctl_WebBrowserControl.h"
#include "support/DialogDriver.h"
#include "support/HttpTestServer.h"
#include "support/ScopedEnv.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/qtestspontaneevent.h>
#include <gtest/gtest.h>

using webctl::Downloads;

namespace {

// A real main window with a page of the local server, downloads saved in a
// temporary home's download folder.
class DownloadsInWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        ASSERT_TRUE(dir.isValid());
        resetMainGlobals();
        resetAppGlobals();
        appGlobals().gAppPath = dir.path() + QLatin1Char('/');
        appGlobals().gErrorLog.setLogFile(dir.filePath(QStringLiteral("Error.Log")));
        env.set("CORVANE_REGISTRY_DIR", QFile::encodeName(dir.filePath(QStringLiteral("registry"))));
        env.set("CORVANE_FAVORITES_DIR", QFile::encodeName(dir.filePath(QStringLiteral("Favorites"))));
        folder = home.path() + QStringLiteral("/Downloads");
        ASSERT_TRUE(QDir().mkpath(folder));
        InstallDownloadServices();
        ASSERT_TRUE(server.start());
        main = new MDIFrmMain;
        alive = main;
        main->MDIForm_Load(QStringLiteral("about:blank"));
        main->setGeometry(20, 20, 1000, 700);
        main->show();
        main->FinishStartSave();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    }
    void TearDown() override
    {
        for (webctl::DownloadWindow* d : Downloads::instance()->Windows())
            delete d;
        delete alive.data();
        resetMainGlobals();
    }
    // Opens the page at `path` in a new tab and waits until it has loaded.
    frmBrowser* openPage(const QString& path)
    {
        bool back = false;
        const QString address = server.url(path).toString();
        const int slot = main->NewWebbrowser(address, nullptr, back, false, -1, false);
        EXPECT_GT(slot, 0);
        if (slot <= 0)
            return nullptr;
        frmBrowser* page = mainGlobals().gPages[size_t(slot)]->webForm;
        EXPECT_TRUE(page);
        if (!page)
            return nullptr;
        EXPECT_TRUE(WaitFor([&] { return page->webMe()->LocationURL() == address && !page->webMe()->Busy(); }, 30000));
        return page;
    }
    // Clicks into the page until the server is asked for `path`.
    bool clickUntilRequested(frmBrowser* page, const QByteArray& path)
    {
        main->activateWindow();
        if (!QTest::qWaitForWindowActive(main))
            return false;
        // Clicked again only while the click did nothing: neither the
        // request nor a new page (a second click on a link to a new page
        // would open a second one).
        const int pagesBefore = mainGlobals().gPageCount;
        for (int i = 0; i < 20; ++i) {
            QWidget* input = page->webMe()->InputWidget();
            QTest::mouseMove(input, {100, 100});
            QTest::mouseClick(input, Qt::LeftButton, {}, {100, 100});
            if (WaitFor([&] { return server.wasRequested(path) || mainGlobals().gPageCount != pagesBefore; }, 1000))
                return WaitFor([&] { return server.wasRequested(path); }, 30000);
        }
        return false;
    }

    QTemporaryDir dir;
    TempHome home;
    ScopedEnv env;
    QString folder;
    HttpTestServer server;
    MDIFrmMain* main = nullptr;
    QPointer<MDIFrmMain> alive;
};

TEST_F(DownloadsInWindow, StatusBarTellsAndClosingAsksFirst)
{
    server.setPage("/page", "<html><body style=\"margin:0\"><a href=\"/big.zip\" style=\"display:block;"
                            "width:500px;height:400px\">file</a></body></html>");
    HttpTestServer::Response stall;
    stall.contentType = "application/zip";
    stall.body = QByteArray(256 * 1024, 'a');
    stall.announcedLength = 10 * 1024 * 1024;
    stall.neverFinish = true;
    server.setResponse("/big.zip", stall);
    frmBrowser* page = openPage(QStringLiteral("/page"));
    ASSERT_TRUE(page);

    // Enter in the prompt and in the save dialog; the question at the
    // close: 取消 the first time, 关闭 the second.
    int questions = 0;
    QString questionText;
    ModalSequence answers([&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            if (box->objectName() != QLatin1String("DownloadsRunningQuestion"))
                return;
            questionText = box->text();
            const QString button = ++questions == 1 ? QStringLiteral("取消") : QStringLiteral("关闭(&C)");
            QMetaObject::invokeMethod(
                box,
                [box, button] {
                    for (QAbstractButton* b : box->buttons())
                        if (b->text() == button)
                            QTest::mouseClick(b, Qt::LeftButton);
                },
                Qt::QueuedConnection);
            return;
        }
        QMetaObject::invokeMethod(
            w,
            [w] {
                QWidget* focus = w->focusWidget() ? w->focusWidget() : w;
                if (auto* d = qobject_cast<QFileDialog*>(w))
                    focus = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                QTest::keyClick(focus, Qt::Key_Return);
            },
            Qt::QueuedConnection);
    });
    ASSERT_TRUE(clickUntilRequested(page, "/big.zip"));
    ASSERT_TRUE(WaitFor([&] { return Downloads::instance()->Running() == 1; }, 30000));
    webctl::DownloadWindow* w = Downloads::instance()->Windows().last();
    // The engine writes under the download's temporary name (with an ending
    // of its own while the file arrives).
    ASSERT_TRUE(WaitFor(
        [&] {
            const QStringList there = QDir(folder).entryList(QDir::Files | QDir::Hidden);
            return there.size() == 1 && there.first().startsWith(QFileInfo(w->partPath()).fileName());
        },
        30000));
    CmnStatusBar* bar = main->StatusBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->GetText(1), QStringLiteral("正在下载 1 个文件"));

    // The user closes the window: asked, 取消 keeps the browser and the
    // download.
    QCloseEvent userClose;
    QSpontaneKeyEvent::setSpontaneous(&userClose);
    qApp->notify(main, &userClose);
    EXPECT_FALSE(userClose.isAccepted());
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(questionText.contains(QStringLiteral("1 个文件正在下载"))) << questionText.toStdString();
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(Downloads::instance()->Running(), 1);

    // Asked again; 关闭 closes the browser and cancels the download.
    main->close();
    EXPECT_EQ(questions, 2);
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(Downloads::instance()->Running(), 0);
    EXPECT_TRUE(WaitFor([&] { return QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }, 30000))
        << QDir(folder).entryList(QDir::Files | QDir::Hidden).join(',').toStdString();
}

// A link with target=_blank (or a pop-up) that turns into a download would
// leave an empty page: that page closes as a page's own window.close()
// closes it, and, having shown nothing, stays out of 最近关闭. A page that
// shows something stays: the page the link is in, and a new window that
// showed a document before its script led it to the file.
TEST_F(DownloadsInWindow, APageMadeOnlyForADownloadCloses)
{
    server.setResponse("/file.zip", [] {
        HttpTestServer::Response r;
        r.contentType = "application/zip";
        r.body = "zip";
        return r;
    }());
    server.setPage("/shows", "<html><head><title>shows</title></head><body>hello"
                             "<script>onload=function(){setTimeout(function(){location.href='/file.zip'},300)}</script>"
                             "</body></html>");
    const struct {
        const char* why;
        QByteArray attributes;
        QByteArray href;
        int newPagesLeft;
        bool save = false;
    } cases[] = {
        {"a new page for the file", "target=\"_blank\"", "/file.zip", 0},
        {"a new page for the file, saved", "target=\"_blank\"", "/file.zip", 0, true},
        {"a pop-up for the file", "onclick=\"window.open('/file.zip');return false\"", "#", 0},
        {"the link's own page", "", "/file.zip", 0},
        {"a new page that showed a document first", "target=\"_blank\"", "/shows", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        for (int i = 1; i <= kMaxPages; ++i)
            if (mainGlobals().gPages[size_t(i)])
                main->UnloadBrowser(i);
        server.setPage("/page", "<html><head><title>links</title></head><body style=\"margin:0\"><a href=\"" + c.href
                                    + "\" " + c.attributes
                                    + " style=\"display:block;width:500px;height:400px\">file</a></body></html>");
        frmBrowser* page = openPage(QStringLiteral("/page"));
        ASSERT_TRUE(page);
        QPointer<frmBrowser> linkPage(page);
        const int closedBefore = gClosedPages().count();
        const int pagesBefore = mainGlobals().gPageCount;
        int prompts = 0;
        const QString button = c.save ? QStringLiteral("save") : QStringLiteral("cancel");
        ModalSequence answers([&](QWidget* w) {
            if (auto* prompt = qobject_cast<webctl::DownloadPrompt*>(w)) {
                ++prompts;
                QMetaObject::invokeMethod(
                    prompt,
                    [prompt, button] { QTest::mouseClick(prompt->findChild<QPushButton*>(button), Qt::LeftButton); },
                    Qt::QueuedConnection);
            } else if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
                QMetaObject::invokeMethod(
                    dialog,
                    [dialog] {
                        QTest::keyClick(dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")), Qt::Key_Return);
                    },
                    Qt::QueuedConnection);
            }
        });
        server.clearRequests();
        // A page that shows a document first asks for the file once it has
        // loaded.
        ASSERT_TRUE(clickUntilRequested(page, "/file.zip"));
        ASSERT_TRUE(WaitFor([&] { return prompts == 1 && !QApplication::activeModalWidget(); }, 30000));
        // The empty page closes as soon as the download is known, before
        // the prompt shows: once it is answered, the pages are as they stay.
        EXPECT_EQ(mainGlobals().gPageCount, pagesBefore + c.newPagesLeft);
        EXPECT_TRUE(linkPage) << "the page with the link closed";
        EXPECT_EQ(gClosedPages().count(), closedBefore);
        if (c.save) {
            // The download goes on without the page that made it.
            const QString saved = QDir(folder).filePath(QStringLiteral("file.zip"));
            EXPECT_TRUE(WaitFor([&] { return QFileInfo(saved).size() == 3; }, 30000));
            QFile::remove(saved);
        }
    }
}

} // namespace
