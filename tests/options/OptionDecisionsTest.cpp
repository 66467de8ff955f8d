// The options dialog's decisions that need no window: the page tree's item
// data, the home page of the general page's combo box, the URL filter's
// pattern editing, the page rules' commit and the checks before a commit.
#include "options/mOptionDecisions.h"

#include "app/mSettingIO_Lists.h"
#include "support/SettingsFixture.h"

#include <QFile>
#include <QTemporaryFile>
#include <gtest/gtest.h>

using namespace options;

// Compares the page tree row by row with a fixed table, so the order of the items counts as well
// as their captions. The number kept with an item holds two values, which PageOfDatum and
// TabOfDatum take apart again. Several rows share a page, for example page 3 with tabs 0 and 1,
// and only the rows with tab 1 are children.
TEST(OptionTree, SixteenItemsCarryPageAndTab)
{
    struct Expect {
        const char16_t* text;
        int page;
        int tab;
        bool child;
    };
    const Expect expected[] = {
        {u"通用设置", 0, 0, false},   {u"过滤设置", 1, 0, false}, {u"地址栏", 2, 0, false},
        {u"搜索栏", 10, 0, false},    {u"标签栏", 12, 0, false},  {u"安全和隐私", 9, 0, false},
        {u"外观设置", 11, 0, false},  {u"主题设置", 13, 0, false}, {u"页面属性", 3, 0, false},
        {u"页面规则", 3, 1, true},    {u"鼠标设置", 4, 0, false}, {u"鼠标手势", 4, 1, true},
        {u"插件", 5, 0, false},       {u"拖拽", 6, 0, false},     {u"收藏夹", 7, 0, false},
        {u"代理设置", 8, 0, false},
    };
    // The sizes must agree before the loop starts, because the loop runs to the size of kTreeItems
    // and uses the same index in the expected table.
    ASSERT_EQ(kTreeItems.size(), std::size(expected));
    for (size_t i = 0; i < kTreeItems.size(); ++i) {
        EXPECT_EQ(QString::fromUtf16(kTreeItems[i].text), QString::fromUtf16(expected[i].text)) << i;
        EXPECT_EQ(PageOfDatum(kTreeItems[i].datum), expected[i].page) << i;
        EXPECT_EQ(TabOfDatum(kTreeItems[i].datum), expected[i].tab) << i;
        EXPECT_EQ(kTreeItems[i].child, expected[i].child) << i;
    }
    // The tab sits above the low 16 bits and the page within them: 1 * 65536 + 3 = 65539, and for
    // page 4 it is 1 * 65536 + 4 = 65540.
    EXPECT_EQ(ItemDatum(3, 1), 65539);
    EXPECT_EQ(ItemDatum(4, 1), 65540);
}

// The combo box has four fixed entries: 0 to 2 are the presets and 3 is the start page passed in.
// Another address gets index 4, and appendFifth tells the caller that this entry has to be added
// first. An empty home page counts as the first preset.
TEST(GeneralPage, ComboChoiceForTheHomePage)
{
    const QString ie = QStringLiteral("http://start.example/");
    const QString first = QString::fromUtf16(kHomePresets[0]);
    const QString third = QString::fromUtf16(kHomePresets[2]);
    struct Case {
        QString indexPage;
        QString ieStart;
        int index;
        bool fifth;
    };
    const Case cases[] = {
        {QString(), ie, 0, false},
        {first, ie, 0, false},
        {third, ie, 2, false},
        {ie, ie, 3, false},
        {QStringLiteral("http://mine.example/"), ie, 4, true},
        // Exact and case-sensitive.
        {first.toUpper(), ie, 4, true},
        // No start page in the registry: an address is never taken for it.
        {QStringLiteral("http://mine.example/"), QString(), 4, true},
    };
    for (const Case& c : cases) {
        const HomeComboChoice choice = HomePageComboChoice(c.indexPage, c.ieStart);
        EXPECT_EQ(choice.index, c.index) << c.indexPage.toStdString();
        EXPECT_EQ(choice.appendFifth, c.fifth) << c.indexPage.toStdString();
    }
}

