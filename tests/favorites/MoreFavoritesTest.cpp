// The frequently visited favourites: scoring and order, removal, the menu,
// and the stream "morefav" (byte layout, round trip, damaged streams).
#include "app/AppGlobals.h"
#include "app/cStorage.h"
#include "favorites/cMoreFavorites.h"
#include "uikit/ClsSMenu.h"
#include "uikit/UikitGlobals.h"
#include "uikit/cODMenus.h"
#include "uikit/cPopMenu.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Entries best first, as a load gives them.
cMoreFavorites listOf(std::initializer_list<std::pair<int, const char*>> entries)
{
    QList<MoreFavEntry> list;
    for (const auto& [score, url] : entries)
        list.append({score, QString::fromLatin1(url), QString::fromLatin1(url).toUpper()});
    cMoreFavorites m;
    m.SetEntries(list);
    return m;
}

QStringList order(const cMoreFavorites& m)
{
    QStringList out;
    for (int r : m.Order())
        out << QStringLiteral("%1:%2").arg(m.Record(r).Url).arg(m.Record(r).Score);
    return out;
}

QString menuText(HMENU menu, int pos)
{
    QString s;
    GetMenuStringW(menu, UINT(pos), &s, 1024, MF_BYPOSITION);
    return s;
}

} // namespace

TEST(MoreFavorites, BonusByScoreBand)
{
    struct Case {
        int before, after;
    } cases[] = {{0, 4}, {29, 33}, {30, 33}, {49, 52}, {50, 52}, {59, 61}, {60, 61}, {200, 201}};
    for (const Case& c : cases) {
        cMoreFavorites m = listOf({{c.before, "u"}, {5, "other"}});
        m.ClickFavorite(QStringLiteral("t"), QStringLiteral("u"));
        EXPECT_EQ(m.Record(1).Score, c.after) << c.before;
        EXPECT_EQ(m.Record(2).Score, 4) << c.before;
    }
}

TEST(MoreFavorites, NewEntriesEnterAtTwentyAmongTheOthers)
{
    // Everyone at 25: they drop to 24, the new entry comes last.
    cMoreFavorites a = listOf({{25, "a"}, {25, "b"}});
    a.ClickFavorite(QStringLiteral("N"), QStringLiteral("n"));
    EXPECT_EQ(order(a), (QStringList{"a:24", "b:24", "n:20"}));
    // Everyone at 21: they drop to 20, the new entry comes first.
    cMoreFavorites b = listOf({{21, "a"}, {21, "b"}});
    b.ClickFavorite(QStringLiteral("N"), QStringLiteral("n"));
    EXPECT_EQ(order(b), (QStringList{"n:20", "a:20", "b:20"}));
    // Mixed: above 20 after the point lost stays above; the rest below.
    cMoreFavorites c = listOf({{30, "a"}, {22, "b"}, {21, "c"}, {3, "d"}, {0, "e"}});
    c.ClickFavorite(QStringLiteral("N"), QStringLiteral("n"));
    EXPECT_EQ(order(c), (QStringList{"a:29", "b:21", "n:20", "c:20", "d:2", "e:-1"}));
    // The new entry's address is trimmed; its title kept.
    EXPECT_EQ(c.Record(6).Title, QStringLiteral("N"));
}

TEST(MoreFavorites, KnownEntriesClimbAndOthersFade)
{
    cMoreFavorites m = listOf({{40, "a"}, {35, "b"}, {33, "c"}, {0, "d"}});
    m.ClickFavorite(QStringLiteral("x"), QStringLiteral("  c "));
    // c: 33 + 3 = 36 passes b (34) but not a (39); d dies.
    EXPECT_EQ(order(m), (QStringList{"a:39", "c:36", "b:34", "d:-1"}));
    EXPECT_EQ(m.Record(3).Title, QStringLiteral("C"));
    // Equal scores stop the climb.
    cMoreFavorites e = listOf({{31, "a"}, {26, "b"}});
    e.ClickFavorite(QString(), QStringLiteral("b"));
    EXPECT_EQ(order(e), (QStringList{"a:30", "b:30"}));
    // Case and inner differences make another favourite; a dead entry does
    // not come back.
    cMoreFavorites f = listOf({{10, "http://A/"}, {-1, "http://b/"}});
    f.ClickFavorite(QStringLiteral("t"), QStringLiteral("http://a/"));
    f.ClickFavorite(QStringLiteral("t"), QStringLiteral("http://b/"));
    EXPECT_EQ(f.Count(), 4);
    EXPECT_EQ(f.LiveBestFirst().size(), 3);
}

TEST(MoreFavorites, RemovingKeepsTheOrderAndRenumbers)
{
    cMoreFavorites m = listOf({{9, "a"}, {8, "b"}, {7, "c"}});
    m.ClickFavorite(QString(), QStringLiteral("c")); // c 11, a 8, b 7
    EXPECT_EQ(order(m), (QStringList{"c:11", "a:8", "b:7"}));
    EXPECT_FALSE(m.DelMoreFavorite(0));
    EXPECT_FALSE(m.DelMoreFavorite(4));
    EXPECT_TRUE(m.DelMoreFavorite(1)); // a
    EXPECT_EQ(order(m), (QStringList{"c:11", "b:7"}));
    EXPECT_EQ(m.Record(2).Url, QStringLiteral("c"));
}

