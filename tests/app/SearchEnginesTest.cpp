// The search engines of search/searchs.ini, the multi-search groups of
// search/mul.ini and the current choices kept in tarnwick.ini.
#include "app/mSettingIO.h"
#include "platform/menu.h"
#include "uikit/UikitGlobals.h"
#include "uikit/cPopMenu.h"
#include "support/SettingsFixture.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

class SearchEngines : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        resetUikitGlobals();
    }
    void TearDown() override
    {
        resetUikitGlobals();
        SettingsFixture::TearDown();
    }
    void writeThreeEngines()
    {
        writeIni(QStringLiteral("search/searchs.ini"),
                 QStringLiteral("[e1]\nName=baidu\nTitle=百度\nUrl=https://www.baidu.com/s?wd={keyword}\n"
                                "type=1\nPostInfo=p\nDescription=百度搜索\n"
                                "[e2]\nName=sep\n"
                                "[e3]\nName=google\nTitle=Google\nUrl=https://www.google.com/search?q={keyword}\n"));
    }
};


// The items of a menu as "id:text", a separator as "-".
QStringList MenuItems(const std::unique_ptr<cPopMenu>& menu)
{
    QStringList items;
    if (!menu)
        return {QStringLiteral("no menu")};
    const HMENU h = menu->hwnd();
    for (int pos = 0; pos < GetMenuItemCount(h); ++pos) {
        if (GetMenuState(h, UINT(pos), MF_BYPOSITION) & MF_SEPARATOR) {
            items << QStringLiteral("-");
            continue;
        }
        QString text;
        GetMenuStringW(h, UINT(pos), &text, 256, MF_BYPOSITION);
        items << QStringLiteral("%1:%2").arg(GetMenuItemID(h, pos)).arg(text);
    }
    return items;
}

} // namespace

TEST_F(SearchEngines, EnginesLoadInSectionOrderWithEntryZeroEmpty)
{
    writeThreeEngines();
    LoadSearchEngines();
    const AppGlobals& g = appGlobals();
    ASSERT_EQ(g.gSearchEngineCount, 3);
    ASSERT_EQ(g.gSearchEngines.size(), 4);
    EXPECT_TRUE(g.gSearchEngines[0].Name.isEmpty());
    const SearchEngineEntry& baidu = g.gSearchEngines[1];
    EXPECT_EQ(baidu.Name, QStringLiteral("baidu"));
    EXPECT_EQ(baidu.Title, QStringLiteral("百度"));
    EXPECT_EQ(baidu.Url, QStringLiteral("https://www.baidu.com/s?wd={keyword}"));
    EXPECT_EQ(baidu.Type, 1);
    EXPECT_EQ(baidu.PostInfo, QStringLiteral("p"));
    EXPECT_EQ(baidu.Description, QStringLiteral("百度搜索"));
    // Missing keys read empty (and type 0): an empty title makes a separator.
    EXPECT_EQ(g.gSearchEngines[2].Name, QStringLiteral("sep"));
    EXPECT_TRUE(g.gSearchEngines[2].Title.isEmpty());
    EXPECT_EQ(g.gSearchEngines[2].Type, 0);
    EXPECT_EQ(g.gSearchEngines[3].Name, QStringLiteral("google"));
    EXPECT_EQ(g.gSearchEngine, 1);
    // The menu, made because it did not exist: engine k at position k - 1.
    EXPECT_THAT(MenuItems(uikitGlobals().gSearchEngineMenu),
                ElementsAre(QStringLiteral("1:百度"), QStringLiteral("-"), QStringLiteral("3:Google")));

    // Loading again refills the same menu instead of adding to it; a failed
    // load leaves it empty.
    const HMENU menu = uikitGlobals().gSearchEngineMenu->hwnd();
    LoadSearchEngines();
    EXPECT_EQ(uikitGlobals().gSearchEngineMenu->hwnd(), menu);
    EXPECT_EQ(GetMenuItemCount(menu), 3);
    QFile::remove(path(QStringLiteral("search/searchs.ini")));
    LoadSearchEngines();
    EXPECT_EQ(GetMenuItemCount(menu), 0);
}

TEST_F(SearchEngines, CurrentEngineIsRepairedAgainstTheCount)
{
    writeThreeEngines();
    struct Case {
        const char* stored; // nullptr: key missing
        int32_t expected;
    };
    const Case cases[] = {{"2", 2}, {"3", 3}, {"7", 1}, {"0", 1}, {"-2", 1}, {"x", 1}, {nullptr, 1}};
    for (const Case& c : cases) {
        writeIni(QStringLiteral("tarnwick.ini"),
                 c.stored ? QStringLiteral("[SearchEngine]\nDefault=%1\n").arg(QLatin1String(c.stored)) : QString());
        LoadSearchEngines();
        EXPECT_EQ(appGlobals().gSearchEngine, c.expected) << (c.stored ? c.stored : "missing");
    }
}

