// The program's file dialogs as a user meets them in the real window
// (Xvfb), keys and clicks sent to the widgets that have them: the page's
// 另存为 (Ctrl+S) and the 打开 dialog (Ctrl+O) speak Chinese, and a file
// that exists is replaced only after the user said so; the bookmark export
// proposes a file that does not exist and asks before it replaces one.
#include "CommandsFixture.h"

#include "favorites/frmFavImportExport.h"
#include "input/mGetMessage.h"
#include "support/DialogDriver.h"
#include "support/QStringPrinter.h"
#include "support/TempHome.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeView>
#include <functional>
#include <memory>

namespace {

// Runs `act` once on the next modal window of type W, from inside its loop,
// once the window is active (without a window manager it is asked to be).
template <typename W>
void onNextModal(std::function<void(W*)> act)
{
    auto done = std::make_shared<bool>(false);
    answerNextModal<W>([done, act](W* w) {
        if (*done)
            return;
        if (!w->isActiveWindow()) {
            w->activateWindow();
            return;
        }
        *done = true;
        act(w);
    });
}

// The file name box of a file dialog, clicked into and emptied with the
// keyboard, then `name` typed.
QLineEdit* typeName(QFileDialog* d, const QString& name)
{
    auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!edit)
        return nullptr;
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(5, edit->height() / 2));
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, name);
    return edit;
}

class SaveDialogsGui : public CommandsFixture {
protected:
    void SetUp() override
    {
        CommandsFixture::SetUp();
        ASSERT_TRUE(server.start());
        server.setPage("/p", "<html><head><title>Saved: a/b</title></head><body>page body</body></html>");
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
        InstallMessageHook();
    }
    static QWidget* proxy()
    {
        frmBrowser* f = page(mainGlobals().gActivePage);
        return f ? f->webMe()->InputWidget() : nullptr;
    }
    void clickIntoPage()
    {
        ASSERT_TRUE(WaitFor([&] { return proxy() && proxy()->isVisible(); }));
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
        ASSERT_TRUE(ClickUntil(proxy, QPoint(300, 100),
                               [&] { return mainGlobals().gFocusState == 101 && proxy()->hasFocus(); }));
    }

    HttpTestServer server;
    TempHome home;
};

