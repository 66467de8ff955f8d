// The prompt and the download window on a real screen, with screenshots in
// build/tests/screens.
#include "updater/Frm_update.h"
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
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace updater;

namespace {

QString screenshotPath(const QString& name)
{
    QDir().mkpath(QStringLiteral(CORVANE_BINARY_DIR "/tests/screens"));
    return QStringLiteral(CORVANE_BINARY_DIR "/tests/screens/") + name;
}

// Every text of a label or button fits in its box.
void ExpectTextFits(QWidget* widget)
{
    EXPECT_LE(widget->sizeHint().width(), widget->width() + 2) << widget->metaObject()->className();
}

TEST(UpdaterGui, PromptNamesTheVersionOnTop)
{
    QTemporaryDir dir;
    frmUpdate prompt(dir.path() + u'/');
    prompt.setAttribute(Qt::WA_DeleteOnClose, false);
    prompt.show();
    prompt.Text1->setText(QStringLiteral("2.0.1"));
    ASSERT_TRUE(WaitFor([&] { return prompt.isVisible() && prompt.Label1->text().endsWith(QStringLiteral(" 2.0.1")); }));
    EXPECT_TRUE(prompt.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(prompt.Text1->isVisible());
    EXPECT_TRUE(prompt.Command1->hasFocus() || prompt.Command1->isDefault());
    for (QWidget* w : {static_cast<QWidget*>(prompt.Label1), static_cast<QWidget*>(prompt.Check1),
                       static_cast<QWidget*>(prompt.Command1), static_cast<QWidget*>(prompt.Command2)})
        ExpectTextFits(w);
    QTest::qWait(50);
    ASSERT_TRUE(prompt.grab().save(screenshotPath(QStringLiteral("updater_prompt.png"))));
}

TEST(UpdaterGui, DownloadWindowDrawsTheBarAndStatus)
{
    QTemporaryDir dir;
    HttpTestServer server;
    ASSERT_TRUE(server.start());
    qputenv("CORVANE_UPDATE_SERVER", server.url(QStringLiteral("/")).toString().toUtf8());
    const QByteArray base = server.url(QStringLiteral("/")).toString().toUtf8();
    server.setPage("/ver.txt", "1.1");
    server.setPage("/FileList.txt", base + "files/normal.png#/theme/normal.png#");
    // Part of the file arrives, then the transfer stalls.
    HttpTestServer::Response slow;
    slow.contentType = "image/png";
    slow.body = QByteArray(1368, 'p');
    slow.headers = {{"Content-Length", "3000"}};
    slow.neverFinish = true;
    server.setResponse("/files/normal.png", slow);

    auto* window = new Frm_update(dir.path() + u'/');
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->show();
    window->Form_Load();
    ASSERT_TRUE(WaitFor([&] { return window->Label1->text().contains(QStringLiteral("46%")); }))
        << window->Label1->text().toStdString();
    EXPECT_EQ(window->Label1->text(), QStringLiteral("正在下载文件 normal.png， 46% of 2k"));
    ExpectTextFits(window->Label1);
    QTest::qWait(50);
    const QImage shot = window->grab().toImage();
    ASSERT_TRUE(shot.save(screenshotPath(QStringLiteral("updater_download.png"))));
    // The bar covers the left 46% of the control and not the rest.
    const QRect bar = window->DL->geometry();
    const int y = bar.center().y();
    EXPECT_EQ(shot.pixelColor(bar.left() + bar.width() / 5, y), window->DL->ForeColor());
    EXPECT_EQ(shot.pixelColor(bar.left() + bar.width() * 4 / 5, y), window->DL->BackColor());
    EXPECT_NE(window->DL->ForeColor(), window->DL->BackColor());
    // Nothing reached the program folder while the file is incomplete.
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/theme/normal.png")));
    delete window;
    qunsetenv("CORVANE_UPDATE_SERVER");
}

} // namespace
