// The menu templates the program ships, read back through the menu layer.
#include "MenuFixture.h"
#include "platform/AppError.h"
#include "uikit/cPopMenu.h"
#include "uikit/mMenuResource.h"
#include "uikit/mStartupMenus.h"

#include <QFile>

namespace {

// "id caption" per item, "-" for a separator, "[caption]" for a submenu
// opener followed by its items and "]".
QStringList flatten(HMENU menu)
{
    // Works by position throughout, because separators have no id of their own and ids may repeat
    // between submenus. Submenus are tested for first and expanded in place, so nesting shows up
    // as balanced brackets: a popup "A" with one item 5 "B" gives "[A", "5 B", "]".
    QStringList out;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        const UINT state = GetMenuState(menu, UINT(i), MF_BYPOSITION);
        if (HMENU sub = GetSubMenu(menu, i)) {
            out << QStringLiteral("[") + GetMenuItemText(menu, i, true);
            out << flatten(sub);
            out << QStringLiteral("]");
        } else if (state & MF_SEPARATOR) {
            out << QStringLiteral("-");
        } else {
            out << QStringLiteral("%1 %2").arg(GetMenuItemID(menu, i)).arg(GetMenuItemText(menu, i, true));
        }
    }
    return out;
}

} // namespace

using MenuResource = MenuFixture;

TEST_F(MenuResource, MainMenuHoldsTheItemsTheWindowDispatches)
{
    HMENU mm = LoadMenuFromResource(500);
    ASSERT_EQ(GetMenuItemCount(mm), 7);
    // One row for each top-level menu, in the order of the menu bar. Captions include the
    // ampersand and the tab before the shortcut, and separators count too, even those at the end
    // of a submenu, so moving or dropping any of them in the template fails the comparison.
    const QStringList expected[7] = {
        {"[文件(&F)", "1 新建空白页(&B)\tCtrl+B", "2 新建当前页(&N)", "3 由剪贴板新建", "-", "4 打开(&O)...\tCtrl+O",
         "5 另存为(&S)...\tCtrl+S", "90 另存为图片", "6 关闭当前页(&C)\tCtrl+W", "7 关闭所有", "-", "86 页面设置(&U)...",
         "87 打印(&P)...\tCtrl+P", "88 打印预览(&V)...", "-", "8 导入收藏夹...", "9 导出收藏夹...", "-",
         "10 保存当前所有页面地址", "11 装载页面", "-", "12 脱机工作(&W)", "13 退出(&X)", "]"},
        {"[查看(&V)", "[工具栏(&T)", "14 标准按钮(&S)", "15 地址栏(&A)", "16 搜索栏(&R)", "17 标签栏(&T)",
         "18 小按钮栏(&M)", "19 状态栏", "-", "506 标签置底", "-", "20 自定义(&C)...", "21 锁定工具栏(&B)", "]",
         "[侧边栏(&S)", "84 收藏夹(&F)", "-", "]", "-", "[文字大小(&X)", "22 最大(&G)", "23 较大(&L)", "24 中(&M)",
         "25 较小(&S)", "26 最小(&A)", "]", "[编码(&D)", "-", "]", "29 源文件(&C)", "31 隐藏(&H)\tF12", "-",
         "32 全屏\tF11", "33 页面管理\tCtrl+F2", "-", "406 查找(在当前页)\tCtrl+F", "]"},
        {"[收藏(&A)", "34 添加到收藏夹(&A)...  Ctrl+D", "-", "[最近访问", "35 (空)", "-", "36 清空", "]", "[最近关闭",
         "37 (空)", "-", "38 更多", "]", "-", "43 整理收藏夹...", "-", "]"},
        {"[工具(&T)", "[WWW代理", "40 不使用代理", "41 使用IE设置", "-", "42 代理列表", "]", "-",
         "404 将 澜钧浏览器 设为默认浏览器", "44 澜钧浏览器  选项...", "45 Internet选项...", "-", "46 简易收集板\tCtrl+G",
         "]"},
        {"[页面(&P)", "[下载控制(当前页面)", "48 下载图片", "49 下载音乐", "50 下载视频", "51 允许脚本", "52 允许ActiveX",
         "53 允许JavaApplet", "85 下载ActiveX", "-", "54 全部开启", "55 全部关闭", "]", "56 不显示Object(&O)\tCtrl+E",
         "57 去除漂浮物(&F)\tCtrl+F", "58 清除鼠标限制\tCtrl+H", "59 添加到URL过滤", "[页面缩放", "61 50%", "62 60%",
         "63 80%", "64 100%", "65 120%", "66 140%", "67 150%", "68 200%", "]", "]"},
        {"[窗口(&W)", "72 另一窗口", "-", "73 层叠窗口(&C)", "74 水平平铺(&H)", "75 垂直平铺(&V)", "76 排列图标(&A)",
         "]"},
        {"[帮助(&H)", "402 在线帮助(&O)", "403 升级浏览器(&U)...", "-", "78 主页(&P)", "408 网址导航", "-", "83 用户反馈",
         "79 关于澜钧浏览器", "-", "]"},
    };
    // Both sides are joined into one flat list, so a difference in nesting appears as a misplaced
    // bracket and not just as a wrong caption.
    const QStringList all = flatten(mm);
    QStringList want;
    for (const QStringList& part : expected)
        want << part;
    EXPECT_EQ(all, want);
    // The caption keeps the tab and nothing after the shortcut.
    EXPECT_EQ(GetMenuItemText(GetSubMenu(mm, 0), 0, true), QStringLiteral("新建空白页(&B)\tCtrl+B"));
    // With false as the last argument the number is a command id, and an id that is not in the
    // menu yields an empty string instead of an error.
    EXPECT_EQ(GetMenuItemText(mm, 4242, false), QString());
    DestroyMenu(mm);
}