// The way back from the combo text to an address. Captions are matched after trimming, so "
// hao123 " still finds the second preset, while text that is no caption is returned untouched,
// blanks included. An empty text stays empty.
TEST(GeneralPage, HomePageFromTheComboText)
{
    const QString ie = QStringLiteral("http://start.example/");
    struct Case {
        QString text;
        QString home;
    };
    const Case cases[] = {
        {QStringLiteral("网址导航"), QString::fromUtf16(kHomePresets[0])},
        {QStringLiteral("  hao123 "), QString::fromUtf16(kHomePresets[1])},
        {QStringLiteral("360导航"), QString::fromUtf16(kHomePresets[2])},
        {QStringLiteral("获取IE主页"), ie},
        // A typed address keeps its blanks.
        {QStringLiteral(" http://mine.example/ "), QStringLiteral(" http://mine.example/ ")},
        {QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HomePageFromCombo(c.text, ie), c.home) << c.text.toStdString();
}

// A pattern is trimmed and lowercased before it is compared and stored. The result is false, and
// the list keeps its size, when the pattern is already there or nothing is left after trimming.
TEST(UrlFilterPage, AddingPatterns)
{
    QStringList list;
    EXPECT_TRUE(AddFilterPattern(list, QStringLiteral("  *.ADS.Example/*  ")));
    EXPECT_EQ(list, QStringList{QStringLiteral("*.ads.example/*")});
    // The first call stored the lowercase form without blanks, so this text is a duplicate
    // although it differs from what was first passed in.
    EXPECT_FALSE(AddFilterPattern(list, QStringLiteral("*.ads.example/*")));
    EXPECT_FALSE(AddFilterPattern(list, QStringLiteral("   ")));
    EXPECT_FALSE(AddFilterPattern(list, QString()));
    EXPECT_EQ(list.size(), 1);
}

// ---- The page-rule commit ---------------------------------------------------

struct PatternCase {
    // Becomes part of the test's name through the lambda at the end of the table, so it may hold
    // only letters, digits and underscores and must differ from row to row.
    const char* name;
    QString text;
    QStringList patterns;
};

// Carries no state of its own; the fixture exists so that a row of the table runs and fails as a
// test by itself.
class PageRulePatterns : public ::testing::TestWithParam<PatternCase> {};

// Compares whole lists, so the order of the patterns and the absence of empty entries are checked
// together with the text.
TEST_P(PageRulePatterns, PatternTextCommitsTo)
{
    EXPECT_EQ(ParsePatterns(GetParam().text), GetParam().patterns);
}

// One star, 4998 letters and another star make 5000 characters. It stands at file scope because
// both the pattern table and the stored-list test use it.
const QString kLong = QStringLiteral("*") + QString(4998, QLatin1Char('a')) + QStringLiteral("*");

INSTANTIATE_TEST_SUITE_P(
    Table, PageRulePatterns,
    ::testing::Values(
        PatternCase{"TwoLines", QStringLiteral("*.Example.COM/* ;\r\nnews.site;;"),
                    {QStringLiteral("*.example.com/*"), QStringLiteral("news.site")}},
        PatternCase{"LineBreaksOfTheBox", QStringLiteral("a.com;\nb.com"), {QStringLiteral("a.com"), QStringLiteral("b.com")}},
        PatternCase{"Empty", QString(), {}},
        PatternCase{"OnlySeparatorsAndBlanks", QStringLiteral(" ; ;\r\n ;"), {}},
        PatternCase{"OnlyStar", QStringLiteral("*"), {QStringLiteral("*")}},
        PatternCase{"FiveThousandCharacters", kLong, {kLong}},
        PatternCase{"CharactersGbkCannotHold", QStringLiteral("*.例子.测试/*;😀.site"),
                    {QStringLiteral("*.例子.测试/*"), QStringLiteral("😀.site")}}),
    [](const ::testing::TestParamInfo<PatternCase>& i) { return std::string(i.param.name); });

// The edit entry is filled with both groups of fields, program and page properties, and then
// committed twice with only Kind changed. Kind 1 keeps the program path and its parameters and
// sets the page properties to 0; kind 0 does the opposite.
TEST(PageRuleCommit, KindDecidesWhichFieldsAreKept)
{
    PageRuleEditEntry e;
    e.Title = QStringLiteral("规则");
    e.Enabled = 1;
    e.UrlText = QStringLiteral("A.com;\nb.com");
    e.Images = -1;
    e.Scripts = -1;
    e.PopupLevel = 3;
    e.Inherit = -1;
    e.ExePath = QStringLiteral("/usr/bin/true");
    e.Params = QStringLiteral("%url%");

    e.Kind = 1;
    PageRuleEntry r = RuleFromEditEntry(e);
    // PatternCount has to follow the parsed list: "A.com;\nb.com" gives two patterns, and the
    // count says 2.
    EXPECT_EQ(r.PatternCount, 2);
    EXPECT_EQ(r.Patterns, QStringList({QStringLiteral("a.com"), QStringLiteral("b.com")}));
    EXPECT_EQ(r.ExePath, QStringLiteral("/usr/bin/true"));
    EXPECT_EQ(r.Params, QStringLiteral("%url%"));
    EXPECT_EQ(r.DlImage, 0);
    EXPECT_EQ(r.PopupLevel, 0);
    EXPECT_EQ(r.Inherit, 0);
    // Back in the editor a kind-1 rule shows no page properties.
    const PageRuleEditEntry back = EditEntryFromRule(r);
    EXPECT_EQ(back.UrlText, QStringLiteral("a.com;\nb.com"));
    EXPECT_EQ(back.Images, 0);
    EXPECT_EQ(back.PopupLevel, 0);

    // The same entry still holds the program path and the parameters, so finding them empty below
    // shows that the commit dropped them and not that they were never set.
    e.Kind = 0;
    r = RuleFromEditEntry(e);
    EXPECT_EQ(r.DlImage, -1);
    EXPECT_EQ(r.DlScript, -1);
    EXPECT_EQ(r.PopupLevel, 3);
    EXPECT_EQ(r.Inherit, -1);
    EXPECT_TRUE(r.ExePath.isEmpty());
    EXPECT_TRUE(r.Params.isEmpty());
}

// Image, script and popup settings of a new rule are copied from the program's current switches;
// the remaining fields start with fixed values.
TEST(PageRuleCommit, NewRuleTakesTheProgramsSwitches)
{
    AppGlobals g;
    // The three switches get different values, 0, -1 and 1, so that a field filled from the wrong
    // switch would show.
    g.gDlctlImage = 0;
    g.gDlctlScript = -1;
    g.gPreventPopWindow = 1;
    const PageRuleEditEntry e = NewPageRule(g);
    EXPECT_EQ(e.Title, QStringLiteral("新建规则"));
    EXPECT_EQ(e.Enabled, 1);
    EXPECT_EQ(e.Kind, 0);
    EXPECT_EQ(e.Images, 0);
    EXPECT_EQ(e.Scripts, -1);
    EXPECT_EQ(e.PopupLevel, 1);
    EXPECT_EQ(e.Inherit, -1);
    EXPECT_EQ(e.OpenNew, 0);
    EXPECT_EQ(e.Params, QStringLiteral("%url%"));
}

// Needs the settings fixture, unlike the other rule tests, because it really saves and loads the
// rule list.
class PageRuleStream : public SettingsFixture {};

TEST_F(PageRuleStream, CommittedPatternsSurviveTheStoredList)
{
    // What the commit makes of hostile pattern texts is stored and read
    // back unchanged (the stream keeps UTF-16 text).
    QList<PageRuleEntry> rules{PageRuleEntry{}};
    // Four rules are appended behind the blank entry in slot 0, so they occupy indexes 1 to 4. The
    // last text is empty and gives a rule without patterns.
    for (const QString& text : {kLong, QStringLiteral("*.例子.测试/*;😀"), QStringLiteral("*"), QString()}) {
        PageRuleEditEntry e;
        e.Title = text.left(10);
        e.Enabled = 1;
        e.UrlText = text;
        rules.append(RuleFromEditEntry(e));
    }
    appGlobals().gPageRules = rules;
    // Slot 0 is a placeholder and does not count: five entries make a count of 4.
    appGlobals().gPageRuleCount = int(rules.size()) - 1;
    EXPECT_TRUE(SavePageRules().ok);
    // Memory is emptied between saving and loading, so that the comparison below sees what came
    // from the store and not the rules just assigned.
    appGlobals().gPageRules = {PageRuleEntry{}};
    appGlobals().gPageRuleCount = 0;
    LoadPageRules();
    // The count must be right before the loop reads indexes 1 to 4.
    ASSERT_EQ(appGlobals().gPageRuleCount, 4);
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(appGlobals().gPageRules[i].Patterns, rules[i].Patterns) << i;
        EXPECT_EQ(appGlobals().gPageRules[i].PatternCount, rules[i].PatternCount) << i;
    }
    // The fourth rule came from the empty text, so the stored form has to keep a rule that has no
    // patterns at all.
    EXPECT_EQ(appGlobals().gPageRules[4].PatternCount, 0);
}