TEST_F(SearchEngines, UnreadableEngineListLeavesNoEngineAndKeepsTheStoredChoice)
{
    writeIni(QStringLiteral("tarnwick.ini"), QStringLiteral("[SearchEngine]\nDefault=3\n"));
    for (const char* content : {static_cast<const char*>(nullptr), "", "Name=loose key before any section\n"}) {
        QFile::remove(path(QStringLiteral("search/searchs.ini")));
        if (content)
            writeIni(QStringLiteral("search/searchs.ini"), QLatin1String(content));
        LoadSearchEngines();
        const AppGlobals& g = appGlobals();
        EXPECT_EQ(g.gSearchEngineCount, 0);
        EXPECT_EQ(g.gSearchEngine, 0);
        EXPECT_EQ(g.gSearchEngines.size(), 1);
        // The list could not be read: saving must not replace the user's 3.
        EXPECT_TRUE(SaveDefaultSearchEngine().ok);
        EXPECT_THAT(readIni(QStringLiteral("tarnwick.ini")).toStdString(), HasSubstr("Default=3\n"));
    }
    // The failure is on record, although the program's log is not set up
    // yet when the start procedure loads the engines.
    EXPECT_THAT(readIni(QStringLiteral("Error.Log")).toStdString(), HasSubstr("LoadSearchEngines"));
}

TEST_F(SearchEngines, CurrentEngineSavesAsPlainDigits)
{
    writeThreeEngines();
    LoadSearchEngines();
    appGlobals().gSearchEngine = 2;
    EXPECT_TRUE(SaveDefaultSearchEngine().ok);
    EXPECT_EQ(readIni(QStringLiteral("tarnwick.ini")), QStringLiteral("[SearchEngine]\nDefault=2\n"));

    // An engine list filled later in the run (the options dialog) is saved
    // again even after a failed load.
    QFile::remove(path(QStringLiteral("search/searchs.ini")));
    LoadSearchEngines();
    AppGlobals& g = appGlobals();
    g.gSearchEngines.append(SearchEngineEntry{QStringLiteral("baidu"), QStringLiteral("百度"), QString(), 0, {}, {}});
    g.gSearchEngineCount = 1;
    g.gSearchEngine = 1;
    EXPECT_TRUE(SaveDefaultSearchEngine().ok);
    EXPECT_EQ(readIni(QStringLiteral("tarnwick.ini")), QStringLiteral("[SearchEngine]\nDefault=1\n"));
}

// A section name that appears twice in the file is one section to the
// profile functions: one engine, keys from its first occurrence first.
TEST_F(SearchEngines, RepeatedSectionIsOneEngine)
{
    writeIni(QStringLiteral("search/searchs.ini"),
             QStringLiteral("[a]\nName=baidu\nTitle=百度\n[b]\nName=google\n[A]\nName=other\nUrl=u{keyword}\n"));
    LoadSearchEngines();
    const AppGlobals& g = appGlobals();
    ASSERT_EQ(g.gSearchEngineCount, 2);
    EXPECT_EQ(g.gSearchEngines[1].Name, QStringLiteral("baidu"));
    EXPECT_EQ(g.gSearchEngines[1].Url, QStringLiteral("u{keyword}"));
    EXPECT_EQ(g.gSearchEngines[2].Name, QStringLiteral("google"));
}

// ---- Multi-search groups ---------------------------------------------------

TEST_F(SearchEngines, GroupsSplitTheirSearchers)
{
    writeIni(QStringLiteral("search/mul.ini"),
             QStringLiteral("[g1]\nTitle=两个\nsearchers=  baidu;google  \n"
                            "[g2]\nTitle=空\nsearchers=   \n"
                            "[g3]\nTitle=尾\nsearchers=baidu; google;\n"
                            "[g4]\nTitle=无\n"));
    writeIni(QStringLiteral("tarnwick.ini"), QStringLiteral("[MulSearch]\nDefault=3\n"));
    LoadMultiSearch();
    const AppGlobals& g = appGlobals();
    ASSERT_EQ(g.gMulSearchCount, 4);
    ASSERT_EQ(g.gMulSearches.size(), 5);
    EXPECT_EQ(g.gMulSearches[1].Title, QStringLiteral("两个"));
    EXPECT_THAT(g.gMulSearches[1].Searchers, ElementsAre(QStringLiteral("baidu"), QStringLiteral("google")));
    EXPECT_EQ(g.gMulSearches[2].SearcherCount, 0);
    // Pieces are not trimmed, and a trailing ";" leaves an empty last entry.
    EXPECT_THAT(g.gMulSearches[3].Searchers,
                ElementsAre(QStringLiteral("baidu"), QStringLiteral(" google"), QString()));
    EXPECT_EQ(g.gMulSearches[3].SearcherCount, 3);
    EXPECT_EQ(g.gMulSearches[4].SearcherCount, 0);
    EXPECT_EQ(g.gMulSearch, 3);
    EXPECT_THAT(MenuItems(uikitGlobals().gMulSearchMenu),
                ElementsAre(QStringLiteral("1:两个"), QStringLiteral("2:空"), QStringLiteral("3:尾"),
                            QStringLiteral("4:无")));
    // A damaged current group empties the list and the menu.
    writeIni(QStringLiteral("tarnwick.ini"), QStringLiteral("[MulSearch]\nDefault=x\n"));
    LoadMultiSearch();
    EXPECT_THAT(MenuItems(uikitGlobals().gMulSearchMenu), ElementsAre());
}

