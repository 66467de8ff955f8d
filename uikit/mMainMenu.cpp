/*
 * Holds the fixed tables of the four site menus and builds the program's menus from them and from
 * menu resource 500. BuildMainMenu loads the resource, then wraps chosen submenus by their
 * position in it and leaves the results in the shared UikitGlobals. The site menus are not part of
 * that resource: buildSiteMenu fills new popups from the tables and registers their items with the
 * shared cODMenus, which must exist by then. A command id is an entry's table index plus 1, and
 * SiteMenuUrl turns it back into an address, so the tables' order ties menus and commands
 * together.
 */
#include "uikit/mMainMenu.h"
#include "uikit/UikitGlobals.h"
#include "uikit/cODMenus.h"
#include "uikit/cPopMenu.h"
#include "uikit/cSmpMenu.h"
#include "uikit/mMenuItemAccess.h"
#include "uikit/mMenuResource.h"

#include <QUrl>

QString SiteMenuEntry::host() const { return QUrl(url).host(); }

// The tables are built on the first call and live until the program ends, so callers may keep the
// returned reference. Moving or inserting an entry changes the command ids of those after it, and
// in the mail table also which entries stand above the separator.
const QVector<SiteMenuEntry>& SiteMenuEntries(SiteMenu which)
{
    static const QVector<SiteMenuEntry> tools{
        {QStringLiteral("百度网盘"), QStringLiteral("https://pan.baidu.com/")},
        {QStringLiteral("万年历"), QStringLiteral("https://www.rili.com.cn/")},
        {QStringLiteral("IP地址查询"), QStringLiteral("https://www.ip138.com/")},
        {QStringLiteral("成语词典"), QStringLiteral("https://www.zdic.net/")},
        {QStringLiteral("在线翻译"), QStringLiteral("https://fanyi.baidu.com/")},
        {QStringLiteral("电子地图"), QStringLiteral("https://map.baidu.com/")},
        {QStringLiteral("软件下载"), QStringLiteral("https://www.onlinedown.net/")},
        {QStringLiteral("美食百科"), QStringLiteral("https://www.meishij.net/")},
        {QStringLiteral("网页聊天"), QStringLiteral("https://wx.qq.com/")},
    };
    static const QVector<SiteMenuEntry> mails{
        {QStringLiteral("@corvane.net (澜钧邮箱)"), QStringLiteral("https://mail.corvane.net/")},
        {QStringLiteral("@vip.163.com (网易VIP邮箱)"), QStringLiteral("https://vip.163.com/")},
        {QStringLiteral("@yeah.net (网易yeah邮箱)"), QStringLiteral("https://www.yeah.net/")},
        {QStringLiteral("@163.com (网易邮箱)"), QStringLiteral("https://mail.163.com/")},
        {QStringLiteral("@126.com (网易126邮箱)"), QStringLiteral("https://mail.126.com/")},
        {QStringLiteral("@qq.com (QQ邮箱)"), QStringLiteral("https://mail.qq.com/")},
        {QStringLiteral("@foxmail.com (Foxmail邮箱)"), QStringLiteral("https://mail.qq.com/")},
        {QStringLiteral("@sina.com (新浪邮箱)"), QStringLiteral("https://mail.sina.com.cn/")},
        {QStringLiteral("@sohu.com (搜狐邮箱)"), QStringLiteral("https://mail.sohu.com/")},
        {QStringLiteral("@139.com (139邮箱)"), QStringLiteral("https://mail.10086.cn/")},
        {QStringLiteral("@189.cn (189邮箱)"), QStringLiteral("https://mail.189.cn/")},
        {QStringLiteral("@aliyun.com (阿里邮箱)"), QStringLiteral("https://mail.aliyun.com/")},
        {QStringLiteral("@tom.com (TOM邮箱)"), QStringLiteral("https://mail.tom.com/")},
        {QStringLiteral("@21cn.com (21CN邮箱)"), QStringLiteral("https://mail.21cn.com/")},
        {QStringLiteral("@wo.cn (沃邮箱)"), QStringLiteral("https://mail.wo.cn/")},
        {QStringLiteral("@gmail.com (Gmail)"), QStringLiteral("https://mail.google.com/")},
        {QStringLiteral("@outlook.com (Outlook邮箱)"), QStringLiteral("https://outlook.live.com/")},
        {QStringLiteral("@yahoo.com (雅虎邮箱)"), QStringLiteral("https://mail.yahoo.com/")},
        {QStringLiteral("@263.net (263邮箱)"), QStringLiteral("https://mail.263.net/")},
    };
    static const QVector<SiteMenuEntry> shops{
        {QStringLiteral("淘宝网"), QStringLiteral("https://www.taobao.com/")},
        {QStringLiteral("天猫商城"), QStringLiteral("https://www.tmall.com/")},
        {QStringLiteral("京东商城"), QStringLiteral("https://www.jd.com/")},
        {QStringLiteral("当当网"), QStringLiteral("https://www.dangdang.com/")},
        {QStringLiteral("苏宁易购"), QStringLiteral("https://www.suning.com/")},
        {QStringLiteral("唯品会"), QStringLiteral("https://www.vip.com/")},
        {QStringLiteral("拼多多"), QStringLiteral("https://www.pinduoduo.com/")},
        {QStringLiteral("亚马逊中国"), QStringLiteral("https://www.amazon.cn/")},
        {QStringLiteral("美团团购"), QStringLiteral("https://www.meituan.com/")},
        {QStringLiteral("大众点评"), QStringLiteral("https://www.dianping.com/")},
        {QStringLiteral("聚划算"), QStringLiteral("https://ju.taobao.com/")},
        {QStringLiteral("携程旅行"), QStringLiteral("https://www.ctrip.com/")},
        {QStringLiteral("去哪儿旅行"), QStringLiteral("https://www.qunar.com/")},
        {QStringLiteral("飞猪旅行"), QStringLiteral("https://www.fliggy.com/")},
        {QStringLiteral("话费充值"), QStringLiteral("https://chongzhi.jd.com/")},
    };
    static const QVector<SiteMenuEntry> cools{
        {QStringLiteral("澜钧门户"), QStringLiteral("https://www.corvane.net/")},
        {QStringLiteral("澜钧论坛"), QStringLiteral("https://bbs.corvane.net/")},
        {QStringLiteral("澜钧文学"), QStringLiteral("https://wenxue.corvane.net/")},
        {QStringLiteral("新浪微博"), QStringLiteral("https://weibo.com/")},
        {QStringLiteral("新浪新闻"), QStringLiteral("https://news.sina.com.cn/")},
        {QStringLiteral("蜻蜓FM电台"), QStringLiteral("https://www.qingting.fm/")},
        {QStringLiteral("豆瓣电影"), QStringLiteral("https://movie.douban.com/")},
        {QStringLiteral("哔哩哔哩"), QStringLiteral("https://www.bilibili.com/")},
        {QStringLiteral("优酷视频"), QStringLiteral("https://www.youku.com/")},
        {QStringLiteral("豆瓣社区"), QStringLiteral("https://www.douban.com/")},
        {QStringLiteral("知乎"), QStringLiteral("https://www.zhihu.com/")},
    };
    switch (which) {
    case SiteMenu::Tools: return tools;
    case SiteMenu::Mails: return mails;
    case SiteMenu::Shops: return shops;
    case SiteMenu::Cools: return cools;
    }
    // Reached only with a value outside the enum; the tools table then serves as a valid object to
    // refer to.
    return tools;
}