// A program counts as present when it can be executed, given either as a path or as a bare name
// such as "sh". An empty path, a path that leads nowhere and an unknown bare name count as
// missing.
TEST(PageRuleCommit, MissingProgramsAreFound)
{
    EXPECT_TRUE(ProgramIsMissing(QString()));
    EXPECT_TRUE(ProgramIsMissing(QStringLiteral("/no/such/program")));
    EXPECT_TRUE(ProgramIsMissing(QStringLiteral("no-such-program-corvane")));
    QTemporaryFile plain;
    ASSERT_TRUE(plain.open());
    // The file exists but carries no execute permission, which separates "is there" from "can be
    // run".
    plain.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_TRUE(ProgramIsMissing(plain.fileName())) << "not executable";
    EXPECT_FALSE(ProgramIsMissing(QStringLiteral("/bin/sh")));
    EXPECT_FALSE(ProgramIsMissing(QStringLiteral("sh")));

    PageRuleEditEntry page;
    page.Kind = 0; // a page-properties rule names no program
    PageRuleEditEntry missing;
    missing.Kind = 1;
    missing.ExePath = QStringLiteral("/no/such/program");
    PageRuleEditEntry present;
    present.Kind = 1;
    present.ExePath = QStringLiteral("/bin/sh");
    // The result is an index counted from 0. The rule at 0 is skipped for its kind, the one at 1
    // has a program, so 2 is reported; without such a rule the result is -1.
    EXPECT_EQ(FirstRuleWithMissingProgram({page, present, missing}), 2);
    EXPECT_EQ(FirstRuleWithMissingProgram({page, present}), -1);
}

