/*
 * Exercises two lists of page addresses: pages that were closed, with the menu built from them,
 * and pages that were refused. Both count positions from 1, oldest first. An Add to the closed
 * list trims, merges duplicates, drops the oldest entry past fifty, raises eChange and refills the
 * shared menu with the newest twenty. The refused list keeps every entry and raises eAdd only when
 * asked. The fixture tests work on the shared gClosedPages() and uikitGlobals(), which are reset
 * around each test, while the plain tests use lists of their own or the static MenuItems.
 */
#include "favorites/cClosedPages.h"
#include "pagehost/cFiltratePages.h"

#include "platform/AppError.h"
#include "platform/menu.h"
#include "support/QStringPrinter.h"
#include "uikit/UikitGlobals.h"
#include "uikit/cODMenus.h"
#include "uikit/cPopMenu.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

QString menuText(HMENU h, int pos)
{
    QString text;
    GetMenuStringW(h, UINT(pos), &text, 256, MF_BYPOSITION);
    return text;
}

// The list and the menu objects are process-wide, so they are reset on both sides of a test;
// otherwise entries left by one test would shift the positions and ids expected by the next.
class ClosedPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetUikitGlobals();
        resetClosedPages();
    }
    void TearDown() override
    {
        resetClosedPages();
        resetUikitGlobals();
    }
    static QStringList urls(const cClosedPages& list)
    {
        QStringList out;
        // Positions run from 1 up to and including count().
        for (int i = 1; i <= list.count(); ++i)
            out.append(list.GetUrl(i));
        return out;
    }
};

TEST_F(ClosedPages, AddTrimsKeepsCaseAndLeavesBlankPagesOut)
{
    cClosedPages& list = gClosedPages();
    QSignalSpy changed(&list, &cClosedPages::eChange);
    // The address is trimmed and compared without regard to case before it is judged blank, so the
    // padded, mixed-case form is left out too. A refused page raises no eChange.
    for (const char* blank : {"", "   ", "about:blank", " ABOUT:Blank "}) {
        list.Add(QStringLiteral("t"), QString::fromLatin1(blank), true);
        EXPECT_EQ(list.count(), 0) << blank;
    }
    EXPECT_EQ(changed.count(), 0);

    list.Add(QStringLiteral("  Title  "), QStringLiteral(" HTTP://A.example/Path "), false);
    EXPECT_EQ(changed.count(), 1); // raised whatever canEvent says
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.GetTitle(1), QStringLiteral("Title"));
    EXPECT_EQ(list.GetUrl(1), QStringLiteral("HTTP://A.example/Path"));
    // With one entry, 2 is the first position past the end. The getters answer an outside position
    // with an empty string, whereas item() throws.
    for (int outside : {0, 2, -1}) {
        EXPECT_EQ(list.GetUrl(outside), QString());
        EXPECT_EQ(list.GetTitle(outside), QString());
    }
    QString t, u;
    EXPECT_THROW(list.item(2, t, u), AppError);
    list.item(1, t, u);
    EXPECT_EQ(t + u, QStringLiteral("TitleHTTP://A.example/Path"));
}

TEST_F(ClosedPages, DuplicatesMoveToTheNewestPlace)
{
    cClosedPages& list = gClosedPages();
    struct Step {
        const char* title;
        const char* url;
        QStringList after; // "title|url", oldest first
    };
    // The steps build on one another, each starting from the list the previous one left. Two
    // entries are the same when the titles match exactly and the addresses match apart from case.
    const Step steps[] = {
        {"A", "http://a/", {"A|http://a/"}},
        {"B", "http://b/", {"A|http://a/", "B|http://b/"}},
        // The same pair again: moved to the end, the count stays.
        {"A", "http://a/", {"B|http://b/", "A|http://a/"}},
        // Same address, another title: a second entry.
        {"A2", "http://a/", {"B|http://b/", "A|http://a/", "A2|http://a/"}},
        // Addresses differing in case only are the same address; the later
        // close is kept as it was given.
        {"B", "HTTP://B/", {"A|http://a/", "A2|http://a/", "B|HTTP://B/"}},
        // Titles differing in case are different titles.
        {"b", "http://b/", {"A|http://a/", "A2|http://a/", "B|HTTP://B/", "b|http://b/"}},
    };
    for (const Step& s : steps) {
        list.Add(QString::fromLatin1(s.title), QString::fromLatin1(s.url), true);
        QStringList now;
        for (const ClosedPageEntry& e : list.Entries())
            now.append(e.Title + QLatin1Char('|') + e.Url);
        EXPECT_EQ(now, s.after) << s.title << " " << s.url;
    }
}

