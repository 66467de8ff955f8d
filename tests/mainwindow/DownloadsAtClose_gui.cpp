// A download under way in a real main window: the status bar says so, and
// closing the browser asks first; 取消 keeps the browser and the download,
// 关闭 ends both and leaves no part file.
#include "app/AppGlobals.h"
#include "app/mDownloads.h"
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

TEST(DownloadsAtCloseGui, StatusBarTellsAndClosingAsksFirst)
{
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    resetMainGlobals();
    resetAppGlobals();
    appGlobals().gAppPath = dir.path() + QLatin1Char('/');
    appGlobals().gErrorLog.setLogFile(dir.filePath(QStringLiteral("Error.Log")));
    TempHome home;
    ScopedEnv env;
    env.set("CORVANE_REGISTRY_DIR", QFile::encodeName(dir.filePath(QStringLiteral("registry"))));
    env.set("CORVANE_FAVORITES_DIR", QFile::encodeName(dir.filePath(QStringLiteral("Favorites"))));
    const QString folder = home.path() + QStringLiteral("/Downloads");
    ASSERT_TRUE(QDir().mkpath(folder));
    InstallDownloadServices();

    HttpTestServer server;
    ASSERT_TRUE(server.start());
    server.setPage("/page", "<html><body style=\"margin:0\"><a href=\"/big.zip\" style=\"display:block;"
                            "width:500px;height:400px\">file</a></body></html>");
    HttpTestServer::Response stall;
    stall.contentType = "application/zip";
    stall.body = QByteArray(256 * 1024, 'a');
    stall.announcedLength = 10 * 1024 * 1024;
    stall.neverFinish = true;
    server.setResponse("/big.zip", stall);

    auto* main = new MDIFrmMain;
    QPointer<MDIFrmMain> alive(main);
    main->MDIForm_Load(QStringLiteral("about:blank"));
    main->setGeometry(20, 20, 1000, 700);
    main->show();
    main->FinishStartSave();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    bool back = false;
    const QString address = server.url(QStringLiteral("/page")).toString();
    const int slot = main->NewWebbrowser(address, nullptr, back, false, -1, false);
    ASSERT_GT(slot, 0);
    frmBrowser* page = mainGlobals().gPages[size_t(slot)]->webForm;
    ASSERT_TRUE(page);
    ASSERT_TRUE(WaitFor([&] { return page->webMe()->LocationURL() == address && !page->webMe()->Busy(); }, 30000));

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
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    bool started = false;
    for (int i = 0; i < 20 && !started; ++i) {
        QWidget* input = page->webMe()->InputWidget();
        QTest::mouseMove(input, {100, 100});
        QTest::mouseClick(input, Qt::LeftButton, {}, {100, 100});
        started = WaitFor([&] { return server.wasRequested("/big.zip"); }, 1000);
    }
    ASSERT_TRUE(started);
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
    for (webctl::DownloadWindow* d : Downloads::instance()->Windows())
        delete d;
    delete alive.data();
    resetMainGlobals();
}
