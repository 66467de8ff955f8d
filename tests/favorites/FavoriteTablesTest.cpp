// The favourites folder read into the tables, the Favourites menu and the
// tree: order, cutting, lazy reading, empty folders, hidden entries, bad
// files and folders that go away; and the decisions of the menus.
#include "app/AppGlobals.h"
#include "favorites/cTvwFavorite.h"
#include "favorites/frmFloatSubFav.h"
#include "favorites/mFavMenu.h"
#include "mainstate/MainGlobals.h"
#include "pagehost/ShellSettings.h"
#include "support/DialogDriver.h"
#include "support/HangGuard.h"
#include "support/MainFormStub.h"
#include "favorites/mFavorites.h"
#include "platform/cmnctrl_views.h"
#include "platform/codepage.h"
#include "support/ScopedEnv.h"
#include "support/Wait.h"
#include "support/TestFiles.h"
#include "uikit/UikitGlobals.h"
#include "uikit/mMenuItemAccess.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTreeWidgetItem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

void makeLink(const QString& path, const QString& url)
{
    writeFile(path, "[InternetShortcut]\r\nURL=" + url.toUtf8() + "\r\n");
}

// Asks by position and not by id, so that separators and submenus can be read like any other item.
// A separator gives an empty string, which is what the "" entries in the expected lists stand for.
QString itemText(HMENU menu, int pos)
{
    QString s;
    GetMenuStringW(menu, UINT(pos), &s, 1024, MF_BYPOSITION);
    return s;
}

// Gives each test a favourites folder in a temporary directory and registers its own menu and tree
// in the global tables. The functions under test take no menu or tree as argument; they fill the
// ones found there. Tests put files below root first and refresh afterwards, as a refresh alone
// reads nothing while the tree is hidden.
class FavoriteTablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The tables and the settings are global to the process, so what an earlier test left in
        // them must go before this one sets its own.
        resetFavoriteTables();
        resetAppGlobals();
        root = dir.filePath(QStringLiteral("fav"));
        QDir().mkpath(root);
        // The default folder is redirected into the temporary directory too, so a fall back to it
        // stays off the real one. It is named here but not created, which the test of the root
        // relies on.
        env.set("CORVANE_FAVORITES_DIR", QFile::encodeName(dir.filePath(QStringLiteral("system"))));
        AppGlobals& a = appGlobals();
        // The slash at the end belongs to the value: the expected paths of relative folders are
        // built as gAppPath followed directly by "fav2".
        a.gAppPath = dir.path() + QLatin1Char('/');
        a.gFavUseDefaultPath = 0;
        a.gFavCustomPath = root;
        menu = CreatePopupMenu();
        // Items that stand at the top of the menu before any favourite. Tests count positions from
        // kFavKeptItems, and the ids from 900 keep clear of the link ids, which start at 10001.
        for (int i = 0; i < kFavKeptItems; ++i)
            AppendMenuW(menu, MF_STRING, quintptr(900 + i), QStringLiteral("kept%1").arg(i));
        FavoriteTables& t = favoriteTables();
        t.hMnuFavorite = menu;
        t.tree = &tree;
    }
    void TearDown() override
    {
        // The menu is freed here by hand, while the tree goes with the fixture. The tables refer
        // to both, so they are reset before the tree is destroyed.
        DestroyMenu(menu);
        resetFavoriteTables();
        resetAppGlobals();
    }
    // A refresh, then the Favourites menu opened (which reads the root).
    static void refreshAndOpen(int level)
    {
        // The refresh only prepares the tables; folder 0 is the root, and enumerating it is what
        // opening the Favourites menu does. Settings such as gFavShowHiddenFile must be in place
        // before this call.
        RefreshFavoriteTables(level);
        ASSERT_TRUE(EnumerateFavFolder(0));
    }
    QStringList menuTexts(HMENU m) const
    {
        QStringList out;
        for (int i = 0; i < GetMenuItemCount(m); ++i)
            out << itemText(m, i);
        return out;
    }

    QTemporaryDir dir;
    ScopedEnv env;
    QString root;
    HMENU menu = 0;
    // Stays hidden unless a test shows it, and that matters: with a visible tree a refresh reads
    // the root at once instead of waiting for the menu.
    CmnTreeView tree;
};

} // namespace