TEST_F(ClosedPages, TheFiftyFirstPageDropsTheOldest)
{
    cClosedPages& list = gClosedPages();
    // The addresses all differ, so the equal titles cause no merging and the limit of 50 is really
    // reached.
    for (int i = 1; i <= 51; ++i)
        list.Add(QStringLiteral("t"), QStringLiteral("http://p%1/").arg(i), true);
    ASSERT_EQ(list.count(), 50);
    EXPECT_EQ(list.GetUrl(1), QStringLiteral("http://p2/"));
    EXPECT_EQ(list.GetUrl(50), QStringLiteral("http://p51/"));
    // Every entry's menu id went down by one: p51 is 350, p2 is 301.
    const QList<ClosedMenuItem> items = cClosedPages::MenuItems(list.Entries());
    // A menu id is 300 plus the list position, and the newest entry comes first. Index 19 is
    // therefore position 50 - 19 = 31, which gives 331.
    EXPECT_EQ(items.first().id, 350);
    EXPECT_EQ(items.at(19).id, 331);
}

TEST_F(ClosedPages, UndoCursorWalksBackAndRestartsAfterAnAdd)
{
    cClosedPages& list = gClosedPages();
    // An empty list gives an empty string, not an error.
    EXPECT_EQ(list.GetLastUrl(), QString());
    for (const char* u : {"http://1/", "http://2/", "http://3/"})
        list.Add(QStringLiteral("t"), QString::fromLatin1(u), true);
    QStringList got;
    // Four calls on three entries: after the oldest, the cursor wraps round to the newest.
    for (int i = 0; i < 4; ++i)
        got.append(list.GetLastUrl());
    EXPECT_EQ(got, (QStringList{"http://3/", "http://2/", "http://1/", "http://3/"}));
    list.GetLastUrl(); // the cursor now stands on 1
    list.Add(QStringLiteral("t"), QStringLiteral("http://4/"), true);
    EXPECT_EQ(list.GetLastUrl(), QStringLiteral("http://4/"));
    EXPECT_EQ(list.GetLastUrl(), QStringLiteral("http://3/"));
    // Reopening leaves the list alone; closing the page again moves it.
    list.Add(QStringLiteral("t"), QStringLiteral("http://2/"), true);
    EXPECT_EQ(urls(list), (QStringList{"http://1/", "http://3/", "http://4/", "http://2/"}));
    EXPECT_EQ(list.GetLastUrl(), QStringLiteral("http://2/"));
}

TEST_F(ClosedPages, MenuShowsTheNewestTwentyWithTheirListPositions)
{
    // The submenu as the main menu leaves it: one placeholder item.
    auto menu = std::make_unique<cPopMenu>();
    // Menu and menu manager are put in place before the first Add, since the items checked below
    // come from the Adds alone; the test never asks for a refill itself.
    menu->Create(0);
    menu->Add(QStringLiteral("(空)"), MF_STRING, 0);
    uikitGlobals().gRecentClosedMenu = std::move(menu);
    uikitGlobals().gODMenus = std::make_unique<cODMenus>();
    cClosedPages& list = gClosedPages();
    for (int i = 1; i <= 25; ++i)
        list.Add(QStringLiteral("页%1").arg(i), QStringLiteral("http://p%1/").arg(i), true);

    const HMENU h = uikitGlobals().gRecentClosedMenu->hwnd();
    // Twenty entries, a separator and the closing item make 22, so the placeholder has been
    // replaced and not pushed down.
    ASSERT_EQ(GetMenuItemCount(h), 22);
    for (int pos = 0; pos < 20; ++pos) {
        // The newest of 25 entries has id 325 and the last one shown has 306. The id carries the
        // list position, so a click can be traced back to its entry whatever its place in the
        // menu.
        EXPECT_EQ(int(GetMenuItemID(h, pos)), 325 - pos);
        EXPECT_EQ(menuText(h, pos), QStringLiteral("页%1").arg(25 - pos));
    }
    // The separator carries id 0, which no entry can have because entry ids start at 301.
    EXPECT_EQ(GetMenuItemID(h, 20), 0u);
    EXPECT_EQ(int(GetMenuItemID(h, 21)), 38);
    EXPECT_EQ(menuText(h, 21), QStringLiteral("更多"));
    // The entries are drawn by the menu manager under "rcl", the last two not.
    EXPECT_TRUE(uikitGlobals().gODMenus->FindItem(h, 325));
    EXPECT_TRUE(uikitGlobals().gODMenus->FindItem(h, 38));

    // Clear empties the list and keeps the items.
    QSignalSpy changed(&list, &cClosedPages::eChange);
    list.Clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(GetMenuItemCount(h), 22);
}

