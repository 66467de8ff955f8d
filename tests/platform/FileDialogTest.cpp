/*
 * Converts filter pairs to Qt's filter syntax and drives the open and save dialogs, then checks
 * what comes back in OPENFILENAME. A dialog test fills the record and hands answerNextModal a
 * callback before it makes the call, because the call does not return until that callback has
 * closed the QFileDialog. File carries the proposed name in and the chosen path out.
 */
#include "platform/filedialog.h"
#include "support/DialogDriver.h"
#include "support/QStringPrinter.h"
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace filedialog;

// Types a name into the dialog's file name box, as the user would.
void typeFileName(QFileDialog* d, const QString& name)
{
    // The object name is that of the line edit in Qt's own dialog widget. A failed ASSERT leaves
    // only this helper, so the caller's callback still runs on to close the dialog.
    auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->setText(name);
}

TEST(FileDialogFilter, PairsBecomeQtFilters)
{
    // Pairs may be separated by NUL instead of |. In that form a | is plain text, so the
    // description A|B stays whole.
    const QChar nul(0);
    struct Case {
        QString pairs;
        QString qt;
    };
    // A last part without a partner is dropped, as "odd" is, and a pair with an empty pattern
    // gives no filter.
    const Case cases[] = {
        {QStringLiteral("*.txt|*.txt|*.*|*.*"), QStringLiteral("*.txt (*.txt);;*.* (*.*)")},
        {QStringLiteral("Text (*.txt)|*.txt"), QStringLiteral("Text (*.txt)")},
        {QStringLiteral("所有文件(*.*)|*.*"), QStringLiteral("所有文件 (*.*)")},
        // Each pattern shows once, also when the description names it.
        {QStringLiteral("Html File(*.html;*.htm)|*.html;*.htm|All File|*.*"),
         QStringLiteral("Html File (*.html *.htm);;All File (*.*)")},
        {QStringLiteral("JPEG|*.jpg;*.jpeg|PNG|*.png"),
         QStringLiteral("JPEG (*.jpg *.jpeg);;PNG (*.png)")},
        {QStringLiteral("JPEG") + nul + QStringLiteral("*.jpg") + nul + QStringLiteral("A|B")
             + nul + QStringLiteral("*.b") + nul + nul,
         QStringLiteral("JPEG (*.jpg);;A|B (*.b)")},
        {QStringLiteral("*.ini|*.ini|odd"), QStringLiteral("*.ini (*.ini)")},
        {QStringLiteral("no pattern|"), QString()},
        {QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QtFilterFromPairs(c.pairs), c.qt) << c.pairs.toStdString();
}

class FileDialogRun : public ::testing::Test {
protected:
    QTemporaryDir dir;
};

TEST_F(FileDialogRun, CancelLeavesTheNameUnchanged)
{
    OPENFILENAME ofn;
    ofn.Filter = QStringLiteral("*.txt|*.txt");
    ofn.File = QStringLiteral("proposed.txt");
    answerNextModal<QFileDialog>([](QFileDialog* d) { d->reject(); });
    EXPECT_FALSE(GetOpenFileName(nullptr, ofn));
    EXPECT_EQ(ofn.File, QStringLiteral("proposed.txt"));
}

TEST_F(FileDialogRun, SaveAppendsTheExtensionOfTheChosenFilter)
{
    OPENFILENAME ofn;
    ofn.Title = QStringLiteral("保存网页截图");
    ofn.Filter = QStringLiteral("JPEG|*.jpg|PNG|*.png|所有文件|*.*");
    ofn.DefExt = QStringLiteral("jpg");
    ofn.InitialDir = dir.path();
    ofn.Flags = OFN_OVERWRITEPROMPT;
    QString title;
    answerNextModal<QFileDialog>([&](QFileDialog* d) {
        title = d->windowTitle();
        typeFileName(d, QStringLiteral("shot"));
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so
        // QFileDialog's own version still runs.
        static_cast<QDialog*>(d)->accept();
    });
    ASSERT_TRUE(GetSaveFileName(nullptr, ofn));
    EXPECT_EQ(title, QStringLiteral("保存网页截图"));
    EXPECT_EQ(ofn.File, dir.filePath(QStringLiteral("shot.jpg")));

    // The first run left the full path of shot.jpg here, which would go in as the next proposal.
    ofn.File.clear();
    answerNextModal<QFileDialog>([&](QFileDialog* d) {
        d->selectNameFilter(QStringLiteral("PNG (*.png)"));
        // The filter is chosen from code, so the signal that a user's choice brings is sent by
        // hand.
        emit d->filterSelected(QStringLiteral("PNG (*.png)"));
        typeFileName(d, QStringLiteral("shot2"));
        static_cast<QDialog*>(d)->accept();
    });
    ASSERT_TRUE(GetSaveFileName(nullptr, ofn));
    EXPECT_EQ(ofn.File, dir.filePath(QStringLiteral("shot2.png")));
}

TEST_F(FileDialogRun, OpenReturnsALongPathWhole)
{
    // Each name stays at 204 characters or fewer, within the usual limit of 255 for one name,
    // while the whole path exceeds 255.
    QString name(200, QLatin1Char('n'));
    QString path = dir.filePath(name + QStringLiteral("/") + name + QStringLiteral(".txt"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(name)));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ASSERT_GT(path.size(), 255);

    OPENFILENAME ofn;
    ofn.Filter = QStringLiteral("*.txt|*.txt");
    ofn.Flags = OFN_FILEMUSTEXIST;
    ofn.File = path;
    answerNextModal<QFileDialog>([](QFileDialog* d) { static_cast<QDialog*>(d)->accept(); });
    ASSERT_TRUE(GetOpenFileName(nullptr, ofn));
    EXPECT_EQ(ofn.File, path);
}

} // namespace
