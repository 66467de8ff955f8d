// The dialogs for adding a favourite and for moving one, answered as a user
// would.
#include "platform/shelldlg.h"
#include "support/DialogDriver.h"
#include "support/HangGuard.h"
#include "support/QStringPrinter.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <sys/stat.h>

TEST(AddFavoriteDialog, NameAndFolderMakeTheShortcutPath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath("Favorites");
    struct Case {
        const char* what;
        QString typed;    // replaces the offered name; null keeps it
        bool accept;
        QString expected; // relative to `folder`, empty for none
    };
    const Case cases[] = {
        {"offered name", QString(), true, "Page title.url"},
        {"slashes left out", "a/b/c", true, "abc.url"},
        {"cancelled", QString(), false, QString()},
        {"blank name cannot be accepted", "  ", true, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool okEnabled = true;
        answerNextModal<QDialog>([&](QDialog* d) {
            auto* name = d->findChild<QLineEdit*>("name");
            if (!name)
                return d->reject();
            if (!c.typed.isNull())
                name->setText(c.typed);
            okEnabled = d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled();
            if (c.accept && okEnabled)
                d->accept();
            else
                d->reject();
        });
        const QString path = shelldlg::DoAddToFavDlg(nullptr, folder, "Page title");
        EXPECT_EQ(path, c.expected.isEmpty() ? QString() : folder + "/" + c.expected);
        EXPECT_EQ(okEnabled, !c.typed.isNull() ? !c.typed.trimmed().isEmpty() : true);
    }
    EXPECT_TRUE(QDir(folder).exists()) << "the missing folder was created";
}

// A name under which something stands that is no favourite (a FIFO here,
// which an open would wait on for ever) is refused at 确定: a message box
// names the file and why, the dialog stays, nothing happens to what stands
// there, and another name is taken.
TEST(AddFavoriteDialog, ANameWhereAFifoStandsIsRefusedAndTheDialogStays)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath("Favorites");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString fifo = folder + "/Page title.url";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QString told;
    QString caption;
    bool stayed = false;
    int step = 0;
    ModalSequence answers([&](QWidget* shown) {
        if (auto* box = qobject_cast<QMessageBox*>(shown)) {
            told = box->text();
            caption = box->windowTitle();
            QMetaObject::invokeMethod(box, &QDialog::reject, Qt::QueuedConnection);
            return;
        }
        auto* d = qobject_cast<QDialog*>(shown);
        if (!d)
            return;
        if (step++ == 0) {
            // 确定 with the offered name: queued, so that the box it opens
            // is answered in its own loop.
            QMetaObject::invokeMethod(d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                                      &QPushButton::click, Qt::QueuedConnection);
            // Once the box is answered and gone, the dialog is the one in
            // front again: another name.
            auto* poll = new QTimer(d);
            QObject::connect(poll, &QTimer::timeout, d, [&, d, poll] {
                if (told.isEmpty() || QApplication::activeModalWidget() != d)
                    return;
                poll->stop();
                stayed = d->isVisible();
                d->findChild<QLineEdit*>("name")->setText("Other");
                d->accept();
            });
            poll->start(20);
        }
    });
    QString path;
    {
        HangGuard guard("the add dialog with a FIFO under its name");
        path = shelldlg::DoAddToFavDlg(nullptr, folder, "Page title");
    }
    EXPECT_TRUE(told.contains(QDir::toNativeSeparators(fifo))) << told.toStdString();
    EXPECT_TRUE(told.contains("命名管道")) << told.toStdString();
    EXPECT_EQ(caption, "添加到收藏夹");
    EXPECT_TRUE(stayed) << "the dialog closed on a refused name";
    EXPECT_EQ(path, folder + "/Other.url");
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

namespace {

// Every text a user reads in `w`: its title, labels, buttons, the entries of
// its lists, trees and boxes, and the headers shown.
QStringList textsIn(QWidget* w)
{
    QStringList texts{w->windowTitle()};
    for (auto* label : w->findChildren<QLabel*>())
        texts << label->text();
    for (auto* button : w->findChildren<QAbstractButton*>())
        texts << button->text();
    for (auto* box : w->findChildren<QComboBox*>())
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
    for (auto* view : w->findChildren<QTreeView*>()) {
        const QAbstractItemModel* model = view->model();
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
            for (int r = 0; r < model->rowCount(parent); ++r)
                for (int c = 0; c < model->columnCount(parent); ++c) {
                    if (view->isColumnHidden(c))
                        continue;
                    const QModelIndex i = model->index(r, c, parent);
                    texts << i.data().toString();
                    if (c == 0)
                        walk(i);
                }
        };
        walk(QModelIndex());
        if (!view->isHeaderHidden())
            for (int c = 0; c < model->columnCount(); ++c)
                if (!view->isColumnHidden(c))
                    texts << model->headerData(c, Qt::Horizontal).toString();
    }
    texts.removeAll(QString());
    return texts;
}

// The texts that hold a word in Latin letters ("Folder", "Dec", "OK").
QStringList englishIn(const QStringList& texts)
{
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    QStringList found;
    for (const QString& t : texts)
        if (word.match(t).hasMatch())
            found << t;
    return found;
}

// Favourites with folders in Chinese and a favourite in each.
struct FavoriteTree {
    FavoriteTree()
    {
        root = dir.filePath(QStringLiteral("Favorites"));
        for (const char* folder : {"新闻/体育", "新闻/财经", "工具"})
            QDir(root).mkpath(QString::fromUtf8(folder));
        for (const char* file : {"首页.url", "新闻/体育/球赛.url"}) {
            QFile f(root + QLatin1Char('/') + QString::fromUtf8(file));
            if (f.open(QIODevice::WriteOnly))
                f.write("[InternetShortcut]\r\nURL=http://127.0.0.1/\r\n");
        }
    }
    QString path(const char* relative) const { return root + QLatin1Char('/') + QString::fromUtf8(relative); }
    QTemporaryDir dir;
    QString root;
};

QStringList treeTexts(QTreeWidgetItem* item, const QString& indent = {})
{
    QStringList texts{indent + item->text(0)};
    for (int i = 0; i < item->childCount(); ++i)
        texts << treeTexts(item->child(i), indent + QStringLiteral("  "));
    return texts;
}

} // namespace

