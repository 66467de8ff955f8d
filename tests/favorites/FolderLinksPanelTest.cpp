// The folder links panel: where it goes, how high it gets, and the links of
// one folder level it is built from.
#include "app/AppGlobals.h"
#include "favorites/frmFloatSubFav.h"
#include "favorites/mFavMenu.h"
#include "favorites/mFavorites.h"
#include "support/ScopedEnv.h"
#include "support/TestFiles.h"
#include "platform/shell.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(FolderLinksPanel, StaysOnTheScreen)
{
    const QSize screen(1280, 1024);
    const QSize win(160, 300);
    // The far edge allowed for a corner is screen minus window: 1280 - 160 = 1120 across and 1024
    // - 300 = 724 down. So (1200, 900) is pulled back to (1120, 724), a negative corner goes to 0,
    // and a corner exactly on the limit stays.
    struct Case {
        QPoint at, want;
    } cases[] = {
        {{100, 100}, {100, 100}}, {{1200, 900}, {1120, 724}}, {{-30, -5}, {0, 0}}, {{1120, 724}, {1120, 724}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frmFloatSubFav::KeepOnScreen(c.at, win, screen), c.want);
    // A window larger than the screen keeps its corner on the screen.
    EXPECT_EQ(frmFloatSubFav::KeepOnScreen({50, 50}, QSize(2000, 2000), screen), QPoint(0, 0));
}

TEST(FolderLinksPanel, HeightFollowsItemsUpToTheScreen)
{
    EXPECT_EQ(frmFloatSubFav::ListHeight(3, 18, 1024), 54);
    EXPECT_EQ(frmFloatSubFav::ListHeight(0, 18, 1024), 0);
    // 500 rows of 18 would need 9000, so the height is capped at the screen's 1024 less 100.
    EXPECT_EQ(frmFloatSubFav::ListHeight(500, 18, 1024), 924);
}

TEST(FolderLinksPanel, BuiltFromOneFolderLevelInNameOrder)
{
    QTemporaryDir dir;
    ScopedEnv env;
    // The favourites tables and the app settings are global, so what an earlier test left there
    // would shift the indices expected below.
    resetFavoriteTables();
    resetAppGlobals();
    const QString root = dir.filePath(QStringLiteral("fav"));
    QDir().mkpath(root + QStringLiteral("/sub"));
    // Written out of name order, so that a, b, c below can only come from sorting.
    for (const char* n : {"c", "a", "b"})
        shell::WriteInternetShortcut(root + QStringLiteral("/sub/%1.url").arg(QLatin1String(n)),
                                     QStringLiteral("http://127.0.0.1/%1").arg(QLatin1String(n)));
    shell::WriteInternetShortcut(root + QStringLiteral("/top.url"), QStringLiteral("http://127.0.0.1/top"));
    appGlobals().gFavUseDefaultPath = 0;
    appGlobals().gFavCustomPath = root;
    const HMENU menu = CreatePopupMenu();
    favoriteTables().hMnuFavorite = menu;
    RefreshFavoriteTables(1);
    // Levels are read one at a time, parent first: reading folder 0 enters "sub" as folder 1,
    // whose menu handle is taken next.
    EnumerateFavFolder(0); // the Favourites menu opened
    const HMENU sub = favoriteTables().gFavFolders[1].MenuHandle;
    EnumerateFavFolder(1);
    QVector<int> links;
    CollectFolderLinks(sub, links);
    // Link indices run on across folders in reading order: "top" took 1 with the root, then a, b
    // and c took 2, 3 and 4.
    EXPECT_EQ(links, (QVector<int>{2, 3, 4}));
    QVector<int> rootLinks;
    CollectFolderLinks(menu, rootLinks);
    // Links of a subfolder are not gathered, though "sub" has been read by now.
    EXPECT_EQ(rootLinks, QVector<int>{1});

    frmFloatSubFav* panel = ShowFolderLinksPanel(sub);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("sub"));
    ASSERT_EQ(panel->Links().size(), 3);
    EXPECT_EQ(panel->Links()[0].Title, QStringLiteral("a"));
    EXPECT_EQ(panel->Links()[2].Url, QStringLiteral("http://127.0.0.1/c"));
    EXPECT_EQ(panel->List()->topLevelItemCount(), 3);
    QString tip;
    panel->m_cTvw_SetTip(reinterpret_cast<qintptr>(panel->List()->topLevelItem(1)), tip);
    EXPECT_EQ(tip, QStringLiteral("b\r\nhttp://127.0.0.1/b"));
    // A refresh leaves the panel's copy as it is.
    QFile::remove(root + QStringLiteral("/sub/a.url"));
    RefreshFavoriteTables(1);
    EXPECT_EQ(panel->Links().size(), 3);
    // A menu that names no folder: no caption, no links.
    frmFloatSubFav* none = ShowFolderLinksPanel(12345);
    EXPECT_TRUE(none->windowTitle().isEmpty());
    EXPECT_TRUE(none->Links().isEmpty());
    delete panel;
    delete none;
    DestroyMenu(menu);
    resetFavoriteTables();
}