TEST_F(SearchEngines, CurrentGroupIsReadAsText)
{
    writeIni(QStringLiteral("search/mul.ini"), QStringLiteral("[g1]\nTitle=一\n[g2]\nTitle=二\n"));
    struct Case {
        const char* stored; // nullptr: key missing
        int32_t count;
        int32_t current;
    };
    const Case cases[] = {
        {nullptr, 2, 1}, {"2", 2, 2}, {" 2", 2, 2}, {"1.6", 2, 2}, {"9", 2, 1}, {"0", 2, 1},
        // Not a number, an empty value included: no group at all.
        {"", 0, 0}, {"two", 0, 0},
    };
    for (const Case& c : cases) {
        writeIni(QStringLiteral("tarnwick.ini"),
                 c.stored ? QStringLiteral("[MulSearch]\nDefault=%1\n").arg(QLatin1String(c.stored)) : QString());
        LoadMultiSearch();
        EXPECT_EQ(appGlobals().gMulSearchCount, c.count) << (c.stored ? c.stored : "missing");
        EXPECT_EQ(appGlobals().gMulSearch, c.current) << (c.stored ? c.stored : "missing");
        EXPECT_EQ(appGlobals().gMulSearches.size(), c.count + 1);
    }
}

TEST_F(SearchEngines, MissingGroupFileKeepsTheStoredGroupButADamagedChoiceIsRepaired)
{
    writeIni(QStringLiteral("tarnwick.ini"), QStringLiteral("[MulSearch]\nDefault=2\n"));
    LoadMultiSearch();
    EXPECT_EQ(appGlobals().gMulSearchCount, 0);
    EXPECT_EQ(appGlobals().gMulSearch, 0);
    EXPECT_TRUE(SaveMultiSearch().ok);
    EXPECT_EQ(readIni(QStringLiteral("tarnwick.ini")), QStringLiteral("[MulSearch]\nDefault=2\n"));

    // A file without sections is no failure: no group, and the save writes.
    writeIni(QStringLiteral("search/mul.ini"), QString());
    LoadMultiSearch();
    EXPECT_EQ(appGlobals().gMulSearchCount, 0);
    EXPECT_TRUE(SaveMultiSearch().ok);
    EXPECT_EQ(readIni(QStringLiteral("tarnwick.ini")), QStringLiteral("[MulSearch]\nDefault=0\n"));

    // A choice that is no number empties the list for this run, and the next
    // save writes a usable value so that the groups come back next time.
    writeIni(QStringLiteral("search/mul.ini"), QStringLiteral("[g1]\nTitle=一\n"));
    writeIni(QStringLiteral("tarnwick.ini"), QStringLiteral("[MulSearch]\nDefault=\n"));
    LoadMultiSearch();
    EXPECT_EQ(appGlobals().gMulSearchCount, 0);
    EXPECT_TRUE(SaveMultiSearch().ok);
    LoadMultiSearch();
    EXPECT_EQ(appGlobals().gMulSearchCount, 1);
    EXPECT_EQ(appGlobals().gMulSearch, 1);
}

// ---- The shipped lists -----------------------------------------------------

TEST_F(SearchEngines, ShippedListsHoldWorkingEnginesAndGroups)
{
    const QByteArray engines = sourceResource("search/searchs.ini");
    const QByteArray groups = sourceResource("search/mul.ini");
    ASSERT_TRUE(codepage::isValidAnsi(engines));
    ASSERT_TRUE(codepage::isValidAnsi(groups));
    writeBytes(QStringLiteral("search/searchs.ini"), engines);
    writeBytes(QStringLiteral("search/mul.ini"), groups);
    LoadSearchEngines();
    LoadMultiSearch();
    const AppGlobals& g = appGlobals();

    QStringList names;
    for (int i = 1; i <= g.gSearchEngineCount; ++i) {
        const SearchEngineEntry& e = g.gSearchEngines[i];
        names << e.Name;
        EXPECT_FALSE(e.Title.isEmpty()) << e.Name.toStdString();
        EXPECT_TRUE(e.Url.startsWith(QLatin1String("https://"))) << e.Name.toStdString();
        EXPECT_TRUE(e.Url.contains(QLatin1String("{keyword}"))) << e.Name.toStdString();
    }
    // The address-box modes and the default-engine search find these names.
    for (const char* needed : {"ljsea", "baidu", "google"})
        EXPECT_TRUE(names.contains(QLatin1String(needed))) << needed;

    ASSERT_GE(g.gMulSearchCount, 1);
    for (int i = 1; i <= g.gMulSearchCount; ++i) {
        EXPECT_GE(g.gMulSearches[i].SearcherCount, 2);
        for (const QString& searcher : g.gMulSearches[i].Searchers)
            EXPECT_TRUE(names.contains(searcher)) << searcher.toStdString();
    }
}
