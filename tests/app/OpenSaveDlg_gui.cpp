// The open and save dialogs driven as the user drives them: Qt's own dialog
// (not the desktop's), answered from inside its modal loop.
#include "app/OpenSaveDlg.h"
#include "app/mSharedWithUpdater.h"
#include "support/DialogDriver.h"
#include "support/QStringPrinter.h"
#include "support/TestFiles.h"
#include "support/Wait.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeView>
#include <functional>
#include <gtest/gtest.h>

namespace {

// What a driven dialog showed before it was answered.
struct Seen {
    QString title;
    QStringList filters;
    QString selectedFilter;
};

// Runs `show` (which opens a modal file dialog) and answers that dialog with
// `answer` from inside the dialog's own loop: a queued call waits there until
// the dialog is the active modal widget and answers it until it has closed.
// A dialog still open after the wait is rejected, so a failing answer cannot
// hang the test; `closedByAnswer` tells whether the answer closed it.
bool runDialog(const std::function<bool()>& show, const std::function<void(QFileDialog*)>& answer, Seen& seen,
               bool& closedByAnswer)
{
    closedByAnswer = false;
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            QPointer<QFileDialog> dialog;
            closedByAnswer = WaitFor([&] {
                if (!dialog) {
                    dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                    if (!dialog || !dialog->isVisible()) {
                        dialog = nullptr;
                        return false;
                    }
                    seen = {dialog->windowTitle(), dialog->nameFilters(), dialog->selectedNameFilter()};
                }
                if (dialog->isVisible())
                    answer(dialog);
                return !dialog->isVisible();
            });
            if (dialog && dialog->isVisible())
                dialog->reject();
        },
        Qt::QueuedConnection);
    return show();
}

void typeAndAccept(QFileDialog* d, const QString& name)
{
    auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->setText(name);
    static_cast<QDialog*>(d)->accept();
}

class OpenSaveDlgRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs); }

    QTemporaryDir dir;
    Seen seen;
    bool closed = false;
};

// Cancel keeps the caller's name, the custom title is shown once, and a
// confirmed file comes back as its path and its bare name, in both dialogs.
TEST_F(OpenSaveDlgRun, CancelKeepsTheNameAndEveryCallEmptiesTheTitle)
{
    ASSERT_TRUE(dir.isValid());
    QFile existing(dir.filePath(QStringLiteral("page.html")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();

    struct Case {
        bool open;
        QString defaultTitle;
        quint32 flags;
    };
    const Case cases[] = {
        {true, QStringLiteral("打开"), OpenSaveDlg::OFN_FILEMUSTEXIST},
        {false, QStringLiteral("保存"), OpenSaveDlg::OFN_OVERWRITEPROMPT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.open ? "open" : "save");
        OpenSaveDlg dlg;
        dlg.Filter = QStringLiteral("Html File(*.html;*.htm)|*.html;*.htm|All File|*.*");
        dlg.flags = c.flags;
        dlg.InitDir = dir.path();
        dlg.DialogTitle = QStringLiteral("导出");
        dlg.FileName = QStringLiteral("proposed.html");
        dlg.FileTitle = QStringLiteral("earlier.html");
        auto show = [&] { return c.open ? dlg.ShowOpen(nullptr) : dlg.ShowSave(nullptr); };

        EXPECT_FALSE(runDialog(show, [](QFileDialog* d) { d->reject(); }, seen, closed));
        EXPECT_TRUE(closed);
        EXPECT_EQ(seen.title, QStringLiteral("导出"));
        EXPECT_EQ(seen.filters,
                  QStringList({QStringLiteral("Html File (*.html *.htm)"), QStringLiteral("All File (*.*)")}));
        EXPECT_EQ(seen.selectedFilter, QStringLiteral("Html File (*.html *.htm)"));
        EXPECT_EQ(dlg.FileName, QStringLiteral("proposed.html"));
        EXPECT_EQ(dlg.FileTitle, QStringLiteral("earlier.html"));
        EXPECT_EQ(dlg.DialogTitle, QString());
        EXPECT_EQ(dlg.InitDir, dir.path());

        const QString typed = c.open ? QStringLiteral("page.html") : QStringLiteral("new page.html");
        EXPECT_TRUE(runDialog(show, [&](QFileDialog* d) { typeAndAccept(d, typed); }, seen, closed));
        EXPECT_TRUE(closed);
        EXPECT_EQ(seen.title, c.defaultTitle);
        EXPECT_EQ(dlg.FileName, dir.filePath(typed));
        EXPECT_EQ(dlg.FileTitle, typed);
        EXPECT_EQ(dlg.DialogTitle, QString());
    }
}

// Whatever its flags, the save dialog asks before a name typed with the
// keyboard replaces a file: Enter in the question (否 is the default) keeps
// the dialog open and the file; Escape then cancels; 是 (Y) confirms.
TEST_F(OpenSaveDlgRun, SaveAsksBeforeATypedNameReplacesAFile)
{
    const QString existing = dir.filePath(QStringLiteral("old.txt"));
    writeFile(existing, "kept");
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "yes" : "no");
        OpenSaveDlg dlg;
        dlg.Filter = QStringLiteral("文本文件(*.txt)|*.txt");
        dlg.InitDir = dir.path();
        QString question, defaultButton;
        bool stayedOpen = false;
        auto acted = std::make_shared<bool>(false);
        answerNextModal<QFileDialog>([&, acted](QFileDialog* d) {
            auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (*acted || !edit)
                return;
            *acted = true;
            QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(5, edit->height() / 2));
            QTest::keyClicks(edit, QStringLiteral("old.txt"));
            auto answered = std::make_shared<bool>(false);
            answerNextModal<QMessageBox>([&, answered](QMessageBox* box) {
                if (*answered)
                    return;
                *answered = true;
                question = box->text();
                defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
                QTest::keyClick(box, replace ? Qt::Key_Y : Qt::Key_Return);
            });
            QTest::keyClick(edit, Qt::Key_Return);
            stayedOpen = d->isVisible();
            if (stayedOpen)
                QTest::keyClick(edit, Qt::Key_Escape);
        });
        EXPECT_EQ(dlg.ShowSave(nullptr), replace);
        EXPECT_EQ(question, QDir::toNativeSeparators(existing) + QStringLiteral(" 已存在。\n要替换它吗？"));
        EXPECT_EQ(defaultButton, QStringLiteral("否(&N)"));
        EXPECT_EQ(stayedOpen, !replace);
        if (replace)
            EXPECT_EQ(dlg.FileName, existing);
        EXPECT_EQ(readFile(existing), QByteArray("kept"));
    }
}

