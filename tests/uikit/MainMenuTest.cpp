// The main menu built from resource 500, its wrappers and the site menus.
#include "MenuFixture.h"
#include "platform/AppError.h"
#include "uikit/CCSMenu.h"
#include "uikit/ClsSMenu.h"
#include "uikit/cPopMenu.h"
#include "uikit/cSmpMenu.h"
#include "uikit/mMainMenu.h"
#include "uikit/mMenuItemAccess.h"
#include "uikit/mMenuResource.h"

#include <QFile>
#include <QUrl>

using MainMenu = MenuFixture;

// Checks that each wrapper holds the very handle found by walking the menu by position, and that
// changes made through item wrappers show in the menu itself.
TEST_F(MainMenu, TopLevelMarksWrappersAndItemWrappers)
{
    BuildMainMenu();
    UikitGlobals& g = uikitGlobals();
    const HMENU mm = g.gMainMenu;
    ASSERT_TRUE(IsMenu(mm));
    // All seven top-level popups, positions 0 to 6, carry the menu data value 1.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(GetMenuData(GetSubMenu(mm, i)), 1u) << i;
    const HMENU view = GetSubMenu(mm, 1);
    // Pairs each wrapper with its place in the tree. Positions count from 0 and include
    // separators, so moving an item in the resource shifts the expected handles.
    struct Wrap {
        cPopMenu* w;
        HMENU expected;
    } wraps[] = {
        {g.gToolbarsMenu.get(), GetSubMenu(view, 0)},
        {g.gSidebarMenu.get(), GetSubMenu(view, 1)},
        {g.gTextSizeMenu.get(), GetSubMenu(view, 3)},
        {g.gEncodingMenu.get(), GetSubMenu(view, 4)},
        {g.gRecentVisitMenu.get(), GetSubMenu(GetSubMenu(mm, 2), 2)},
        {g.gRecentClosedMenu.get(), GetSubMenu(GetSubMenu(mm, 2), 3)},
        {g.gProxyMenu.get(), GetSubMenu(GetSubMenu(mm, 3), 0)},
        {g.gDlctlMenu.get(), GetSubMenu(GetSubMenu(mm, 4), 0)},
        {g.gWindowMenu.get(), GetSubMenu(mm, 5)},
    };
    for (const Wrap& w : wraps) {
        ASSERT_TRUE(w.w);
        // Needed besides the comparison below: two zero handles would compare equal and hide a
        // missing submenu.
        EXPECT_NE(w.expected, 0u);
        EXPECT_EQ(w.w->hwnd(), w.expected);
        EXPECT_TRUE(w.w->NODestroy);
    }
    // As built, the encoding menu holds a single separator and no encodings.
    EXPECT_EQ(g.gEncodingMenu->GetItemCount(), 1);
    EXPECT_TRUE(GetMenuState(g.gEncodingMenu->hwnd(), 0, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_EQ(GetMenuItemText(g.gSidebarMenu->hwnd(), 0, true), QStringLiteral("收藏夹(&F)"));
    EXPECT_EQ(g.gSidebarMenu->GetItemCount(), 2);
    EXPECT_EQ(g.gDlctlMenu->GetItemCount(), 10);

    // The change goes through the wrapper and is read back by command id: 12 in the first popup,
    // then 34 in the third.
    g.gWorkOfflineItem->CheckItem(true);
    EXPECT_TRUE(GetMenuState(GetSubMenu(mm, 0), 12, MF_BYCOMMAND) & MF_CHECKED);
    g.gAddFavoriteItem->EnableItem(false);
    EXPECT_TRUE(GetMenuState(GetSubMenu(mm, 2), 34, MF_BYCOMMAND) & MF_GRAYED);

    // Releasing the wrappers leaves the main menu whole.
    const HMENU textSize = g.gTextSizeMenu->hwnd();
    // The handle was copied out first, because the global is null after reset(). NODestroy is what
    // keeps the menu alive when its wrapper goes.
    g.gTextSizeMenu.reset();
    g.gWindowMenu.reset();
    g.gSiteMailsMenu.reset();
    EXPECT_TRUE(IsMenu(textSize));
    EXPECT_EQ(GetMenuItemCount(GetSubMenu(mm, 5)), 6);
}

// Compares three views of each site menu: the entry table, the menu itself and the owner-draw
// collection. They must agree on count, order and ids.
TEST_F(MainMenu, SiteMenusAreOwnerDrawnWithTheirHostsAndIds)
{
    BuildMainMenu();
    UikitGlobals& g = uikitGlobals();
    struct Site {
        cPopMenu* menu;
        SiteMenu which;
        int entries;
        const char* tag;
    } sites[] = {
        {g.gSiteToolsMenu.get(), SiteMenu::Tools, 9, "popmenutools"},
        {g.gSiteMailsMenu.get(), SiteMenu::Mails, 19, "popmenumails"},
        {g.gSiteShopsMenu.get(), SiteMenu::Shops, 15, "popmenubuys"},
        {g.gSiteCoolsMenu.get(), SiteMenu::Cools, 11, "popmenucools"},
    };
    // Gathers hosts across all four menus; a set, so a repeated host counts once.
    QSet<QString> hosts;
    for (const Site& s : sites) {
        ASSERT_TRUE(s.menu);
        EXPECT_TRUE(s.menu->NODestroy);
        const HMENU h = s.menu->hwnd();
        const auto& entries = SiteMenuEntries(s.which);
        ASSERT_EQ(entries.size(), s.entries);
        // Only the mail menu has an extra separator: 19 entries give 20 items. The collection
        // counts that separator too.
        EXPECT_EQ(s.menu->GetItemCount(), s.entries + (s.which == SiteMenu::Mails ? 1 : 0));
        CCSMenu* col = g.gODMenus->Collection(h);
        ASSERT_TRUE(col);
        EXPECT_EQ(col->count(), s.menu->GetItemCount());
        // Command ids start at 1 while the table starts at 0, hence entries[id - 1].
        for (int id = 1; id <= s.entries; ++id) {
            auto item = g.gODMenus->FindItem(h, UINT(id));
            ASSERT_TRUE(item) << s.tag << " " << id;
            EXPECT_EQ(item->Tag(), QString::fromLatin1(s.tag));
            EXPECT_EQ(item->m_IcoIndex, 6);
            EXPECT_EQ(item->m_IcoSelIndex, 6);
            EXPECT_EQ(item->IconList, g.gODMenus->GetImgLstObj(QStringLiteral("def")));
            const QUrl url(SiteMenuUrl(s.which, id));
            EXPECT_TRUE(url.isValid() && url.scheme() == QLatin1String("https")) << url.toString().toStdString();
            // An item keeps only the host, not the whole URL; the cached site icon is named after
            // that host.
            EXPECT_EQ(item->menuUrl(), url.host());
            EXPECT_EQ(item->Text(), entries[id - 1].caption);
            EXPECT_TRUE(GetMenuState(h, UINT(id), MF_BYCOMMAND) & MF_OWNERDRAW);
            hosts << url.host();
        }
        // Ids just outside the range give an empty string: for the tools menu, 0 and 10.
        EXPECT_EQ(SiteMenuUrl(s.which, 0), QString());
        EXPECT_EQ(SiteMenuUrl(s.which, s.entries + 1), QString());
    }
    // The mail menu: the separator after the third item, ids kept 1 to 19.
    const HMENU mails = g.gSiteMailsMenu->hwnd();
    EXPECT_EQ(GetMenuItemCount(mails), 20);
    EXPECT_TRUE(GetMenuState(mails, 3, MF_BYPOSITION) & MF_SEPARATOR);
    // Ids 1 to 3 sit at positions 0 to 2 and the separator at 3, so from there on the id equals
    // the position.
    EXPECT_EQ(GetMenuItemID(mails, 4), 4u);
    EXPECT_EQ(GetMenuItemID(mails, 19), 19u);
    // The collection counts from 1, so item(4) is the separator found at menu position 3.
    auto sep = g.gODMenus->Collection(mails)->item(4);
    EXPECT_TRUE(sep->IsSeparator());
    EXPECT_EQ(sep->m_IcoIndex, -1);
    EXPECT_TRUE(sep->Tag().isEmpty());
    EXPECT_TRUE(sep->menuUrl().isEmpty());
    // The 16 entries below the separator, ids 4 to 19, have captions that begin with @.
    for (int id = 4; id <= 19; ++id)
        EXPECT_TRUE(SiteMenuEntries(SiteMenu::Mails)[id - 1].caption.startsWith(QLatin1Char('@')));
    // 54 entries, two mail entries share one host.
    EXPECT_EQ(hosts.size(), 53);
}

TEST_F(MainMenu, MissingResourcePassesTheErrorOn)
{
    // Removed before the build, which reads the resource; the error must leave BuildMainMenu as an
    // AppError rather than yield a partial menu.
    QFile::remove(dir.filePath(QStringLiteral("menus/500.menu")));
    EXPECT_THROW(BuildMainMenu(), AppError);
}