QString SiteMenuUrl(SiteMenu which, int id)
{
    const auto& entries = SiteMenuEntries(which);
    // Ids start at 1, so the nine tools accept 1 to 9: id 1 reads entries[0], and 10 gives an
    // empty string. The separator's id 0 is turned away here as well.
    if (id < 1 || id > entries.size())
        return QString();
    return entries[id - 1].url;
}

namespace {

// Wraps a submenu that already exists. The handle stays a part of the main menu it was taken from,
// which is why the wrapper is marked NODestroy.
std::unique_ptr<cPopMenu> adopt(HMENU submenu)
{
    auto w = std::make_unique<cPopMenu>();
    w->Create(submenu);
    w->NODestroy = true;
    return w;
}

// Works in two passes: the first appends the entries and the mail separator, the second walks the
// finished menu by position and sets up each item for owner drawing. The tag is handed on with the
// entries, while separators get an empty one. The caller must have created gODMenus, since it is
// dereferenced without a check.
std::unique_ptr<cPopMenu> buildSiteMenu(SiteMenu which, const QString& tag)
{
    auto menu = std::make_unique<cPopMenu>();
    menu->Create(0);
    const auto& entries = SiteMenuEntries(which);
    for (int i = 0; i < entries.size(); ++i) {
        // The id is the index plus 1, which keeps 0 free for the separator and matches what
        // SiteMenuUrl expects.
        menu->Add(entries[i].caption, 0, quintptr(i + 1), false);
        // Index 2 is the third mail entry, so the separator lands at position 3, between the
        // @yeah.net and @163.com entries.
        if (which == SiteMenu::Mails && i == 2)
            menu->Add(QString(), MF_SEPARATOR, 0, false);
    }
    menu->NODestroy = true;
    cODMenus& od = *uikitGlobals().gODMenus;
    const HMENU h = menu->hwnd();
    // Counts table entries apart from menu positions, because a separator takes a position but has
    // no entry. In the mail menu position 4 belongs to entry 3, whose host is mail.163.com; using
    // the position as the index would pair items after the separator with the wrong host.
    int entry = 0;
    for (int pos = 0; pos < menu->GetItemCount(); ++pos) {
        if (GetMenuState(h, UINT(pos), MF_BYPOSITION) & MF_SEPARATOR) {
            od.RstMenu(h, pos, QString(), -1, -1, -1, 1, QString(), QStringLiteral("def"), QString());
            continue;
        }
        od.RstMenu(h, pos, QString(), 6, -1, -1, 1, tag, QStringLiteral("def"), entries[entry].host());
        ++entry;
    }
    return menu;
}

} // namespace