// Ctrl+S in a page: the program's dialog "保存网页" with Chinese types and
// the page's title as the name, in the documents folder. An existing file
// typed and Enter pressed brings the question; Enter there (否 is the
// default) keeps the file and the dialog; 是 replaces it with the page.
TEST_F(SaveDialogsGui, PageSaveAsAsksBeforeReplacingAFile)
{
    const QString docs = home.path() + QStringLiteral("/Documents");
    ASSERT_TRUE(QDir().mkpath(docs));
    const QString existing = docs + QStringLiteral("/old.mht");
    writeFile(existing, "kept");
    ASSERT_GT(openLoadedFrom(server, "/p"), 0);
    clickIntoPage();

    QString title, proposed, folder, question;
    QStringList filters;
    bool stayedOpen = false;
    onNextModal<QFileDialog>([&](QFileDialog* d) {
        title = d->windowTitle();
        filters = d->nameFilters();
        folder = d->directory().absolutePath();
        auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        proposed = edit ? edit->text() : QString();
        QLineEdit* typed = typeName(d, QStringLiteral("old.mht"));
        if (!typed)
            return;
        onNextModal<QMessageBox>([&](QMessageBox* box) {
            question = box->text();
            QTest::keyClick(box, Qt::Key_Return);
        });
        QTest::keyClick(typed, Qt::Key_Return);
        stayedOpen = d->isVisible();
        QTest::keyClick(typed, Qt::Key_Escape);
    });
    QTest::keyClick(proxy(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return !title.isEmpty() && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(title, QStringLiteral("保存网页"));
    EXPECT_EQ(filters, QStringList({QStringLiteral("Web 档案，单个文件 (*.mht)"), QStringLiteral("网页，全部 (*.htm *.html)"),
                                    QStringLiteral("网页，仅 HTML (*.htm *.html)")}));
    EXPECT_EQ(proposed, QStringLiteral("Saved: a_b.mht"));
    EXPECT_EQ(folder, QFileInfo(docs).absoluteFilePath());
    EXPECT_TRUE(question.contains(QStringLiteral("old.mht 已存在"))) << question.toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral("要替换它吗"))) << question.toStdString();
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(readFile(existing), QByteArray("kept"));

    // 是: the page takes the file's place.
    clickIntoPage();
    bool asked = false;
    onNextModal<QFileDialog>([&](QFileDialog* d) {
        QLineEdit* typed = typeName(d, QStringLiteral("old.mht"));
        if (!typed)
            return;
        onNextModal<QMessageBox>([&](QMessageBox* box) {
            asked = true;
            QTest::keyClick(box, Qt::Key_Y);
        });
        QTest::keyClick(typed, Qt::Key_Return);
    });
    QTest::keyClick(proxy(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(WaitFor([&] { return asked && !QApplication::activeModalWidget(); }));
    EXPECT_TRUE(WaitFor([&] { return readFile(existing).contains("page body"); }, 20000)) << readFile(existing).left(200).toStdString();
}

// Ctrl+O: the 打开 dialog names its types in Chinese, its buttons and
// labels are Chinese, and its date column shows whole dates.
TEST_F(SaveDialogsGui, OpenDialogIsChineseAndShowsWholeDates)
{
    writeFile(dir.filePath(QStringLiteral("a.html")), "<html></html>");
    ASSERT_GT(openLoadedFrom(server, "/p"), 0);
    clickIntoPage();
    QStringList filters, labels;
    QString date;
    int dateWidth = 0, columnWidth = 0;
    onNextModal<QFileDialog>([&](QFileDialog* d) {
        filters = d->nameFilters();
        for (QFileDialog::DialogLabel l : {QFileDialog::LookIn, QFileDialog::FileName, QFileDialog::FileType,
                                           QFileDialog::Accept, QFileDialog::Reject})
            labels << d->labelText(l);
        d->setDirectory(dir.path());
        d->setViewMode(QFileDialog::Detail);
        auto* tree = d->findChild<QTreeView*>(QStringLiteral("treeView"));
        if (tree && WaitFor([&] {
                const QModelIndex root = tree->rootIndex();
                for (int r = 0; r < tree->model()->rowCount(root); ++r)
                    if (tree->model()->index(r, 0, root).data().toString() == QStringLiteral("a.html")) {
                        date = tree->model()->index(r, 3, root).data().toString();
                        return !date.isEmpty();
                    }
                return false;
            })) {
            dateWidth = tree->fontMetrics().horizontalAdvance(date);
            columnWidth = tree->header()->sectionSize(3);
        }
        QTest::keyClick(d, Qt::Key_Escape);
    });
    QTest::keyClick(proxy(), Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return !filters.isEmpty() && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(filters, QStringList({QStringLiteral("网页文件 (*.html *.htm)"), QStringLiteral("所有文件 (*.*)")}));
    EXPECT_EQ(labels, QStringList({QStringLiteral("查找范围："), QStringLiteral("文件名(&N)："),
                                   QStringLiteral("文件类型："), QStringLiteral("打开(&O)"), QStringLiteral("取消")}));
    EXPECT_TRUE(date.contains(QLatin1Char('/'))) << date.toStdString();
    // The text and the cell's margins fit the column.
    EXPECT_GE(columnWidth, dateWidth + 12) << date.toStdString();
}

// File > 导出收藏夹...: the file proposed is one that does not exist (the
// user's bookmarks.html is there); typing the existing one and clicking
// 导出 asks, and 否 leaves it as it was.
TEST_F(SaveDialogsGui, BookmarkExportNeverReplacesAFileUnasked)
{
    const QString mine = home.path() + QStringLiteral("/bookmarks.html");
    writeFile(mine, "my own bookmarks");
    main->move(20, 20);
    QString proposed, question, result;
    bool exported = false;
    onNextModal<QDialog>([&](QDialog* d) {
        auto* box = d->findChild<QLineEdit*>(QStringLiteral("txtFile"));
        auto* go = d->findChild<QPushButton*>(QStringLiteral("cmdRun"));
        if (!box || !go)
            return;
        proposed = box->text();
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, mine);
        onNextModal<QMessageBox>([&](QMessageBox* q) {
            question = q->text();
            QTest::mouseClick(q->button(QMessageBox::No), Qt::LeftButton);
        });
        QTest::mouseClick(go, Qt::LeftButton);
        result = d->findChild<QLabel*>(QStringLiteral("lblResult"))->text();
        exported = QFileInfo::exists(home.path() + QStringLiteral("/bookmarks (1).html"));
        d->reject();
    });
    HMENU file = GetSubMenu(uikitGlobals().gMainMenu, 0);
    clickWhenShown(file, -1, 9);
    const QPoint at = main->mapToGlobal(QPoint(40, 40));
    TrackPopupMenu(file, 0, at.x(), at.y(), main.get());
    ASSERT_TRUE(WaitFor([&] { return !proposed.isEmpty() && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(proposed, home.path() + QStringLiteral("/bookmarks (1).html"));
    EXPECT_TRUE(question.contains(QStringLiteral("bookmarks.html 已存在"))) << question.toStdString();
    EXPECT_EQ(readFile(mine), QByteArray("my own bookmarks"));
    EXPECT_EQ(result, QString());
    EXPECT_FALSE(exported);
}

} // namespace