// A title over 33 bytes is cut to at most 30 bytes plus three dots, and a two-byte character is
// never split. In the last case "a" and 14 characters take 29 bytes; a fifteenth would make 31, so
// the cut comes at 29.
TEST(ClosedPagesMenu, TitlesLongerThanThirtyThreeGbkBytesAreCut)
{
    struct Case {
        QString title;
        QString shown;
    };
    const QString h16 = QString(16, QChar(0x4E2D)); // 32 bytes in GBK
    const Case cases[] = {
        {QString(33, QLatin1Char('a')), QString(33, QLatin1Char('a'))},
        {QString(34, QLatin1Char('a')), QString(30, QLatin1Char('a')) + QStringLiteral("...")},
        {h16 + QLatin1Char('a'), h16 + QLatin1Char('a')},                             // 33 bytes
        {h16 + QStringLiteral("ab"), QString(15, QChar(0x4E2D)) + QStringLiteral("...")}, // 34 bytes
        {QStringLiteral("a") + h16 + QLatin1Char('b'), QStringLiteral("a") + QString(14, QChar(0x4E2D)) + QStringLiteral("...")},
    };
    for (const Case& c : cases) {
        const QList<ClosedMenuItem> items = cClosedPages::MenuItems({{c.title, QStringLiteral("http://x/")}});
        // Even a single entry is followed by the separator and the closing item.
        ASSERT_EQ(items.size(), 3);
        EXPECT_EQ(items.at(0), (ClosedMenuItem{301, c.shown})) << c.title.toStdString();
        EXPECT_EQ(items.at(1), (ClosedMenuItem{0, QString()}));
        EXPECT_EQ(items.at(2), (ClosedMenuItem{38, QStringLiteral("更多")}));
    }
}

TEST(ClosedPagesLists, GetClosePagesAndSetAllPage)
{
    cClosedPages list;
    QSignalSpy changed(&list, &cClosedPages::eChange);
    // Index 0 of each list is filler, because positions start at 1, and the count of 2 leaves it
    // out. Unlike Add, this call neither trims nor rejects blank pages, and it raises no eChange.
    list.SetAllPage({"", " T1 ", "T2"}, {"", "HTTP://A/", "about:blank"}, 2);
    EXPECT_EQ(changed.count(), 0);
    QStringList u, t;
    // Starts at a value no count can have, so the check proves that the call wrote it.
    int n = -1;
    list.GetClosePages(u, t, n);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(u, (QStringList{"", "HTTP://A/", "about:blank"})); // as given
    EXPECT_EQ(t, (QStringList{"", " T1 ", "T2"}));
    // The cursor starts at the newest of the loaded entries, here position 2.
    EXPECT_EQ(list.GetLastUrl(), QStringLiteral("about:blank"));
}

TEST(FiltratePages, EveryRefusalIsAnEntry)
{
    cFiltratePages list;
    QSignalSpy added(&list, &cFiltratePages::eAdd);
    list.Add(QStringLiteral("http://opener/"), QStringLiteral("http://pop/"), 0, true);
    list.Add(QStringLiteral("http://opener/"), QStringLiteral("http://pop/"), 0, true);
    // The last argument decides only whether eAdd is raised; the entry is stored either way,
    // giving three entries but two signals.
    list.Add(QStringLiteral("http://opener/"), QStringLiteral("http://dlg/"), 1, false);
    EXPECT_EQ(list.count(), 3);
    ASSERT_EQ(added.count(), 2);
    EXPECT_EQ(added.at(0), (QVariantList{QStringLiteral("http://opener/"), QStringLiteral("http://pop/"), 0}));
    QString parent, url;
    int kind = -1;
    list.item(3, parent, url, kind);
    EXPECT_EQ(url, QStringLiteral("http://dlg/"));
    EXPECT_EQ(kind, 1);
    EXPECT_THROW(list.item(4, parent, url, kind), AppError);
    EXPECT_EQ(list.GetUrl(0), QString());
    EXPECT_EQ(list.GetUrl(4), QString());

    // A position above the count is ignored, while position 0 throws, as checked further down.
    list.Remove(9); // above count: nothing
    EXPECT_EQ(list.count(), 3);
    list.Remove(3); // the last: count goes down
    EXPECT_EQ(list.count(), 2);
    list.Add(QStringLiteral("p"), QStringLiteral("http://c/"), 0, false);
    // The list holds pop, pop and c at this point, so taking out the first leaves pop and c at
    // positions 1 and 2.
    list.Remove(1); // the later ones move up
    EXPECT_EQ(list.GetUrl(1), QStringLiteral("http://pop/"));
    EXPECT_EQ(list.GetUrl(2), QStringLiteral("http://c/"));
    EXPECT_THROW(list.Remove(0), AppError);
    // Index 0 is filler here as well, so one entry is loaded from index 1 of the three lists.
    list.SetAllPage({"", "p1"}, {"", "u1"}, {0, 1}, 1);
    EXPECT_EQ(list.Entries(), (QList<BlockedPageEntry>{{"p1", "u1", 1}}));
    list.Clear();
    EXPECT_EQ(list.count(), 0);
    // Still two: the Add with false, the removals, the bulk load and Clear raise no eAdd.
    EXPECT_EQ(added.count(), 2);
}

} // namespace