// Order matters here: the cODMenus object comes first because buildSiteMenu uses it, and the main
// menu is loaded before the wrappers that take their handles from it. An AppError from the load
// leaves before any wrapper is replaced.
void BuildMainMenu()
{
    UikitGlobals& g = uikitGlobals();
    if (!g.gODMenus)
        g.gODMenus = std::make_unique<cODMenus>();
    g.gMainMenu = LoadMenuFromResource(500);
    const HMENU mm = g.gMainMenu;
    // Marks the menus directly on the bar with the data word 1; submenus nested in them are not
    // marked by this loop.
    for (int i = 0; i < GetMenuItemCount(mm); ++i)
        SetMenuData(GetSubMenu(mm, i), 1);

    g.gWorkOfflineItem = std::make_unique<cSmpMenu>();
    g.gWorkOfflineItem->Ini(GetSubMenu(mm, 0), 12, true);
    g.gAddFavoriteItem = std::make_unique<cSmpMenu>();
    g.gAddFavoriteItem->Ini(GetSubMenu(mm, 2), 34, true);

    // The positions from here on count from 0 and include separators. They must agree with the
    // layout of menu resource 500: an item inserted there above one of these submenus shifts it,
    // and the wrapper would then hold another menu or none.
    const HMENU view = GetSubMenu(mm, 1);
    const HMENU fav = GetSubMenu(mm, 2);
    g.gToolbarsMenu = adopt(GetSubMenu(view, 0));
    g.gEncodingMenu = adopt(GetSubMenu(view, 4));
    g.gSidebarMenu = adopt(GetSubMenu(view, 1));
    g.gTextSizeMenu = adopt(GetSubMenu(view, 3));
    g.gRecentVisitMenu = adopt(GetSubMenu(fav, 2));
    g.gRecentClosedMenu = adopt(GetSubMenu(fav, 3));
    // The proxy and dlctl menus lie one level deeper than the bar: each is the first item of its
    // bar menu, at positions 3 and 4. The window menu below is itself a menu of the bar.
    g.gProxyMenu = adopt(GetSubMenu(GetSubMenu(mm, 3), 0));
    g.gDlctlMenu = adopt(GetSubMenu(GetSubMenu(mm, 4), 0));
    g.gWindowMenu = adopt(GetSubMenu(mm, 5));

    g.gSiteToolsMenu = buildSiteMenu(SiteMenu::Tools, QStringLiteral("popmenutools"));
    g.gSiteMailsMenu = buildSiteMenu(SiteMenu::Mails, QStringLiteral("popmenumails"));
    g.gSiteShopsMenu = buildSiteMenu(SiteMenu::Shops, QStringLiteral("popmenubuys"));
    g.gSiteCoolsMenu = buildSiteMenu(SiteMenu::Cools, QStringLiteral("popmenucools"));
}