TEST(MoreFavorites, MenuShowsLiveEntriesBestFirst)
{
    resetAppGlobals();
    cPopMenu menu;
    menu.Create(0);
    // What the main menu's template puts there.
    menu.Add(QStringLiteral("(空)"), MF_STRING, 35);
    menu.Add(QString(), MF_SEPARATOR, 0);
    menu.Add(QStringLiteral("清空"), MF_STRING, kMoreFavClearId);
    cMoreFavorites empty;
    EXPECT_EQ(empty.RefreshMenu(menu), 0);
    ASSERT_EQ(menu.GetItemCount(), 3);
    EXPECT_EQ(menuText(menu.hwnd(), 0), QStringLiteral("(空)"));
    EXPECT_TRUE(GetMenuState(menu.hwnd(), 0, MF_BYPOSITION) & MF_GRAYED);
    EXPECT_EQ(GetMenuItemID(menu.hwnd(), 2), UINT(kMoreFavClearId));

    QList<MoreFavEntry> list{{50, QStringLiteral("u1"), QString(40, QChar(0x4E2D))},
                             {-1, QStringLiteral("u2"), QStringLiteral("dead")},
                             {3, QStringLiteral("u3"), QStringLiteral("short")}};
    cMoreFavorites m;
    m.SetEntries(list);
    EXPECT_EQ(m.RefreshMenu(menu), 2);
    ASSERT_EQ(menu.GetItemCount(), 4);
    EXPECT_EQ(menuText(menu.hwnd(), 0), QString(15, QChar(0x4E2D)) + QStringLiteral(" ..."));
    EXPECT_EQ(GetMenuItemID(menu.hwnd(), 0), 201u);
    EXPECT_EQ(GetMenuItemID(menu.hwnd(), 1), 203u);
    EXPECT_EQ(GetMenuItemID(menu.hwnd(), 3), UINT(kMoreFavClearId));
    // All dead: nothing to show, so "(空)" again.
    m.Record(1).Score = -1;
    m.Record(3).Score = -5;
    EXPECT_EQ(m.RefreshMenu(menu), 0);
    ASSERT_EQ(menu.GetItemCount(), 3);
    EXPECT_EQ(menuText(menu.hwnd(), 0), QStringLiteral("(空)"));
}

TEST(MoreFavorites, EmptyMenuDrawsEachItemAsItselfOnce)
{
    resetAppGlobals();
    uikitGlobals().gODMenus = std::make_unique<cODMenus>();
    cPopMenu menu;
    menu.Create(0);
    cMoreFavorites empty;
    // Built at the start and again after the list was read.
    empty.RefreshMenu(menu);
    empty.RefreshMenu(menu);
    ASSERT_EQ(menu.GetItemCount(), 3);
    // The menu manager draws each item from its own record: "(空)" once,
    // then a separator, not a second "(空)".
    for (int pos = 0; pos < 3; ++pos) {
        SCOPED_TRACE(pos);
        const auto drawn = uikitGlobals().gODMenus->FindItem(menu.hwnd(), GetMenuItemID(menu.hwnd(), pos));
        ASSERT_TRUE(drawn);
        EXPECT_EQ(drawn->IsSeparator(), pos == 1);
        EXPECT_EQ(drawn->Text(), menuText(menu.hwnd(), pos));
    }
    uikitGlobals().gODMenus.reset();
}

TEST(MoreFavorites, StreamBytesFixture)
{
    const QList<MoreFavEntry> list{{20, QStringLiteral("ab"), QStringLiteral("T")}, {0, QString(), QStringLiteral("中")}};
    const QByteArray want = QByteArray::fromHex("02000000"
                                                "14000000"
                                                "02000000"
                                                "5400"
                                                "04000000"
                                                "61006200"
                                                "00000000"
                                                "02000000"
                                                "2d4e"
                                                "00000000");
    EXPECT_EQ(MoreFavStreamBytes(list), want);
    bool complete = false;
    EXPECT_EQ(ParseMoreFavStream(want + QByteArray("trailing old bytes"), &complete), list);
    EXPECT_TRUE(complete);
    // Cut short: the whole records stand and the stream counts as damaged.
    EXPECT_EQ(ParseMoreFavStream(want.left(want.size() - 1), &complete), list.mid(0, 1));
    EXPECT_FALSE(complete);
    // A negative or absurd count reads nothing more than is there.
    EXPECT_TRUE(ParseMoreFavStream(QByteArray::fromHex("ffffffff"), &complete).isEmpty());
    EXPECT_TRUE(complete);
    EXPECT_EQ(ParseMoreFavStream(QByteArray::fromHex("ffffff7f") + want.mid(4), &complete), list);
    EXPECT_FALSE(complete);
    EXPECT_TRUE(ParseMoreFavStream(QByteArray(), &complete).isEmpty());
    EXPECT_TRUE(complete);
}

TEST(MoreFavorites, SaveAndLoadThroughConfigDat)
{
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("Config.dat"));
    cMoreFavorites m = listOf({{30, "a"}, {25, "b"}, {-1, "dead"}, {22, "c"}});
    m.ClickFavorite(QStringLiteral("B"), QStringLiteral("b"));
    ASSERT_TRUE(m.Save(config));
    cMoreFavorites back;
    ASSERT_TRUE(back.Load(config));
    EXPECT_EQ(back.LiveBestFirst(), m.LiveBestFirst());
    EXPECT_EQ(back.Count(), 3);
    // A shorter list later: the reader stops after its records.
    cMoreFavorites one = listOf({{7, "z"}});
    ASSERT_TRUE(one.Save(config));
    ASSERT_TRUE(back.Load(config));
    EXPECT_EQ(order(back), QStringList{"z:7"});
    // A count beyond the records there: not complete; what is whole stands.
    {
        cStorage s;
        ASSERT_TRUE(s.OpenFile(config, QStringLiteral("morefav")));
        s.PutInteger(50, 4);
        s.CloseFile();
    }
    EXPECT_FALSE(back.Load(config));
    ASSERT_GE(back.Count(), 1);
    EXPECT_EQ(back.Record(1).Url, QStringLiteral("z"));
}