TEST(AddFavoriteDialog, FolderLabels)
{
    const QString root = QStringLiteral("/home/u/Favorites");
    const struct {
        QString folder;
        QString label;
    } cases[] = {
        {root, QStringLiteral("收藏夹")},
        {root + QStringLiteral("/"), QStringLiteral("收藏夹")},
        {root + QStringLiteral("/新闻"), QStringLiteral("新闻")},
        {root + QStringLiteral("/新闻/体育"), QStringLiteral("新闻/体育")},
        {root + QStringLiteral("/Favorites"), QStringLiteral("Favorites")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        EXPECT_EQ(shelldlg::FavoriteFolderLabel(root, c.folder), c.label);
    }
}

// What the dialog offers: the favourites as 收藏夹 (whatever the folder is
// called on disk) and its folders below, every text in Chinese.
TEST(AddFavoriteDialog, OffersTheFavouritesAsShouCangJia)
{
    FavoriteTree tree;
    QStringList folders;
    QStringList english;
    answerNextModal<QDialog>([&](QDialog* d) {
        auto* box = d->findChild<QComboBox*>("folder");
        for (int i = 0; box && i < box->count(); ++i)
            folders << box->itemText(i);
        english = englishIn(textsIn(d));
        d->reject();
    });
    EXPECT_EQ(shelldlg::DoAddToFavDlg(nullptr, tree.root, QStringLiteral("页面")), QString());
    EXPECT_EQ(folders, (QStringList{"收藏夹", "工具", "新闻", "新闻/体育", "新闻/财经"}));
    EXPECT_EQ(english, QStringList());
}

// 移至文件夹: the favourites' folders in a tree under 收藏夹, in Chinese
// only (no type or date column in English), the moved folder and what lies
// below it not offered, the entry's own folder chosen at first; 确定 takes
// the folder chosen, Esc takes none.
TEST(MoveToFolderDialog, OffersTheFoldersInChineseAndEscTakesNone)
{
    FavoriteTree tree;
    const struct {
        const char* moving;
        const char* answer;   // "esc", or the folder to choose ("" the root)
        QStringList offered;  // the tree, two blanks a level
        const char* chosenAtFirst;
        const char* expected; // null: none
    } cases[] = {
        {"新闻/体育/球赛.url", "工具", {"收藏夹", "  工具", "  新闻", "    体育", "    财经"}, "体育", "工具"},
        {"新闻", "", {"收藏夹", "  工具"}, "收藏夹", ""},
        {"首页.url", "esc", {"收藏夹", "  工具", "  新闻", "    体育", "    财经"}, "收藏夹", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moving);
        QStringList offered;
        QString chosenAtFirst;
        QStringList english;
        QString prompt;
        answerNextModal<QDialog>([&](QDialog* d) {
            auto* folders = d->findChild<QTreeWidget*>("folders");
            if (!folders)
                return d->reject();
            offered = treeTexts(folders->topLevelItem(0));
            chosenAtFirst = folders->currentItem() ? folders->currentItem()->text(0) : QString();
            english = englishIn(textsIn(d));
            prompt = d->findChild<QLabel*>()->text();
            const QString answer = QString::fromUtf8(c.answer);
            if (answer == QLatin1String("esc")) {
                QTest::keyClick(folders, Qt::Key_Escape);
                return;
            }
            const QList<QTreeWidgetItem*> found =
                answer.isEmpty() ? QList<QTreeWidgetItem*>{folders->topLevelItem(0)}
                                 : folders->findItems(answer, Qt::MatchExactly | Qt::MatchRecursive);
            if (found.size() == 1)
                folders->setCurrentItem(found.first());
            QTest::keyClick(folders, Qt::Key_Return);
            if (d->isVisible())
                d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        const QString chosen = shelldlg::ChooseFavoriteFolder(nullptr, tree.root, tree.path(c.moving));
        EXPECT_EQ(offered, c.offered);
        EXPECT_EQ(chosenAtFirst, QString::fromUtf8(c.chosenAtFirst));
        EXPECT_EQ(english, QStringList());
        EXPECT_TRUE(prompt.contains(QFileInfo(QString::fromUtf8(c.moving)).completeBaseName())) << prompt.toStdString();
        if (!c.expected)
            EXPECT_EQ(chosen, QString());
        else
            EXPECT_EQ(chosen, *c.expected ? tree.path(c.expected) : QDir(tree.root).absolutePath());
    }
}

// The organise dialog's 移至文件夹 takes that dialog: the favourite chosen
// moves into the folder chosen there.
TEST(MoveToFolderDialog, TheOrganiseDialogMovesThroughIt)
{
    FavoriteTree tree;
    bool askedInTree = false;
    ModalSequence answers([&](QWidget* shown) {
        if (shown->objectName() == QLatin1String("frmOrganizeFav")) {
            QMetaObject::invokeMethod(
                shown,
                [shown, &tree] {
                    auto* view = shown->findChild<QTreeView*>("tvwFolder");
                    auto* model = qobject_cast<QFileSystemModel*>(view->model());
                    view->setCurrentIndex(model->index(tree.path("首页.url")));
                    shown->findChild<QPushButton*>("cmdMove")->click();
                    // Back from the move: the organiser closes.
                    QMetaObject::invokeMethod(shown, [shown] { static_cast<QDialog*>(shown)->accept(); },
                                              Qt::QueuedConnection);
                },
                Qt::QueuedConnection);
        } else if (shown->objectName() == QLatin1String("dlgMoveToFolder")) {
            askedInTree = true;
            auto* folders = shown->findChild<QTreeWidget*>("folders");
            const QList<QTreeWidgetItem*> found = folders->findItems("财经", Qt::MatchExactly | Qt::MatchRecursive);
            if (found.size() == 1)
                folders->setCurrentItem(found.first());
            QMetaObject::invokeMethod(
                shown, [shown] { static_cast<QDialog*>(shown)->accept(); }, Qt::QueuedConnection);
        } else if (auto* d = qobject_cast<QDialog*>(shown)) {
            QMetaObject::invokeMethod(d, [d] { d->reject(); }, Qt::QueuedConnection);
        }
    });
    QStringList failed;
    shelldlg::DoOrganizeFavDlg(nullptr, tree.root, [&](const QString& f) { failed << f; });
    EXPECT_TRUE(askedInTree);
    EXPECT_EQ(failed, QStringList());
    EXPECT_TRUE(QFileInfo::exists(tree.path("新闻/财经/首页.url")));
    EXPECT_FALSE(QFileInfo::exists(tree.path("首页.url")));
}