// Both popups of 401 use ids 101 and 102 for different commands, so an id has a meaning only
// together with the popup it was chosen from.
TEST_F(MenuResource, ContextMenusOfResources401And400)
{
    HMENU fav = LoadMenuFromResource(401);
    EXPECT_EQ(flatten(fav), (QStringList{"[1", "405 删除(&D)", "101 资源管理器(&E)", "102 边栏收藏夹(&S)",
                                         "103 打开所有链接(&O)", "]", "[2", "101 新页面打开(&N)",
                                         "102 当前页面打开(&O)", "-", "104 删除(&D)", "105 属性(&R)", "-",
                                         "108 打开本层链接", "107 分离本层链接(&S)", "]"}));
    DestroyMenu(fav);

    HMENU pops = LoadMenuFromResource(400);
    ASSERT_EQ(GetMenuItemCount(pops), 3);
    EXPECT_EQ(GetMenuItemText(pops, 0, true), QStringLiteral("标签菜单"));
    HMENU tab = GetSubMenu(pops, 0);
    // The separators are skipped, but the order of the remaining ids is still checked, since it is
    // the order the user sees.
    QList<UINT> ids;
    for (int i = 0; i < GetMenuItemCount(tab); ++i)
        if (!(GetMenuState(tab, UINT(i), MF_BYPOSITION) & MF_SEPARATOR))
            ids << GetMenuItemID(tab, i);
    EXPECT_EQ(ids, (QList<UINT>{8, 7, 5, 6, 407, 40001, 40003, 40002, 4005, 3, 4, 1, 2}));
    EXPECT_EQ(GetMenuItemText(tab, 407, false), QStringLiteral("关闭除当前网页的所有标签"));
    EXPECT_EQ(flatten(GetSubMenu(pops, 1)), (QStringList{"101 返回主窗体(&S)", "-", "102 退出(&X)"}));
    EXPECT_EQ(flatten(GetSubMenu(pops, 2)),
              (QStringList{"101 转到(&T)", "102 上一级(&U)", "103 新页面(&N)", "-"}));
    DestroyMenu(pops);
}

TEST_F(MenuResource, MissingOrBrokenResourcePassesAnErrorToTheCaller)
{
    try {
        LoadMenuFromResource(777);
        // Reached only when the call returns normally, which would let a missing template pass as
        // a menu.
        ADD_FAILURE() << "no error for a missing resource";
    } catch (const AppError& e) {
        EXPECT_EQ(e.Number, 326);
    }
    // Templates are found as menus/<id>.menu below the program folder, which the fixture points at
    // its temporary directory, so the broken file does not touch the shipped ones.
    QFile f(dir.filePath(QStringLiteral("menus/778.menu")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A popup line with nothing after it. The loader must report this instead of returning a
    // partly built menu.
    f.write("popup \"x\"\n");
    f.close();
    EXPECT_THROW(LoadMenuFromResource(778), AppError);
}

// The two favourites menus are the popups of resource 401. They must stay usable after the menu
// they were loaded in is gone, so the handles are checked as well as the contents.
TEST_F(MenuResource, StartupFavouritesMenusOutliveTheirLoadedMenu)
{
    CreateFavoritePopupMenus();
    CreateEngineMenu();
    CreateSearchBarMenu();
    UikitGlobals& g = uikitGlobals();
    EXPECT_EQ(g.gFavFolderMenu->GetItemCount(), 4);
    // Separators are part of the count: six commands and two separators make 8, and the last
    // position, 7, holds command 107.
    EXPECT_EQ(g.gFavLinkMenu->GetItemCount(), 8);
    EXPECT_TRUE(IsMenu(g.gFavFolderMenu->hwnd()));
    EXPECT_EQ(GetMenuItemID(g.gFavLinkMenu->hwnd(), 7), 107u);
    EXPECT_TRUE(IsMenu(g.gSearchEngineMenu->hwnd()));
    EXPECT_EQ(g.gMulSearchMenu->GetItemCount(), 0);
    // The engine menu and the multi-search menu need separate handles; with a shared one, filling
    // either would change the other.
    EXPECT_NE(g.gSearchEngineMenu->hwnd(), g.gMulSearchMenu->hwnd());
}
