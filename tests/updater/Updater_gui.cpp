// The prompt and the download window on a real screen, with screenshots in
// build/tests/screens.
#include "updater/Frm_update.h"
#include "updater/cUpdaterStart.h"
#include "updater/bkDLControl.h"
#include "app/cINIFile.h"
#include "updater/frmUpdate.h"
#include "updater/mUpdate.h"

#include "tests/support/HttpTestServer.h"
#include "tests/support/Wait.h"

#include <QLineEdit>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace updater;

namespace {

// The folder is made on each call, because QPixmap::save creates no missing folders and would just
// return false.
QString screenshotPath(const QString& name)
{
    QDir().mkpath(QStringLiteral(CORVANE_BINARY_DIR "/tests/screens"));
    return QStringLiteral(CORVANE_BINARY_DIR "/tests/screens/") + name;
}

// Every text of a label or button fits in its box.
void ExpectTextFits(QWidget* widget)
{
    // Two pixels of slack are allowed: a hint of 102 passes in a width of 100, 103 fails. The
    // class name in the message tells which widget was too narrow.
    EXPECT_LE(widget->sizeHint().width(), widget->width() + 2) << widget->metaObject()->className();
}

TEST(UpdaterGui, PromptNamesTheVersionOnTop)
{
    QTemporaryDir dir;
    frmUpdate prompt(dir.path() + u'/');
    // The prompt lives on the stack, so Qt must not delete it when it closes.
    prompt.setAttribute(Qt::WA_DeleteOnClose, false);
    prompt.show();
    // The version goes in through the hidden Text1 after the window is up, and the wait ends when
    // Label1 has taken it over.
    prompt.Text1->setText(QStringLiteral("2.0.1"));
    ASSERT_TRUE(WaitFor([&] { return prompt.isVisible() && prompt.Label1->text().endsWith(QStringLiteral(" 2.0.1")); }));
    EXPECT_TRUE(prompt.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(prompt.Text1->isVisible());
    // Either one will do, since keyboard focus also depends on the window system activating the
    // window.
    EXPECT_TRUE(prompt.Command1->hasFocus() || prompt.Command1->isDefault());
    for (QWidget* w : {static_cast<QWidget*>(prompt.Label1), static_cast<QWidget*>(prompt.Check1),
                       static_cast<QWidget*>(prompt.Command1), static_cast<QWidget*>(prompt.Command2)})
        ExpectTextFits(w);
    ASSERT_TRUE(prompt.grab().save(screenshotPath(QStringLiteral("updater_prompt.png"))));
}

// A release of one picture, theme/normal.png, that the server answers as
// given; the update server's address is set for the test.
bool ServeOnePicture(HttpTestServer& server, const HttpTestServer::Response& picture)
{
    if (!server.start())
        return false;
    // The address is known once the server has started. It ends in a slash, so "files/normal.png"
    // is appended as it is; the list entry then pairs that address with the target path, each
    // closed by "#".
    const QByteArray base = server.url(QStringLiteral("/")).toString().toUtf8();
    qputenv("CORVANE_UPDATE_SERVER", base);
    server.setPage("/ver.txt", "1.1");
    server.setPage("/FileList.txt", base + "files/normal.png#/theme/normal.png#");
    server.setResponse("/files/normal.png", picture);
    return true;
}

TEST(UpdaterGui, DownloadWindowDrawsTheBarAndStatus)
{
    QTemporaryDir dir;
    HttpTestServer server;
    // Part of the file arrives, then the transfer stalls.
    HttpTestServer::Response slow;
    slow.contentType = "image/png";
    // 1368 of 3000 bytes is 45.6%, shown as 46%, and 3000 / 1024 is 2.9, shown as 2k. Since the
    // response never finishes, the window stands at these figures while it is examined.
    slow.body = QByteArray(1368, 'p');
    slow.headers = {{"Content-Length", "3000"}};
    slow.neverFinish = true;
    ASSERT_TRUE(ServeOnePicture(server, slow));

    auto* window = new Frm_update(dir.path() + u'/');
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->show();
    window->Form_Load();
    ASSERT_TRUE(WaitFor([&] { return window->Label1->text().contains(QStringLiteral("46%")); }))
        << window->Label1->text().toStdString();
    EXPECT_EQ(window->Label1->text(), QStringLiteral("正在下载文件 normal.png， 46% of 2k"));
    ExpectTextFits(window->Label1);
    const QImage shot = window->grab().toImage();
    ASSERT_TRUE(shot.save(screenshotPath(QStringLiteral("updater_download.png"))));
    // The bar covers the left 46% of the control and not the rest.
    const QRect bar = window->DL->geometry();
    const int y = bar.center().y();
    // The samples lie at 20% and 80% of the width, well to either side of the edge at 46%. In a
    // bar 300 wide they are 60 and 240 pixels in, with the edge near 138.
    EXPECT_EQ(shot.pixelColor(bar.left() + bar.width() / 5, y), window->DL->ForeColor());
    EXPECT_EQ(shot.pixelColor(bar.left() + bar.width() * 4 / 5, y), window->DL->BackColor());
    // With equal colours the two samples above would prove nothing about the bar's length.
    EXPECT_NE(window->DL->ForeColor(), window->DL->BackColor());
    // Nothing reached the program folder while the file is incomplete.
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/theme/normal.png")));
    // Deleted by hand as delete-on-close is off, and while the server, a local of this test, still
    // exists.
    delete window;
    qunsetenv("CORVANE_UPDATE_SERVER");
}

TEST(UpdaterGui, FailureWindowSaysWhyUnderItsStatusLine)
{
    QTemporaryDir dir;
    HttpTestServer server;
    // The picture comes in chunks, and the connection ends before the last.
    HttpTestServer::Response cut;
    cut.contentType = "image/png";
    cut.body = QByteArray(1368, 'p');
    // The body goes out as 1000 and 368 bytes. All 1368 arrive, as the reason text below confirms,
    // so what marks the transfer as broken is the missing end of the chunked body.
    cut.chunkSize = 1000;
    cut.end = HttpTestServer::Response::End::BreakOff;
    ASSERT_TRUE(ServeOnePicture(server, cut));

    auto* window = new Frm_update(dir.path() + u'/');
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    // The spy is attached before Form_Load. Its wait() counts signals that arrive during the wait,
    // so the failure has to come through the event loop, after Form_Load has returned.
    QSignalSpy finished(window, &Frm_update::Finished);
    window->show();
    window->Form_Load();
    ASSERT_TRUE(finished.wait(15000));
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    EXPECT_EQ(window->Label1->text(), QStringLiteral("升级失败"));
    const QString reason = window->LabelReason->text();
    EXPECT_TRUE(reason.startsWith(QStringLiteral("下载 theme/normal.png 失败："))) << reason.toStdString();
    EXPECT_TRUE(reason.contains(QStringLiteral("(after 1368 bytes)"))) << reason.toStdString();
    // The reason is shown whole, below the status line, inside the window.
    ASSERT_TRUE(WaitFor([&] { return window->LabelReason->isVisible(); }));
    const QRect line = window->LabelReason->geometry();
    EXPECT_GE(line.top(), window->Label1->geometry().bottom());
    // The reason wraps, so its height is checked against what the text needs at the label's actual
    // width; a lower label would cut off the last line.
    EXPECT_GE(line.height(), window->LabelReason->heightForWidth(line.width()));
    EXPECT_TRUE(window->rect().contains(line)) << window->height() << ' ' << line.bottom();
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/theme/normal.png")));
    // A failed download leaves no staging folder behind either.
    EXPECT_FALSE(QFileInfo::exists(dir.path() + u'/' + kStagingFolder));
    ASSERT_TRUE(window->grab().save(screenshotPath(QStringLiteral("updater_failure.png"))));
    delete window;
    qunsetenv("CORVANE_UPDATE_SERVER");
}

TEST(UpdaterGui, QuestionsHaveTheBrowsersChineseButtons)
{
    cUpdaterStart::PrepareApplication();
    QStringList buttons;
    // Ask blocks until the box is answered, so the answer has to come from inside the box's own
    // event loop. The timer polls every 10 ms until a modal message box is up.
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Stopped first, so the box is read and answered once. The texts are copied before the
        // click, which closes the box and lets Ask return false.
        answer.stop();
        for (QAbstractButton* button : box->buttons())
            buttons << button->text();
        box->button(QMessageBox::No)->click();
    });
    answer.start();
    EXPECT_FALSE(hooks().Ask(nullptr, kUpdaterTitle, QStringLiteral("发现新版本 2.0,您是否现在升级 ?")));
    EXPECT_TRUE(buttons.contains(QStringLiteral("是(&Y)"))) << buttons.join(u' ').toStdString();
    EXPECT_TRUE(buttons.contains(QStringLiteral("否(&N)"))) << buttons.join(u' ').toStdString();
}

} // namespace