TEST_F(OpenSaveDlgRun, SaveAppendsTheExtensionOfTheChosenFilter)
{
    OpenSaveDlg dlg;
    dlg.Filter = QStringLiteral("JPEG|*.jpg|PNG|*.png|所有文件|*.*");
    dlg.DefaultExt = QStringLiteral("jpg");
    dlg.InitDir = dir.path();
    dlg.flags = OpenSaveDlg::OFN_OVERWRITEPROMPT;
    ASSERT_TRUE(runDialog([&] { return dlg.ShowSave(nullptr); },
                          [](QFileDialog* d) { typeAndAccept(d, QStringLiteral("shot")); }, seen, closed));
    EXPECT_EQ(dlg.FileName, dir.filePath(QStringLiteral("shot.jpg")));
    EXPECT_EQ(dlg.FileTitle, QStringLiteral("shot.jpg"));

    ASSERT_TRUE(runDialog([&] { return dlg.ShowSave(nullptr); },
                          [](QFileDialog* d) {
                              d->selectNameFilter(QStringLiteral("PNG (*.png)"));
                              emit d->filterSelected(QStringLiteral("PNG (*.png)"));
                              typeAndAccept(d, QStringLiteral("shot2"));
                          },
                          seen, closed));
    EXPECT_EQ(dlg.FileName, dir.filePath(QStringLiteral("shot2.png")));
}

TEST_F(OpenSaveDlgRun, OpenReturnsALongPathWhole)
{
    const QString name(200, QLatin1Char('n'));
    const QString path = dir.filePath(name + QStringLiteral("/") + name + QStringLiteral(".txt"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(name)));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ASSERT_GT(path.size(), 255);

    OpenSaveDlg dlg;
    dlg.Filter = QStringLiteral("*.txt|*.txt");
    dlg.flags = OpenSaveDlg::OFN_FILEMUSTEXIST;
    dlg.FileName = path;
    ASSERT_TRUE(runDialog([&] { return dlg.ShowOpen(nullptr); },
                          [](QFileDialog* d) { static_cast<QDialog*>(d)->accept(); }, seen, closed));
    EXPECT_EQ(dlg.FileName, path);
    EXPECT_EQ(dlg.FileTitle, name + QStringLiteral(".txt"));
}

// The dialog speaks Chinese in every column of its detail view, also where
// the toolkit's own translations stop: the type of a folder and the dates.
TEST_F(OpenSaveDlgRun, DetailViewIsInChinese)
{
    LoadChineseLanguage();
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("子文件夹")));
    QFile file(dir.filePath(QStringLiteral("a.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("text");
    file.close();
    // The time set once the writes are done (closing after a write sets it).
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2026, 3, 4), QTime(5, 6)), QFileDevice::FileModificationTime));
    file.close();

    QStringList headers;
    QString folderType, fileDate;
    OpenSaveDlg dlg;
    dlg.Filter = QStringLiteral("*.*|*.*");
    dlg.InitDir = dir.path();
    runDialog([&] { return dlg.ShowOpen(nullptr); },
              [&](QFileDialog* d) {
                  d->setViewMode(QFileDialog::Detail);
                  auto* tree = d->findChild<QTreeView*>(QStringLiteral("treeView"));
                  if (!tree)
                      return;
                  const QAbstractItemModel* model = tree->model();
                  const QModelIndex root = tree->rootIndex();
                  for (int r = 0; r < model->rowCount(root); ++r) {
                      const QString name = model->index(r, 0, root).data().toString();
                      if (name == QStringLiteral("子文件夹"))
                          folderType = model->index(r, 2, root).data().toString();
                      if (name == QStringLiteral("a.txt"))
                          fileDate = model->index(r, 3, root).data().toString();
                  }
                  headers.clear();
                  for (int c = 0; c < 4; ++c)
                      headers.append(model->headerData(c, Qt::Horizontal).toString());
                  if (!folderType.isEmpty() && !fileDate.isEmpty())
                      d->reject();
              },
              seen, closed);
    EXPECT_TRUE(closed);
    EXPECT_EQ(folderType, QStringLiteral("文件夹"));
    EXPECT_EQ(fileDate, QStringLiteral("2026/3/4 05:06"));
    EXPECT_EQ(headers, QStringList({QStringLiteral("名称"), QStringLiteral("体积"), QStringLiteral("类型"),
                                    QStringLiteral("修改日期")}));
}

} // namespace
