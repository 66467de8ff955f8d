// What the start tells the user and in which language: the message boxes of
// a damaged store and of a program folder that cannot be written, the
// toolkit's own dialogs in Chinese, and the engine's error pages in Chinese.
#include "app/AppGlobals.h"
#include "program/mMain.h"
#include "app/mStores.h"
#include "support/EngineEnv.h"
#include "support/QStringPrinter.h"
#include "support/Wait.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTcpServer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

namespace {

QList<QMessageBox*> shownMessageBoxes()
{
    QList<QMessageBox*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            out.append(box);
    return out;
}

// The start's warnings show one after the other, never on top of each
// other; what waits for them (the default-browser question) comes after the
// last one has been closed.
TEST(StartupMessages, DamagedStoresAndUnwritableFolderAreToldOnceOneAfterTheOther)
{
    QWidget owner;
    owner.show();
    QStringList order;
    ReportStoreProblems(&owner,
                        {SetAsideStore{QStringLiteral("Config.dat"), QStringLiteral("/p/Config.dat.damaged-20260304-050607")}},
                        false, QStringLiteral("/p/"));
    AfterStartWarnings(&owner, [&] {
        EXPECT_TRUE(shownMessageBoxes().isEmpty());
        order.append(QStringLiteral("question"));
    });
    EXPECT_TRUE(StartWarningsPending());
    for (const char* begins : {"以下文件已损坏", "程序文件夹不能写入"}) {
        // One at a time: the next one is not shown while this one is.
        ASSERT_TRUE(WaitFor([] { return shownMessageBoxes().size() == 1; }));
        QMessageBox* box = shownMessageBoxes().first();
        EXPECT_EQ(box->windowTitle(), QStringLiteral("澜钧浏览器"));
        // The browser goes on while the message is read.
        EXPECT_FALSE(box->isModal());
        EXPECT_TRUE(box->text().startsWith(QString::fromUtf8(begins))) << box->text().toStdString();
        if (order.isEmpty())
            EXPECT_TRUE(box->text().contains(QStringLiteral("/p/Config.dat.damaged-20260304-050607")));
        order.append(box->text().left(4));
        EXPECT_EQ(order.count(QStringLiteral("question")), 0);
        box->close();
        ASSERT_TRUE(WaitFor([&] { return !shownMessageBoxes().contains(box); }));
    }
    ASSERT_TRUE(WaitFor([&] { return order.size() == 3; }));
    EXPECT_EQ(order.last(), QStringLiteral("question"));
    EXPECT_FALSE(StartWarningsPending());
    EXPECT_TRUE(shownMessageBoxes().isEmpty());

    // Nothing to tell, nothing shown, nothing waits.
    ReportStoreProblems(&owner, {}, true, QStringLiteral("/p/"));
    EXPECT_TRUE(shownMessageBoxes().isEmpty());
    bool ran = false;
    AfterStartWarnings(&owner, [&] { ran = true; });
    EXPECT_TRUE(ran);
}

// The language is loaded once for this whole executable.
class ChineseLanguage : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        SetEngineTestEnvironment();
        LoadChineseLanguage();
    }
};

TEST_F(ChineseLanguage, ToolkitDialogsSpeakChinese)
{
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Save)->text(), QStringLiteral("保存"));

    // The open dialog the program shows (Qt's own, not the desktop's).
    QFileDialog dialog(nullptr, QStringLiteral("打开"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.show();
    ASSERT_TRUE(WaitFor([&] { return dialog.isVisible(); }));
    auto* box = dialog.findChild<QDialogButtonBox*>();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    EXPECT_EQ(box->button(QDialogButtonBox::Open)->text(), QStringLiteral("打开(&O)"));
    dialog.close();
}

TEST_F(ChineseLanguage, EngineErrorPagesSpeakChinese)
{
    // A port nobody listens on: the engine shows its error page.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    QWebEngineView view;
    view.resize(600, 400);
    view.show();
    bool finished = false;
    QObject::connect(view.page(), &QWebEnginePage::loadFinished, [&](bool) { finished = true; });
    view.load(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
    ASSERT_TRUE(WaitFor([&] { return finished; }, 30000));
    QString text;
    ASSERT_TRUE(WaitFor(
        [&] {
            view.page()->toPlainText([&](const QString& t) { text = t; });
            return WaitFor([&] { return !text.isEmpty(); }, 2000)
                && text.contains(QStringLiteral("ERR_CONNECTION_REFUSED"));
        },
        30000))
        << text.toStdString();
    // "无法访问此网站": Chinese words in the engine's page, no English ones.
    EXPECT_TRUE(text.contains(QStringLiteral("无法访问"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("This site can"))) << text.toStdString();
}

} // namespace