// A usable port is a whole number from 1 to 65535, and blanks around it are allowed. The table
// tests both ends of the range and the values just outside it, 0 and 65536, besides text that is
// not a pure number.
TEST(ProxyPage, PortsAProxyCanUse)
{
    struct Case {
        const char* port;
        bool usable;
    };
    for (const Case c : {Case{"8080", true}, Case{" 3128 ", true}, Case{"1", true}, Case{"65535", true},
                         Case{"", false}, Case{"0", false}, Case{"65536", false}, Case{"80a", false},
                         Case{"http", false}, Case{"-1", false}, Case{"123456", false}})
        EXPECT_EQ(IsUsablePort(QString::fromLatin1(c.port)), c.usable) << c.port;

    // The template has no address yet, and the port check passes over such entries, so a proxy
    // just added does not block a commit.
    ProxyEntry noAddress = NewProxyTemplate();
    ProxyEntry good = NewProxyTemplate();
    good.Address = QStringLiteral("127.0.0.1");
    good.Port = QStringLiteral("8080");
    ProxyEntry noPort = NewProxyTemplate();
    noPort.Address = QStringLiteral("proxy.example");
    EXPECT_EQ(FirstProxyWithBadPort({noAddress, good}), -1) << "an entry without address is not checked";
    // The index counts from 0: the entry at 0 has a good port, and the one at 1 has an address but
    // no port that can be used.
    EXPECT_EQ(FirstProxyWithBadPort({good, noPort}), 1);
    EXPECT_EQ(NewProxyTemplate().Name, QStringLiteral("New Proxy"));
}