// A caption of up to 43 bytes is kept, because 40 bytes and "..." take 43 as well and cutting
// would save nothing. From 44 bytes on it is cut to at most 40 and the dots are added.
TEST(FavoriteDecisions, CaptionsCutAt40BytesOfCodePage936)
{
    // Lengths count bytes, with two for a Chinese character: 22 of them make 44 bytes and are cut
    // to 20 characters, while 21 and an "x" make 43 and stay whole.
    struct Case {
        QString name;
        QString shown;
    } cases[] = {
        {QString(43, QLatin1Char('a')), QString(43, QLatin1Char('a'))},
        {QString(44, QLatin1Char('a')), QString(40, QLatin1Char('a')) + QStringLiteral("...")},
        // 39 ASCII bytes and a Chinese character of two: the character that
        // the 40th byte would split is dropped.
        {QString(39, QLatin1Char('b')) + QStringLiteral("中中中"), QString(39, QLatin1Char('b')) + QStringLiteral("...")},
        {QString(22, QChar(0x4E2D)), QString(20, QChar(0x4E2D)) + QStringLiteral("...")},
        {QString(21, QChar(0x4E2D)) + QLatin1Char('x'), QString(21, QChar(0x4E2D)) + QLatin1Char('x')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FavMenuCaption(c.name), c.shown) << c.name.toStdString();
}

TEST(FavoriteDecisions, ColumnBreaks)
{
    // A column is 54 rows here, and breaks fall at 54 * n - 1: 53, 107, 161. The next would be
    // 215, past the 170 items.
    EXPECT_EQ(MenuBreakPositions(1080, 19, 170), (QVector<int>{53, 107, 161}));
    // Positions count from 0, so 53 items end at position 52 and the break at 53 has no item to
    // sit on. One item more and it appears.
    EXPECT_EQ(MenuBreakPositions(1080, 19, 53), QVector<int>{});
    EXPECT_EQ(MenuBreakPositions(1080, 19, 54), QVector<int>{53});
    EXPECT_EQ(MenuBreakPositions(768, 20, 100), (QVector<int>{34, 69}));
    // A screen too low for a column, and below a row height of 0, give no breaks. The second must
    // also not end in a division by zero.
    EXPECT_EQ(MenuBreakPositions(60, 19, 100), QVector<int>{});
    EXPECT_EQ(MenuBreakPositions(1080, 0, 100), QVector<int>{});
}

// Link n has the id 10000 + n, valid from 1 to the number of links: with 3 links 10003 opens the
// third, while 10004 and 10000 give the empty command. The ids 43, 9998 and 9999 are fixed
// commands and do not depend on the links, as the cases with 0 links show.
TEST(FavoriteDecisions, CommandIds)
{
    using K = FavCommandKind;
    struct Case {
        int id, links;
        FavCommand want;
    } cases[] = {
        {10001, 3, {K::OpenLink, 1}}, {10003, 3, {K::OpenLink, 3}}, {10004, 3, {}}, {10000, 3, {}},
        {10001, 0, {}},               {43, 3, {K::Organize, 0}},    {9998, 0, {K::OpenFolderLinks, 0}},
        {9999, 0, {K::ShowFolderLinks, 0}}, {34, 3, {}},            {0, 3, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FavCommandFor(c.id, c.links), c.want) << c.id;
}

// A true first argument outweighs the rest: the same pairs that give NavigateCurrent and
// NewAfterCurrent with false both give NewAtEnd with true. A count of 0 also gives NewAtEnd.
TEST(FavoriteDecisions, WhereAFavouriteOpens)
{
    using W = FavOpenWay;
    const QString blank = QStringLiteral("about:blank");
    const QString page = QStringLiteral("http://127.0.0.1/a");
    EXPECT_EQ(FavOpenDecision(false, 1, blank), W::NavigateCurrent);
    EXPECT_EQ(FavOpenDecision(false, 2, page), W::NewAfterCurrent);
    EXPECT_EQ(FavOpenDecision(true, 1, blank), W::NewAtEnd);
    EXPECT_EQ(FavOpenDecision(true, 2, page), W::NewAtEnd);
    EXPECT_EQ(FavOpenDecision(false, 0, QString()), W::NewAtEnd);
}

// Relative folders are taken from the application's path, with either kind of slash, and ".." is
// resolved out of the result. A custom folder that is missing or empty gives the default folder
// instead.
TEST_F(FavoriteTablesTest, RootResolvesFromTheSettings)
{
    // The target of the three relative spellings. It has to exist, since a custom folder that does
    // not is replaced by the default.
    QDir().mkpath(dir.filePath(QStringLiteral("fav2")));
    const QString app = appGlobals().gAppPath;
    const QString system = dir.filePath(QStringLiteral("system"));
    struct Case {
        int32_t useDefault;
        QString custom;
        QString want;
        int32_t useDefaultAfter;
    } cases[] = {
        {1, root, system, 1},
        {0, root, root, 0},
        {0, QStringLiteral("./fav2"), app + QStringLiteral("fav2"), 0},
        {0, QStringLiteral(".\\fav2"), app + QStringLiteral("fav2"), 0},
        {0, QStringLiteral("../") + QDir(dir.path()).dirName() + QStringLiteral("/fav2"), dir.filePath(QStringLiteral("fav2")), 0},
        {0, dir.filePath(QStringLiteral("missing")), system, 1},
        {0, QString(), system, 1},
    };
    for (const Case& c : cases) {
        // A fresh variable for each case, because the function writes to it: on falling back it
        // turns 0 into 1, so that the setting agrees with the folder really used.
        int32_t use = c.useDefault;
        EXPECT_EQ(ResolveFavoriteRoot(use, c.custom, app), c.want) << c.custom.toStdString();
        EXPECT_EQ(use, c.useDefaultAfter) << c.custom.toStdString();
    }
    // Nothing in the fixture or this test makes this folder, so it is resolving to the default
    // that creates it.
    EXPECT_TRUE(QFileInfo(system).isDir());
}

TEST_F(FavoriteTablesTest, RootLevelFillsMenuTreeAndTables)
{
    // Created out of order and in mixed case on purpose. Sorting that ignores case gives A, ab, b;
    // plain byte order would also put A first, but the links below have to show "Alpha" before
    // "zeta" with different extensions too.
    for (const char* f : {"b", "A", "ab", "中"})
        QDir(root).mkdir(QString::fromUtf8(f));
    makeLink(root + QStringLiteral("/zeta.url"), QStringLiteral(" http://127.0.0.1:1/z "));
    // The extension in capitals must count as a link and be cut from the title as well; notes.txt
    // must not appear anywhere.
    makeLink(root + QStringLiteral("/Alpha.URL"), QStringLiteral("https://127.0.0.1:2/a"));
    writeFile(root + QStringLiteral("/notes.txt"), "x");
    RefreshFavoriteTables(1);
    const FavoriteTables& t = favoriteTables();
    // Nothing is read until the menu opens or the tree is shown.
    EXPECT_EQ(GetMenuItemCount(menu), kFavKeptItems);
    EXPECT_EQ(t.gFavLinkCount, 0);
    EXPECT_FALSE(t.gFavFolders[0].Enumerated);
    EXPECT_EQ(tree.topLevelItemCount(), 0);
    ASSERT_TRUE(EnumerateFavFolder(0));
    EXPECT_EQ(t.gFavoritePath, root);
    // Folders come first, then links, then a separator and the two commands for this level: 4 + 2
    // + 3 = 9 items after the kept ones. The count after the second refresh below rests on the
    // same sum.
    EXPECT_EQ(menuTexts(menu).mid(kFavKeptItems),
              (QStringList{"A", "ab", "b", QStringLiteral("中"), "Alpha", "zeta", "", QStringLiteral("打开本层链接"),
                           QStringLiteral("分离本层链接")}));
    EXPECT_EQ(GetMenuData(menu), kFavMenuMark);
    // Both tables count from 1 for their entries. Folder 0 is the root and is not part of
    // gFavFolderCount, so the four subfolders are 1 to 4.
    ASSERT_EQ(t.gFavFolderCount, 4);
    ASSERT_EQ(t.gFavLinkCount, 2);
    EXPECT_TRUE(t.gFavFolders[0].Enumerated);
    EXPECT_EQ(t.gFavFolders[0].Name, QStringLiteral("收藏"));
    EXPECT_EQ(t.gFavFolders[2].Path, root + QStringLiteral("/ab"));
    EXPECT_FALSE(t.gFavFolders[2].Enumerated);
    EXPECT_EQ(GetMenuData(t.gFavFolders[2].MenuHandle), kFavFolderMark);
    // Menu positions start at 0 and folder numbers at 1, so the second item after the kept ones is
    // folder 2, "ab".
    EXPECT_EQ(GetSubMenu(menu, kFavKeptItems + 1), t.gFavFolders[2].MenuHandle);
    // Links: ids 10000 + n, the address trimmed, the title without ".url".
    EXPECT_EQ(GetMenuItemID(menu, kFavKeptItems + 4), 10001u);
    EXPECT_EQ(t.gFavLinks[1].Title, QStringLiteral("Alpha"));
    EXPECT_EQ(t.gFavLinks[2].Url, QStringLiteral("http://127.0.0.1:1/z"));
    // FolderId holds the menu handle of the folder the link is in, not its number in the folder
    // table. For links of the root that is the Favourites menu itself.
    EXPECT_EQ(t.gFavLinks[2].FolderId, menu);
    // The tree: the folders, then the links, at the top level.
    ASSERT_EQ(tree.topLevelItemCount(), 6);
    const qintptr first = tree.GetRelatedItem(CmnTreeView::TVGN_ROOT, 0);
    // Type 1 marks a folder and 0 a link; the item's data is the index in the table of that type.
    // Both are needed to find an entry, as folder 1 and link 1 carry the same data.
    EXPECT_EQ(tree.GetItemType(first), 1);
    EXPECT_EQ(tree.GetItemData(first), 1);
    EXPECT_EQ(t.gFavFolders[1].TreeNode, first);
    // Item 5 is the last of six: four folders, Alpha, zeta. That makes it link 2. Tree handles are
    // the item pointers themselves, cast to an integer.
    const qintptr link = reinterpret_cast<qintptr>(tree.topLevelItem(5));
    EXPECT_EQ(tree.GetItemType(link), 0);
    EXPECT_EQ(tree.GetItemData(link), 2);
    // The kept items stay through a refresh; the rest is read anew, at once
    // while the tree is on screen.
    tree.show();
    // No EnumerateFavFolder follows: the visible tree alone makes the refresh read the root, which
    // the checks below depend on.
    RefreshFavoriteTables(0);
    tree.hide();
    EXPECT_TRUE(t.gFavFolders[0].Enumerated);
    EXPECT_EQ(itemText(menu, 0), QStringLiteral("kept0"));
    EXPECT_EQ(GetMenuItemCount(menu), kFavKeptItems + 9);
    EXPECT_EQ(tree.topLevelItemCount(), 6);
}

TEST_F(FavoriteTablesTest, FoldersAreReadOnceWhenFirstNeeded)
{
    QDir(root).mkpath(QStringLiteral("news/deep"));
    makeLink(root + QStringLiteral("/news/one.url"), QStringLiteral("http://127.0.0.1/1"));
    makeLink(root + QStringLiteral("/news/two.url"), QStringLiteral("http://127.0.0.1/2"));
    refreshAndOpen(1);
    FavoriteTables& t = favoriteTables();
    ASSERT_EQ(t.gFavFolderCount, 1);
    const HMENU news = t.gFavFolders[1].MenuHandle;
    // Reading the root registers "news" with an empty menu but does not look inside it, so its two
    // links are not counted yet.
    EXPECT_EQ(GetMenuItemCount(news), 0);
    EXPECT_EQ(t.gFavLinkCount, 0);
    EXPECT_TRUE(EnumerateFavFolder(1));
    EXPECT_EQ(menuTexts(news), (QStringList{"deep", "one", "two", "", QStringLiteral("打开本层链接"), QStringLiteral("分离本层链接")}));
    EXPECT_EQ(t.gFavLinkCount, 2);
    EXPECT_EQ(t.gFavLinks[1].FolderId, news);
    // Its tree item got the same children.
    const qintptr node = t.gFavFolders[1].TreeNode;
    const qintptr child = tree.GetRelatedItem(CmnTreeView::TVGN_CHILD, node);
    EXPECT_EQ(tree.GetItemText(child), QStringLiteral("deep"));
    // Read once: a second call adds nothing.
    EXPECT_TRUE(EnumerateFavFolder(1));
    EXPECT_EQ(t.gFavLinkCount, 2);
    EXPECT_EQ(GetMenuItemCount(news), 6);
    // The empty subfolder: "(空)" on top, everything greyed.
    ASSERT_EQ(t.gFavFolderCount, 2);
    // "deep" became folder 2 only when "news" was read; new folders are added behind those already
    // known.
    EnumerateFavFolder(2);
    const HMENU deep = t.gFavFolders[2].MenuHandle;
    EXPECT_EQ(menuTexts(deep), (QStringList{QStringLiteral("(空)"), "", QStringLiteral("打开本层链接"), QStringLiteral("分离本层链接")}));
    for (int pos = 0; pos < 4; ++pos)
        EXPECT_TRUE(GetMenuState(deep, UINT(pos), MF_BYPOSITION) & MF_GRAYED) << pos;
    // Valid numbers run from 0 to gFavFolderCount, which is 2 here, so -1 and 3 lie just outside
    // at either end.
    EXPECT_FALSE(EnumerateFavFolder(-1));
    EXPECT_FALSE(EnumerateFavFolder(3));
    // The way back from a menu handle to its folder number. The root's 0 is a real answer, so "no
    // such menu" has to be -1.
    EXPECT_EQ(FavFolderOfMenu(deep), 2);
    EXPECT_EQ(FavFolderOfMenu(menu), 0);
    EXPECT_EQ(FavFolderOfMenu(0), -1);
}

// A folder's menu that opens reads its folder a slice at a time from the
// event loop. In the end the menu, the tables and the tree hold every link
// once, in order, with the folder's commands last, as a reading at once
// leaves them. Whatever needs every link while the reading goes on (opening
// them all, the tree) reads the rest at once; a refresh meanwhile drops it.
TEST_F(FavoriteTablesTest, AFolderMenuOpeningReadsItsFolderASliceAtATime)
{
    const int links = 3000;
    QDir(root).mkpath(QStringLiteral("big/sub"));
    QStringList expected{QStringLiteral("sub")};
    for (int i = 0; i < links; ++i) {
        // Padded to four digits so that order by name is also order by number. This lets the check
        // expect address i - 1 in link i.
        const QString name = QStringLiteral("link %1").arg(i, 4, 10, QLatin1Char('0'));
        makeLink(root + QStringLiteral("/big/") + name + QStringLiteral(".url"), QStringLiteral("http://127.0.0.1/%1").arg(i));
        expected << name;
    }
    expected << QString() << QStringLiteral("打开本层链接") << QStringLiteral("分离本层链接");
    FavoriteTables& t = favoriteTables();
    const auto check = [&](const char* road) {
        // The handle is looked up on each call and not kept, since a refresh builds the tables
        // anew.
        const HMENU big = t.gFavFolders[1].MenuHandle;
        EXPECT_EQ(menuTexts(big), expected) << road;
        ASSERT_EQ(t.gFavLinkCount, links) << road;
        for (int i = 1; i <= links; ++i) {
            ASSERT_EQ(t.gFavLinks[i].FolderId, big) << road;
            ASSERT_EQ(t.gFavLinks[i].Url, QStringLiteral("http://127.0.0.1/%1").arg(i - 1)) << road;
        }
        // The links and the one subfolder. The tree gets no separator or commands, so it has three
        // entries fewer than the menu.
        EXPECT_EQ(reinterpret_cast<QTreeWidgetItem*>(t.gFavFolders[1].TreeNode)->childCount(), links + 1) << road;
    };

    // Read while its menu is open.
    refreshAndOpen(1);
    ASSERT_EQ(t.gFavFolderCount, 1);
    ASSERT_TRUE(EnumerateFavFolderForMenu(1));
    // The subfolder, the links, a separator and two commands make links + 4. As the commands are
    // added last, this count is reached only when the reading is finished.
    EXPECT_TRUE(WaitFor([&] { return GetMenuItemCount(t.gFavFolders[1].MenuHandle) == links + 4; }, 60000));
    check("in slices");
    EXPECT_TRUE(EnumerateFavFolderForMenu(1)); // read once
    EXPECT_EQ(t.gFavLinkCount, links);

    // All of it wanted while the reading goes on.
    refreshAndOpen(1);
    ASSERT_TRUE(EnumerateFavFolderForMenu(1));
    // Called before the event loop has run again: it has to carry on where the slices stopped,
    // without reading a link twice or leaving one out.
    ASSERT_TRUE(EnumerateFavFolder(1));
    check("then at once");
    QCoreApplication::processEvents(); // a slice that was due finds nothing left
    EXPECT_EQ(t.gFavLinkCount, links);

    // A refresh while it goes on: the new tables have the folder unread.
    refreshAndOpen(1);
    ASSERT_TRUE(EnumerateFavFolderForMenu(1));
    refreshAndOpen(1);
    // Gives a slice still queued from before the refresh its chance to run. It must not put
    // anything into the new tables, where the folder counts as unread.
    QCoreApplication::processEvents();
    EXPECT_EQ(t.gFavLinkCount, 0);
    EXPECT_EQ(GetMenuItemCount(t.gFavFolders[1].MenuHandle), 0);
    ASSERT_TRUE(EnumerateFavFolder(1));
    check("after a refresh");
}

TEST_F(FavoriteTablesTest, EmptyRootKeepsItsCommandsEnabled)
{
    refreshAndOpen(1);
    // Unlike an empty subfolder, the empty root gets no "(空)" and nothing is greyed. Its menu is
    // never really empty, as the kept items stand above.
    EXPECT_EQ(menuTexts(menu).mid(kFavKeptItems), (QStringList{"", QStringLiteral("打开本层链接"), QStringLiteral("分离本层链接")}));
    for (int pos = kFavKeptItems; pos < GetMenuItemCount(menu); ++pos)
        EXPECT_FALSE(GetMenuState(menu, UINT(pos), MF_BYPOSITION) & MF_GRAYED);
}

TEST_F(FavoriteTablesTest, HiddenEntriesOnlyWhenTheSettingIsExactlyOne)
{
    QDir(root).mkdir(QStringLiteral(".secret"));
    makeLink(root + QStringLiteral("/.hidden.url"), QStringLiteral("http://127.0.0.1/h"));
    makeLink(root + QStringLiteral("/shown.url"), QStringLiteral("http://127.0.0.1/s"));
    for (int setting : {0, 2, -1, 1}) {
        // Values such as 2 and -1 must behave like 0: the setting is compared with 1 and not
        // merely tested for being nonzero.
        appGlobals().gFavShowHiddenFile = setting;
        refreshAndOpen(1);
        // The hidden link and the hidden folder come and go together: 2 links and 1 folder with
        // the setting at 1, otherwise 1 link and no folder.
        const int want = setting == 1 ? 2 : 1;
        EXPECT_EQ(favoriteTables().gFavLinkCount, want) << setting;
        EXPECT_EQ(favoriteTables().gFavFolderCount, want - 1) << setting;
    }
}

TEST_F(FavoriteTablesTest, BadFilesAndNamesGiveEmptyAddressesNotFailures)
{
    writeFile(root + QStringLiteral("/nourl.url"), "[InternetShortcut]\r\nIconIndex=1\r\n");
    // The bytes follow a fixed rule, so every run sees the same file. The factor is odd, so each
    // 256 bytes in a row hold every byte value once, zero included.
    QByteArray junk(4096, '\0');
    for (int i = 0; i < junk.size(); ++i)
        junk[i] = char((i * 7919) & 0xFF);
    writeFile(root + QStringLiteral("/junk.url"), junk);
    // The URL line is valid and comes first, but the file is over 2 MiB in all. The address must
    // still come out empty: the size decides, not what stands at the start.
    writeFile(root + QStringLiteral("/huge.url"), "[InternetShortcut]\r\nURL=http://127.0.0.1/big\r\n" + QByteArray(2 * 1024 * 1024, 'x'));
    const QString odd = QStringLiteral("emoji \U0001F600 \u00E9t\u00E9");
    makeLink(root + QLatin1Char('/') + odd + QStringLiteral(".url"), QStringLiteral("http://127.0.0.1/e"));
    QDir(root).mkdir(QStringLiteral("dir.url"));
    refreshAndOpen(1);
    const FavoriteTables& t = favoriteTables();
    ASSERT_EQ(t.gFavLinkCount, 4);
    // Titles are gathered before checking because the order of these names is not what this test
    // is about.
    QStringList titles;
    for (int i = 1; i <= 4; ++i)
        titles << t.gFavLinks[i].Title;
    EXPECT_TRUE(titles.contains(odd));
    for (int i = 1; i <= 4; ++i) {
        if (t.gFavLinks[i].Title == odd)
            EXPECT_EQ(t.gFavLinks[i].Url, QStringLiteral("http://127.0.0.1/e"));
        else
            EXPECT_TRUE(t.gFavLinks[i].Url.isEmpty()) << t.gFavLinks[i].Title.toStdString();
    }
    // The menu keeps the name as it is (not its code page 936 form).
    EXPECT_TRUE(menuTexts(menu).contains(odd));
    EXPECT_EQ(t.gFavFolderCount, 1); // "dir.url" is a folder
}

// A favourites folder set with another spelling of its case (as on Windows)
// is found, and so are the addresses of its links and of its subfolders'.
TEST_F(FavoriteTablesTest, AFolderSpelledInAnotherCaseStillGivesItsAddresses)
{
    QDir(root).mkdir(QStringLiteral("News"));
    makeLink(root + QStringLiteral("/Top.url"), QStringLiteral("http://127.0.0.1/top"));
    makeLink(root + QStringLiteral("/News/Inner.URL"), QStringLiteral("http://127.0.0.1/inner"));
    // On disk the folder is "fav", so on a file system that tells cases apart the name has to be
    // matched against the real entries.
    appGlobals().gFavCustomPath = dir.filePath(QStringLiteral("FAV"));
    refreshAndOpen(1);
    FavoriteTables& t = favoriteTables();
    ASSERT_EQ(t.gFavLinkCount, 1);
    EXPECT_EQ(t.gFavLinks[1].Url, QStringLiteral("http://127.0.0.1/top"));
    ASSERT_EQ(t.gFavFolderCount, 1);
    // Overwrites the path found by the first reading, so that both parts, FAV and NEWS, are
    // spelled differently from the disk when the subfolder is read.
    t.gFavFolders[1].Path = dir.filePath(QStringLiteral("FAV/NEWS"));
    ASSERT_TRUE(EnumerateFavFolder(1));
    // The root's link keeps number 1; links of a folder read later are added behind it.
    ASSERT_EQ(t.gFavLinkCount, 2);
    EXPECT_EQ(t.gFavLinks[2].Title, QStringLiteral("Inner"));
    EXPECT_EQ(t.gFavLinks[2].Url, QStringLiteral("http://127.0.0.1/inner"));
}

TEST_F(FavoriteTablesTest, AFolderThatGoesAwayReadsAsEmpty)
{
    QDir(root).mkdir(QStringLiteral("gone"));
    makeLink(root + QStringLiteral("/gone/x.url"), QStringLiteral("http://127.0.0.1/x"));
    refreshAndOpen(1);
    // Removed after the root was read, so the tables and the menu still know the folder.
    ASSERT_TRUE(QDir(root + QStringLiteral("/gone")).removeRecursively());
    // The result tells whether the number is known, not whether the folder is still on disk. A
    // vanished folder therefore succeeds and shows as empty.
    EXPECT_TRUE(EnumerateFavFolder(1));
    EXPECT_EQ(itemText(favoriteTables().gFavFolders[1].MenuHandle, 0), QStringLiteral("(空)"));
    EXPECT_EQ(favoriteTables().gFavLinkCount, 0);
}

TEST_F(FavoriteTablesTest, SymlinkLoopsAndDeepFoldersStayLazy)
{
    QString deep = root;
    for (int i = 0; i < 20; ++i)
        deep += QStringLiteral("/L%1").arg(i);
    QDir().mkpath(deep);
    makeLink(deep + QStringLiteral("/bottom.url"), QStringLiteral("http://127.0.0.1/bottom"));
    // The link points at the root itself, so reading everything in advance would never come to an
    // end.
    ASSERT_TRUE(QFile::link(root, root + QStringLiteral("/loop")));
    refreshAndOpen(1);
    FavoriteTables& t = favoriteTables();
    ASSERT_EQ(t.gFavFolderCount, 2); // L0 and loop
    // Going down the loop reads one level at a time, as deep as asked.
    int folder = FavFolderOfMenu(GetSubMenu(menu, kFavKeptItems + 1));
    // Every pass reads the root again under a longer path and registers another L0 and loop. Only
    // numbers are carried from one pass to the next, as the folder table grows meanwhile.
    for (int level = 0; level < 30; ++level) {
        ASSERT_TRUE(EnumerateFavFolder(folder));
        const HMENU m = t.gFavFolders[folder].MenuHandle;
        int next = -1;
        for (int pos = 0; pos < GetMenuItemCount(m); ++pos)
            if (itemText(m, pos) == QStringLiteral("loop"))
                next = FavFolderOfMenu(GetSubMenu(m, pos));
        // Both failures are caught: -1 when there is no "loop" item, and 0, which would mean the
        // real root instead of a new entry.
        ASSERT_GT(next, 0) << level;
        folder = next;
    }
    // Twenty levels down the real tree.
    folder = 1;
    for (int level = 0; level < 20; ++level) {
        ASSERT_TRUE(EnumerateFavFolder(folder));
        // Each folder holds just the next one, so its submenu is at position 0. L19, read at level
        // 19, has no subfolder, and the step down is left out there.
        folder = level < 19 ? FavFolderOfMenu(GetSubMenu(t.gFavFolders[folder].MenuHandle, 0)) : folder;
    }
    // The only link below the root, and it enters the table only once L19 is read, so it is the
    // last one whatever the loop added.
    EXPECT_EQ(t.gFavLinks[t.gFavLinkCount].Url, QStringLiteral("http://127.0.0.1/bottom"));
}

TEST_F(FavoriteTablesTest, TablesGrowInStepsAndIdsFollowTheLinks)
{
    for (int i = 0; i < 620; ++i)
        makeLink(root + QStringLiteral("/l%1.url").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("http://127.0.0.1/%1").arg(i));
    for (int i = 0; i < 105; ++i)
        QDir(root).mkdir(QStringLiteral("f%1").arg(i, 3, 10, QLatin1Char('0')));
    refreshAndOpen(1);
    const FavoriteTables& t = favoriteTables();
    EXPECT_EQ(t.gFavLinkCount, 620);
    // Room is made ahead of need: 620 links get space for 650 and 105 folders for 110. The numbers
    // follow from the step each table grows by and change with it.
    EXPECT_EQ(t.gFavLinkCapacity, 650);
    EXPECT_EQ(t.gFavFolderCount, 105);
    EXPECT_EQ(t.gFavFolderCapacity, 110);
    EXPECT_EQ(t.gFavLinks[620].Title, QStringLiteral("l0619"));
    // The 105 folders come before the links, so the last of 620 links is 619 further on, with the
    // id 10000 + 620.
    EXPECT_EQ(GetMenuItemID(menu, kFavKeptItems + 105 + 619), 10620u);
}

TEST_F(FavoriteTablesTest, TallMenusBreakIntoColumnsOnlyWhenAsked)
{
    for (int i = 0; i < 300; ++i)
        makeLink(root + QStringLiteral("/l%1.url").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("http://127.0.0.1/%1").arg(i));
    // Collects the positions whose type carries the column break flag. The true passed to
    // GetMenuItemInfoW makes it take the number as a position, not as an id.
    auto breaks = [this] {
        QVector<int> out;
        for (int pos = 0; pos < GetMenuItemCount(menu); ++pos) {
            MENUITEMINFO info;
            info.fMask = MIIM_FTYPE;
            GetMenuItemInfoW(menu, UINT(pos), true, &info);
            if (info.fType & MFT_MENUBARBREAK)
                out.append(pos);
        }
        return out;
    };
    refreshAndOpen(1);
    EXPECT_TRUE(breaks().isEmpty());
    // 0 asks for columns. The value the fixture starts with keeps one single column, as the check
    // above shows.
    appGlobals().gFavSinglLineMenu = 0;
    refreshAndOpen(1);
    const QVector<int> got = breaks();
    ASSERT_FALSE(got.isEmpty());
    // The real screen height decides the rows, so they are measured from the gap between two
    // breaks. With a single break there is no gap, and its position gives the number.
    const int rows = got.size() > 1 ? got[1] - got[0] : got[0] + 1;
    // The first break comes one row early, as in the cases of MenuBreakPositions: with breaks at
    // 53 and 107 a column is 54 rows and the first break is 53.
    EXPECT_EQ(got[0], rows - 1);
}

namespace {

// A main window that keeps the addresses it was asked to open.
class OpeningMainForm : public MainFormStub {
public:
    QStringList opened;
    // Keeps the address and opens nothing, so an unchanged list proves that no road got as far as
    // a browser window.
    int NewWebbrowser(const QString& url, frmBrowser**, bool&, bool, int, bool) override
    {
        opened << url;
        return 1;
    }
};

} // namespace

// A favourite whose file cannot be read (not a plain file, over the cap, no
// URL= key, empty, binary garbage) opens nothing on any road that opens
// favourites: a message box captioned with the program's title says which
// file and why. A folder opened whole opens its readable links and tells
// the rest in one message.
TEST_F(FavoriteTablesTest, AFavouriteThatCannotBeReadIsToldOnEveryRoadAndOpensNothing)
{
    // 300 bytes are more than one full round of the 256 values, so zero bytes are certain to be
    // among them.
    QByteArray garbage(300, '\0');
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 7919 + 13) & 0xFF);
    const QString sub = root + QStringLiteral("/sub");
    QDir().mkpath(sub);
    makeLink(sub + QStringLiteral("/a good one.url"), QStringLiteral("http://127.0.0.1/good"));
    // The name is the file's name, and so the link's title, by which the loop finds the case
    // again. The reason is a piece of the message this kind of file must give.
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
        const char* reason;
    };
    // The device is a symbolic link to /dev/zero, which never ends: it has to be recognised by its
    // kind, not by reading it. The file over the cap starts with a good URL line and is refused
    // all the same.
    const Case cases[] = {
        {"a device", [](const QString& p) { ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(p).constData()), 0); },
         "设备"},
        {"over the cap",
         [](const QString& p) {
             writeFile(p, "[InternetShortcut]\r\nURL=http://127.0.0.1/big\r\n" + QByteArray(2 * 1024 * 1024, 'x'));
         },
         "文件太大"},
        {"no key", [](const QString& p) { writeFile(p, "[InternetShortcut]\r\nIconIndex=1\r\n"); }, "URL="},
        {"empty", [](const QString& p) { writeFile(p, QByteArray()); }, "文件是空的"},
        {"garbage", [&garbage](const QString& p) { writeFile(p, garbage); }, "不是文本"},
    };
    for (const Case& c : cases)
        c.make(sub + QLatin1Char('/') + QLatin1String(c.name) + QStringLiteral(".url"));

    OpeningMainForm main;
    // The global points at a local object, so it has to be cleared before the test ends.
    mainGlobals().gMainForm = &main;
    shellSettings().gAppTitle = QStringLiteral("澜钧浏览器");
    struct Box {
        QString caption, text;
    };
    QList<Box> boxes;
    // Each message box is noted and closed from here; without that the modal box would hold the
    // test up for good.
    ModalSequence answers([&boxes](QWidget* shown) {
        if (auto* box = qobject_cast<QMessageBox*>(shown)) {
            boxes.append({box->windowTitle(), box->text()});
            box->reject();
        }
    });
    // Reading a device or opening a FIFO may block without end, so a mistake there must end the
    // test and not stall the run.
    HangGuard guard("opening favourites that cannot be read");
    refreshAndOpen(1);
    ASSERT_TRUE(EnumerateFavFolder(1));
    const FavoriteTables& t = favoriteTables();
    const HMENU subMenu = t.gFavFolders[1].MenuHandle;
    QVector<int> indexes;
    CollectFolderLinks(subMenu, indexes);
    // Five unreadable files and the good one: unreadable links are still listed, and only opening
    // them is refused.
    ASSERT_EQ(indexes.size(), qsizetype(std::size(cases)) + 1);
    cTvwFavorite tvw;
    tvw.IniClass(&tree, &main);
    frmFloatSubFav* panel = ShowFolderLinksPanel(subMenu);
    ASSERT_TRUE(panel);
    // The type is checked along with the data, because folder 1 and link 1 have the same number
    // and the folder would be met first.
    const auto treeItem = [&](int index) -> qintptr {
        for (QTreeWidgetItemIterator it(&tree); *it; ++it)
            if (tree.GetItemType(qintptr(*it)) == 0 && tree.GetItemData(qintptr(*it)) == index)
                return qintptr(*it);
        return 0;
    };
    // Calls the panel's click handler directly with the centre of the item's rectangle, since the
    // handler takes a position as well as the item.
    const auto clickPanel = [&](const QString& title) {
        for (int i = 0; i < panel->List()->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = panel->List()->topLevelItem(i);
            if (item->text(0) == title) {
                const QPoint at = panel->List()->visualItemRect(item).center();
                panel->m_cTvw_Click(qintptr(item), at.x(), at.y());
            }
        }
    };

    for (int index : indexes) {
        const FavLinkEntry link = t.gFavLinks[index];
        if (link.Title == QStringLiteral("a good one"))
            continue;
        const Case* c = nullptr;
        for (const Case& each : cases)
            if (link.Title == QLatin1String(each.name))
                c = &each;
        ASSERT_TRUE(c) << link.Title.toStdString();
        SCOPED_TRACE(c->name);
        // The decision without any box. Its refusal is then the exact text that every road below
        // has to show.
        const FavoriteTarget target = FavoriteToOpen(link);
        EXPECT_EQ(target.url, QString());
        EXPECT_TRUE(target.refusal.contains(link.FilePath)) << target.refusal.toStdString();
        EXPECT_TRUE(target.refusal.contains(QString::fromUtf8(c->reason))) << target.refusal.toStdString();
        // The ways to open one link: directly, by a click in the tree, by two commands of the
        // tree, and by a click in the panel. Add a new way here, so that it is held to the same
        // message.
        const std::function<void()> roads[] = {
            [&] { OpenFavoriteLink(link, FavOpenWay::NewAtEnd); },
            [&] { tvw.m_cTvwMain_Click(treeItem(index), 0, 0); },
            [&] { tvw.DoLinkCommand(treeItem(index), 101); },
            [&] { tvw.DoLinkCommand(treeItem(index), 102); },
            [&] { clickPanel(link.Title); },
        };
        int road = 0;
        for (const auto& open : roads) {
            SCOPED_TRACE(road++);
            // Cleared for each road, so that one box means one from this road, neither silence nor
            // a second message.
            boxes.clear();
            open();
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_EQ(boxes[0].caption, QStringLiteral("澜钧浏览器"));
            EXPECT_EQ(boxes[0].text, target.refusal);
            // This list is never cleared in the loop and the good link is skipped, so it must stay
            // empty across all files and roads.
            EXPECT_EQ(main.opened, QStringList());
        }
    }

    // A FIFO is not listed among the links; had it been, or taken a name
    // since, it is refused as well, without waiting on it.
    FavLinkEntry fifo;
    // Built by hand, because the tables do not list a FIFO. It is made after the reading and
    // removed again before the whole folder is opened.
    fifo.Title = QStringLiteral("fifo");
    fifo.FilePath = sub + QStringLiteral("/fifo.url");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo.FilePath).constData(), 0600), 0);
    boxes.clear();
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so its kind
    // must be found out first. The empty result says that nothing was opened.
    EXPECT_EQ(OpenFavoriteLink(fifo, FavOpenWay::NewAtEnd), QString());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("命名管道"))) << boxes[0].text.toStdString();
    EXPECT_EQ(main.opened, QStringList());
    QFile::remove(fifo.FilePath);

    // The whole folder: the good link opens, the rest are told at once.
    boxes.clear();
    OpenFolderLinks(subMenu);
    // The exact list: the bad files neither stop the good link nor add an empty address of their
    // own.
    EXPECT_EQ(main.opened, QStringList{QStringLiteral("http://127.0.0.1/good")});
    // One box for five refusals, holding the reason for each, so that a folder with many bad files
    // does not ask for as many clicks.
    ASSERT_EQ(boxes.size(), 1);
    for (const Case& c : cases)
        EXPECT_TRUE(boxes[0].text.contains(QString::fromUtf8(c.reason))) << c.name;
    panel->close();
    mainGlobals().gMainForm = nullptr;
}
