// A favourites folder that cannot be changed: every operation of the
// organise dialog says what it could not do and the system's reason, and
// the folder stays exactly as it was. The failures are real: the folder
// carries the immutable flag, which stops the super-user too.
#include "platform/shell.h"
#include "platform/failurereason.h"
#include "platform/shelldlg.h"
#include "support/OrganiserDriver.h"
#include "support/Immutable.h"
#include "support/QStringPrinter.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"

#include <QDialog>
#include <QDirIterator>
#include <QInputDialog>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <cerrno>
#include <gtest/gtest.h>

namespace {

// Every entry below the folder with its bytes ("/" for a folder).
QMap<QString, QByteArray> listing(const QString& root)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        out[p.mid(root.size())] = QFileInfo(p).isDir() ? QByteArray("/") : readFile(p);
    }
    return out;
}

class FrozenFavorites : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(root + QStringLiteral("/B"));
        ASSERT_TRUE(shell::WriteInternetShortcut(root + QStringLiteral("/x.url"), QStringLiteral("http://127.0.0.1/x")));
        // The trash of the temporary home exists, so that only the
        // favourites folder can stop a deletion.
        QDir().mkpath(home.path() + QStringLiteral("/.local/share/Trash/files"));
        QDir().mkpath(home.path() + QStringLiteral("/.local/share/Trash/info"));
        before = listing(root);
    }

    TempHome home;
    const QString root = home.path() + QStringLiteral("/Favorites");
    QMap<QString, QByteArray> before;
};

} // namespace

TEST_F(FrozenFavorites, EachOperationSaysWhyAndChangesNothing)
{
    using namespace shelldlg;
    const QString x = root + QStringLiteral("/x.url");
    struct Case {
        const char* name;
        std::function<QString()> run;
        QString told; // how the message starts
    } cases[] = {
        {"创建文件夹", [&] { return OrganizeNewFolder(root, QStringLiteral("新文件夹")); },
         QStringLiteral("无法创建文件夹：") + root + QStringLiteral("/新文件夹：")},
        {"rename", [&] { return OrganizeRename(x, QStringLiteral("y")); }, QStringLiteral("无法重命名：") + x},
        {"move", [&] { return OrganizeMove(x, root + QStringLiteral("/B"), root); }, QStringLiteral("无法移动：") + x},
        {"delete", [&] { return OrganizeDelete(x); }, QStringLiteral("无法移到回收站：") + x},
    };
    ScopedImmutable frozen(root);
    if (!frozen.set)
        GTEST_SKIP() << "the file system here has no immutable flag";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString told = c.run();
        EXPECT_TRUE(told.startsWith(c.told)) << told.toStdString();
        EXPECT_TRUE(told.endsWith(qt_error_string(EPERM))) << told.toStdString();
        EXPECT_EQ(listing(root), before);
    }
}

// The dialog itself: 创建文件夹 in the frozen folder shows the reason and
// hands it to the program's log. The dialog starts on its first folder, B,
// which is where the new folder would go.
TEST_F(FrozenFavorites, NewFolderInTheDialogShowsAndLogsTheReason)
{
    ScopedImmutable frozen(root);
    ScopedImmutable frozenSub(root + QStringLiteral("/B"));
    if (!frozen.set || !frozenSub.set)
        GTEST_SKIP() << "the file system here has no immutable flag";
    QStringList told;
    QStringList logged;
    ModalSequence answers(newFolderInOrganiser(QStringLiteral("新文件夹"), told));
    shelldlg::DoOrganizeFavDlg(nullptr, root, [&](const QString& failure) { logged << failure; });
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("无法创建文件夹：") + root + QStringLiteral("/B/新文件夹："))) << told[0].toStdString();
    // Shown in Chinese, logged in the system's words.
    EXPECT_TRUE(told[0].endsWith(QStringLiteral("权限不足"))) << told[0].toStdString();
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].endsWith(qt_error_string(EPERM))) << logged[0].toStdString();
    EXPECT_EQ(failure::UserReason(logged[0]), told[0]);
    EXPECT_EQ(listing(root), before);
}
