// The search box: the decisions (engine choice, search addresses, groups,
// keys, the keyword history and the go menu's search addresses) as tables,
// and the real window searching a local server.
#include "BarsFixture.h"

#include "app/cINIFile.h"
#include "app/mSettingIO.h"
#include "mainwindow/mSearchBox.h"
#include "pagehost/cLBrowser.h"
#include "pagehost/frmBrowser.h"
#include "platform/webctl_FrameAgent.h"
#include "platform/cmnctrl.h"
#include "platform/cmnctrl_toolbar.h"
#include "support/DialogDriver.h"
#include "support/HttpTestServer.h"
#include "support/QStringPrinter.h"
#include "support/SettingsFixture.h"
#include "support/Wait.h"
#include "support/AgentReady.h"
#include "uikit/mMenuResource.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>
#include <QTest>
#include <QTimer>
#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Tests the search box in three layers: decision functions run over tables, two sections of
// tarnwick.ini are read and rewritten on disk, and the real window searches a local HTTP server.
// The window tests write settings and engine files first, then open the window, drive the box or
// its buttons through the handlers, and judge by the requests the server recorded, the page count
// and the ini text. Pages load asynchronously, so results are polled with WaitFor. To prove that
// nothing was sent, a later marker request is made and waited for.
const QString kClear = QString::fromUtf16(kClearSearchWordsEntry);

// Name and Title get the same text, and type defaults to 0. Fields not set here keep the defaults
// of SearchEngineEntry, so the tables below vary only in name, address and type.
SearchEngineEntry engine(const QString& name, const QString& url, int type = 0)
{
    SearchEngineEntry e;
    e.Name = name;
    e.Title = name;
    e.Url = url;
    e.Type = type;
    return e;
}

} // namespace

// Engine indices run from 1 to count. A current index outside that range becomes 1, so 4 of 3
// gives 1, as do 0 and -1. With no engines the result is 0, which stands for no engine, because
// even index 1 would be out of range.
TEST(SearchBoxDecisions, CurrentIndexOutsideTheEnginesFallsBackToTheFirst)
{
    struct Case { int current, count, want; };
    for (const Case& c : {Case{2, 3, 2}, Case{0, 3, 1}, Case{4, 3, 1}, Case{-1, 3, 1}, Case{1, 0, 0}, Case{0, 0, 0}})
        EXPECT_EQ(SearchIndexOrFirst(c.current, c.count), c.want) << c.current << "/" << c.count;
}

TEST(SearchBoxDecisions, SearchAddressEncodesTheKeywordIntoEveryPlaceholder)
{
    // Entry 0 is a filler, since engines are counted from 1: index 1 is baidu and index 4 is
    // upper. The count passed below is therefore 4 although the list holds five elements.
    const QList<SearchEngineEntry> engines{
        SearchEngineEntry{},
        engine(QStringLiteral("baidu"), QStringLiteral("http://h/s?wd={keyword}")),
        engine(QStringLiteral("Google"), QStringLiteral("http://h/g?q={keyword}&again={keyword}")),
        engine(QStringLiteral("empty"), QString()),
        engine(QStringLiteral("upper"), QStringLiteral("http://h/{KEYWORD}")),
    };
    struct Case { int index; QString key, want; };
    // The keyword is percent-encoded from its GBK bytes, not from UTF-8: 中 is D6 D0 and 文 is CE
    // C4. An empty keyword still yields an address with the placeholder removed. The placeholder
    // is matched by case, so {KEYWORD} stays as written. Indices 0 and 5 lie outside 1 to 4 and
    // give an empty address.
    const Case cases[] = {
        {1, QStringLiteral("中文"), QStringLiteral("http://h/s?wd=%D6%D0%CE%C4")},
        {1, QString(), QStringLiteral("http://h/s?wd=")},
        // Every engine gets the keyword encoded, whatever its name: raw text
        // could end the query or add parameters of its own.
        {2, QStringLiteral("a&b c"), QStringLiteral("http://h/g?q=a%26b%20c&again=a%26b%20c")},
        {3, QStringLiteral("x"), QString()},
        {4, QStringLiteral("x"), QStringLiteral("http://h/{KEYWORD}")},
        {0, QStringLiteral("x"), QString()},
        {5, QStringLiteral("x"), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EngineSearchAddress(engines, 4, c.index, c.key), c.want) << c.index << " " << c.key.toStdString();
    // The count limits the table, not the list's size.
    EXPECT_EQ(EngineSearchAddress(engines, 1, 2, QStringLiteral("x")), QString());
}

// The result follows the order of the searcher names, not of the engine table: "b", "a" gives 2,
// 1. The third engine is also called "a" but is not reached, because a lookup stops at the first
// match. A name listed twice runs twice, an unknown name or one in another case is dropped, and an
// engine beyond the count is not found.
TEST(SearchBoxDecisions, GroupRunsTheFirstEngineOfEachNameInOrder)
{
    const QList<SearchEngineEntry> engines{SearchEngineEntry{}, engine(QStringLiteral("a"), QStringLiteral("u")),
                                           engine(QStringLiteral("b"), QStringLiteral("u")),
                                           engine(QStringLiteral("a"), QStringLiteral("u"))};
    struct Case { QStringList searchers; int count; QList<int> want; };
    const Case cases[] = {
        {{QStringLiteral("b"), QStringLiteral("a")}, 3, {2, 1}},
        {{QStringLiteral("a"), QStringLiteral(" b")}, 3, {1}}, // "a; b": the blank stays in the name
        {{QStringLiteral("a"), QStringLiteral("a")}, 3, {1, 1}},
        {{QStringLiteral("A"), QStringLiteral("c")}, 3, {}},
        {{QStringLiteral("b")}, 1, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GroupEngineIndices(c.searchers, engines, c.count), c.want) << c.searchers.join(u'|').toStdString();
}

// Enter is decided before the modifiers, so Return with 6 searches instead of opening the menu.
// For other keys the value must be exactly 6, the Ctrl and Alt of the test's name: 7 adds a
// further modifier and gives None.
TEST(SearchBoxDecisions, EnterSearchesWithAnyModifiersCtrlAltDropsTheMenu)
{
    using A = SearchKeyAction;
    struct Case { int key, shift; A want; };
    const Case cases[] = {
        {Qt::Key_Return, 0, A::Search}, {Qt::Key_Enter, 0, A::Search}, {Qt::Key_Return, 2, A::Search},
        {Qt::Key_Return, 1, A::Search}, {Qt::Key_Return, 7, A::Search}, {Qt::Key_Return, 6, A::Search},
        {Qt::Key_A, 6, A::PopEngineMenu}, {Qt::Key_Alt, 6, A::PopEngineMenu}, {Qt::Key_A, 7, A::None},
        {Qt::Key_A, 2, A::None}, {Qt::Key_A, 0, A::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SearchBoxKeyAction(c.key, c.shift), c.want) << c.key << "/" << c.shift;
}

// Buttons 1 to 4 have fixed texts and ignore the second argument; button 101 gets that argument
// back unchanged.
TEST(SearchBoxDecisions, ToolTipsOfTheSearchButtons)
{
    EXPECT_EQ(SearchButtonToolTip(1, QStringLiteral("t")), QStringLiteral("搜索"));
    EXPECT_EQ(SearchButtonToolTip(2, QStringLiteral("t")), QStringLiteral("多引擎搜索"));
    EXPECT_EQ(SearchButtonToolTip(3, QStringLiteral("t")), QStringLiteral("高亮关键字(单击一次高亮，\r\n再单击取消高亮)"));
    EXPECT_EQ(SearchButtonToolTip(4, QStringLiteral("t")), QStringLiteral("页面中查找(F3)"));
    EXPECT_EQ(SearchButtonToolTip(101, QStringLiteral("t")), QStringLiteral("t"));
}

// Both sides are trimmed before comparing: the stored " 中文 " matches a typed "中文", and " abc "
// matches "abc". The whole word has to match, so "abcd" is new, and so is "ABC". Blank text is not
// new, which keeps empty entries out of the history.
TEST(SearchBoxDecisions, NewKeywordComparesTrimmedAndCaseSensitive)
{
    const QStringList stored{QStringLiteral("abc"), QStringLiteral(" 中文 ")};
    struct Case { QString text; bool want; };
    const Case cases[] = {
        {QString(), false},           {QStringLiteral("   "), false}, {QStringLiteral("abc"), false},
        {QStringLiteral(" abc "), false}, {QStringLiteral("中文"), false}, {QStringLiteral("ABC"), true},
        {QStringLiteral("abcd"), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsNewSearchWord(c.text, stored), c.want) << c.text.toStdString();
}

// Nothing stored gives an empty list without the clearing entry. Words that are all blank still
// give that entry, since there is something stored to clear. Words shown keep their own blanks, as
// " a" does.
TEST(SearchBoxDecisions, ListShowsTheWordsThatAreNotBlankAndTheClearingEntry)
{
    EXPECT_TRUE(SearchBoxItems({}).isEmpty());
    EXPECT_EQ(SearchBoxItems({QStringLiteral(" "), QString()}), QStringList{kClear});
    EXPECT_EQ(SearchBoxItems({QStringLiteral(" a"), QStringLiteral(" "), QStringLiteral("b")}),
              (QStringList{QStringLiteral(" a"), QStringLiteral("b"), kClear}));
}

// Entry 10 takes the accelerator 0, because an accelerator is a single character. From entry 11
// on, two blanks stand where the mark and digit would be.
TEST(SearchBoxDecisions, GoMenuCaptionsCarryAcceleratorsForTheFirstTen)
{
    QStringList got;
    for (int n = 1; n <= 12; ++n)
        got << SearchUrlCaption(n, QStringLiteral("T"));
    EXPECT_EQ(got, (QStringList{"&1 T", "&2 T", "&3 T", "&4 T", "&5 T", "&6 T", "&7 T", "&8 T", "&9 T", "&0 T",
                                "  T", "  T"}));
}

// ---- The two sections in tarnwick.ini ------------------------------------------

class SearchStoreTest : public SettingsFixture {
protected:
    // Each call returns a fresh reader bound to the same file that writeIni and readIni use in
    // these tests, so the file name must stay the same in all of them.
    cINIFile ini() const
    {
        cINIFile f;
        f.IniFile = path(QStringLiteral("tarnwick.ini"));
        return f;
    }
};

// A missing section, a FirstLoad of 1 and a FirstLoad that is no number all read as an empty list
// with FirstLoad 0, whatever Count or Title1 say. Storing that list replaces the whole section, so
// the stale Title1 disappears too.
TEST_F(SearchStoreTest, SearchAddressListIsIgnoredUntilFirstStored)
{
    struct Case { const char* file; int count; };
    const Case cases[] = {
        {"", 0},
        {"[Search Url]\nFirstLoad=1\nCount=2\nTitle1=a\nURL1=b\n", 0},
        {"[Search Url]\nFirstLoad=x\nCount=x\nTitle1=a\n", 0},
    };
    for (const Case& c : cases) {
        // The section after it shows that rewriting [Search Url] leaves its neighbours alone.
        writeIni(QStringLiteral("tarnwick.ini"), QString::fromUtf8(c.file) + QStringLiteral("[Other]\nk=v\n"));
        cINIFile f = ini();
        const SearchUrlList list = ReadSearchUrlList(f);
        EXPECT_EQ(list.FirstLoad, 0) << c.file;
        EXPECT_EQ(list.Count(), c.count) << c.file;
        EXPECT_TRUE(WriteSearchUrlList(f, list).ok);
        const QString text = readIni(QStringLiteral("tarnwick.ini"));
        // Numbers are written with a blank after the equals sign, so the expected text has "= 0"
        // and not "=0".
        EXPECT_TRUE(text.contains(QStringLiteral("[Search Url]\nFirstLoad= 0\nCount= 0\n"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Title1"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("k=v")));
    }
}

// Count decides how many entries there are, even when their keys are missing. Count is 2 but only
// Title1 and URL1 exist, so the second entry reads "0" for both title and address.
TEST_F(SearchStoreTest, SearchAddressListRoundTripsAndMissingKeysReadAsZero)
{
    writeIni(QStringLiteral("tarnwick.ini"),
             QStringLiteral("[Search Url]\nFirstLoad= 0\nCount= 2\nTitle1=地图\nURL1=http://m/?q={keyword}\n"));
    cINIFile f = ini();
    SearchUrlList list = ReadSearchUrlList(f);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Entries.at(1).Title, QStringLiteral("地图"));
    EXPECT_EQ(list.Entries.at(2).Title, QStringLiteral("0"));
    EXPECT_EQ(list.Entries.at(2).Url, QStringLiteral("0"));
    // The blank inside the keyword becomes %20 between the two GBK pairs. The next line shows an
    // address without a placeholder returned as it is, and indices 3 and 0 fall outside the two
    // entries.
    EXPECT_EQ(SearchUrlAddress(list, 1, QStringLiteral("中 文")), QStringLiteral("http://m/?q=%D6%D0%20%CE%C4"));
    EXPECT_EQ(SearchUrlAddress(list, 2, QStringLiteral("x")), QStringLiteral("0"));
    EXPECT_EQ(SearchUrlAddress(list, 3, QStringLiteral("x")), QString());
    EXPECT_EQ(SearchUrlAddress(list, 0, QStringLiteral("x")), QString());
    // Entries counts from 1 like the engine list, so index 2 is the second address, and storing it
    // fills in the missing Title2 and URL2.
    list.Entries[2] = SearchUrlEntry{QStringLiteral("词典"), QStringLiteral("http://d/{keyword}")};
    EXPECT_TRUE(WriteSearchUrlList(f, list).ok);
    EXPECT_TRUE(readIni(QStringLiteral("tarnwick.ini"))
                    .contains(QStringLiteral("[Search Url]\nFirstLoad= 0\nCount= 2\nTitle1=地图\nURL1=http://m/?q={keyword}\n"
                                             "Title2=词典\nURL2=http://d/{keyword}\n")));
}

// Appending to a count of 1 writes the word as the second one and raises the count to 2. Clearing
// removes the keys themselves instead of setting the count to 0, and leaves [Other] untouched.
TEST_F(SearchStoreTest, KeywordsAppendInOrderAndClearingRemovesThemAll)
{
    writeIni(QStringLiteral("tarnwick.ini"), QStringLiteral("[SearchWord]\nSearchWordCount=1\nWord1=one\n[Other]\nk=v\n"));
    cINIFile f = ini();
    AppendSearchWord(f, QStringLiteral("两 三"));
    EXPECT_EQ(ReadSearchWords(f), (QStringList{QStringLiteral("one"), QStringLiteral("两 三")}));
    EXPECT_TRUE(readIni(QStringLiteral("tarnwick.ini")).contains(QStringLiteral("SearchWordCount= 2")));
    ClearSearchWords(f);
    EXPECT_TRUE(ReadSearchWords(f).isEmpty());
    const QString text = readIni(QStringLiteral("tarnwick.ini"));
    EXPECT_FALSE(text.contains(QStringLiteral("Word1"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("SearchWordCount")));
    EXPECT_TRUE(text.contains(QStringLiteral("k=v")));
}

// ---- The real window ---------------------------------------------------------------

class SearchBoxWindowTest : public BarsFixture {
protected:
    void SetUp() override
    {
        BarsFixture::SetUp();
        // The server has to listen before writeEngines runs, because the engine addresses contain
        // its address. A failed ASSERT here makes GoogleTest skip the test body.
        ASSERT_TRUE(server.start());
        // The highlight and find test depends on this body: "text" occurs once and 中文 twice.
        // Changing the wording changes the number of marks and of find steps it expects.
        for (const char* p : {"/s", "/t", "/u"})
            server.setPage(p, "<html><head><title>found</title></head><body>中文 text 中文</body></html>");
    }
    // Engines "one" (type 0, /s) and "two" (type 1, /t), groups over them.
    void writeEngines(const QString& searchers = QStringLiteral("one;two"))
    {
        // The base ends in a slash, so "%1s" becomes the path /s and "%1t" the path /t.
        const QString base = server.url(QStringLiteral("/")).toString();
        const QString text = QStringLiteral("[one]\r\nName=one\r\nTitle=引擎一\r\nUrl=%1s?wd={keyword}\r\ntype=0\r\n"
                                            "[two]\r\nName=two\r\nTitle=引擎二\r\nUrl=%1t?q={keyword}\r\ntype=1\r\n")
                                 .arg(base);
        QDir().mkpath(dir.filePath(QStringLiteral("search")));
        // The files are written in the ANSI code page, not UTF-8, since the loaders must get the
        // Chinese titles back from them.
        writeFile(dir.filePath(QStringLiteral("search/searchs.ini")), codepage::toAnsi(text));
        writeFile(dir.filePath(QStringLiteral("search/mul.ini")),
                  codepage::toAnsi(QStringLiteral("[g]\r\nTitle=全部\r\nsearchers=%1\r\n").arg(searchers)));
        // The loaders read the files just written, so they come last here. Tests call this helper
        // before opening the window, whose buttons show the loaded titles.
        LoadSearchEngines();
        LoadMultiSearch();
    }
    // Opens the window and waits until its blank start page is known as
    // blank (a search then reuses it).
    void openAndSettle()
    {
        openWindow();
        // Pages are counted from 1, so slot 1 is the start page. Its record and form may not exist
        // yet while the window opens, hence the null checks. A failed ASSERT leaves only this
        // helper, not the test that called it.
        ASSERT_TRUE(WaitFor([] {
            const auto& rec = mainGlobals().gPages[1];
            return rec && rec->webForm && rec->webForm->GetWebUrl() == QStringLiteral("about:blank");
        }));
    }
    QComboBox* box() { return main->cmbSearch(); }
    void pressEnter(Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        // The box holds the focus for its edit field: keys arrive there.
        QTest::keyClick(box(), Qt::Key_Return, m);
    }
    // Selects by the path alone, but the entries returned still carry the query, as in "/s?wd=k".
    QList<QByteArray> paths(const QByteArray& p)
    {
        QList<QByteArray> out;
        for (const auto& r : server.requestsFor(p))
            out << r.path;
        return out;
    }

    // The current page then opens /u: once the server has that request,
    // any request the steps before had sent is there too. The requests
    // that came besides, the page's own icon aside.
    QList<QByteArray> requestsBeforeTheNextPage()
    {
        const auto& rec = mainGlobals().gPages[size_t(mainGlobals().gActivePage)];
        // ASSERT cannot be used in a function that returns a value, so the failure is recorded
        // here and the function then leaves early. The empty list returned could pass the caller's
        // comparison, but the test has already failed.
        EXPECT_TRUE(rec && rec->webForm);
        if (!rec || !rec->webForm)
            return {};
        rec->webForm->Navigate(server.url(QStringLiteral("/u")).toString(), false, QString());
        EXPECT_TRUE(WaitFor([&] { return server.wasRequested("/u"); }));
        QList<QByteArray> others;
        // Only the bare "/u" is taken for the marker. A request such as "/u?n=2" counts as one of
        // the others.
        for (const auto& r : server.requests())
            if (r.path != "/u" && r.path != "/favicon.ico")
                others << r.path;
        return others;
    }

    HttpTestServer server;
};

TEST_F(SearchBoxWindowTest, EnterSearchesAChineseKeywordInGbkAndStoresItOnce)
{
    // Default=1 selects the engine whose address is /s; the request path below shows which engine
    // ran.
    writeIni(QStringLiteral("[SearchEngine]\nDefault=1\n"));
    writeEngines();
    openAndSettle();
    box()->setEditText(QStringLiteral("中文"));
    pressEnter();
    ASSERT_TRUE(WaitFor([&] { return !paths("/s").isEmpty(); }));
    EXPECT_EQ(paths("/s").first(), QByteArray("/s?wd=%D6%D0%CE%C4"));
    // The blank start page was reused.
    EXPECT_EQ(mainGlobals().gPageCount, 1);
    EXPECT_EQ(box()->currentText(), QStringLiteral("中文"));
    QStringList items;
    for (int i = 0; i < box()->count(); ++i)
        items << box()->itemText(i);
    // The search put the new word ahead of the clearing entry and left it in the edit field.
    EXPECT_EQ(items, (QStringList{QStringLiteral("中文"), kClear}));
    // Searched again (Ctrl held makes no difference): not stored again.
    server.clearRequests();
    // The blanks make this a different string, but trimmed it equals the stored word, so the count
    // has to stay 1.
    box()->setEditText(QStringLiteral(" 中文 "));
    pressEnter(Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return !paths("/s").isEmpty() || !paths("/t").isEmpty(); }));
    const QString ini = readIni();
    EXPECT_TRUE(ini.contains(QStringLiteral("SearchWordCount= 1"))) << ini.toStdString();
    EXPECT_TRUE(ini.contains(QStringLiteral("Word1=中文")));
}

// Button 1 shows the title of the engine chosen by Default and button 2 the title of the group. No
// group is set in the ini, so the first one is shown.
TEST_F(SearchBoxWindowTest, ButtonsShowTheCurrentEngineAndGroup)
{
    writeIni(QStringLiteral("[SearchEngine]\nDefault=2\n"));
    writeEngines();
    openWindow();
    CmnToolbar* bar = main->TbrSearch();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetButtonText(1), QStringLiteral("引擎二"));
    EXPECT_EQ(bar->GetButtonText(2), QStringLiteral("全部"));
    EXPECT_TRUE(bar->GetButtonState(1) & Tb::TBSTATE_ENABLED);
}

TEST_F(SearchBoxWindowTest, WithoutEnginesTheButtonsAreDisabledAndEnterOpensNothing)
{
    openWindow();
    CmnToolbar* bar = main->TbrSearch();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetButtonText(1), QString());
    EXPECT_FALSE(bar->GetButtonState(1) & Tb::TBSTATE_ENABLED);
    EXPECT_FALSE(bar->GetButtonState(2) & Tb::TBSTATE_ENABLED);
    box()->setEditText(QStringLiteral("x"));
    pressEnter();
    // The handlers are called directly, past the disabled state of the buttons, so they must cope
    // with empty engine and group tables themselves.
    main->mcTbrSearch_ButtonClick(1);
    main->mcTbrSearch_ButtonClick(2);
    EXPECT_EQ(requestsBeforeTheNextPage(), QList<QByteArray>());
    EXPECT_EQ(mainGlobals().gPageCount, 1);
}

TEST_F(SearchBoxWindowTest, GroupRunsEveryEngineAndAFreshPageForTypeOne)
{
    // There is only one group, so the stored 9 is out of range and has to fall back to 1 before
    // the group can run.
    writeIni(QStringLiteral("[SearchEngine]\nDefault=1\n[MulSearch]\nDefault=9\n"));
    writeEngines(QStringLiteral("one;two"));
    openAndSettle();
    box()->setEditText(QStringLiteral("k"));
    main->mcTbrSearch_ButtonClick(2);
    ASSERT_TRUE(WaitFor([&] { return paths("/s").size() == 1 && paths("/t").size() == 1; }));
    EXPECT_EQ(paths("/t").first(), QByteArray("/t?q=k"));
    EXPECT_EQ(appGlobals().gMulSearch, 1); // the stored 9 was out of range
    // The blank start page took engine one; engine two got a page of its own.
    EXPECT_EQ(mainGlobals().gPageCount, 2);
}

TEST_F(SearchBoxWindowTest, ClearingAsksFirstAndNoKeepsTheHistory)
{
    // Two words are stored but the second is blank, so the list shows one word and the clearing
    // entry.
    writeIni(QStringLiteral("[SearchWord]\nSearchWordCount= 2\nWord1=a\nWord2= \n"));
    openWindow();
    ASSERT_EQ(box()->count(), 2); // "a" and the clearing entry
    box()->setEditText(QStringLiteral("typed"));
    // The answer is prepared before the click because the message box is modal: the call below
    // returns only after a button was pressed.
    answerNextModal<QMessageBox>([](QMessageBox* m) { m->button(QMessageBox::No)->click(); });
    main->cmbSearch_Click(kClear);
    // Choosing the clearing entry empties the edit field even when the answer is No; only the
    // stored words survive.
    EXPECT_EQ(box()->currentText(), QString());
    EXPECT_EQ(box()->count(), 2);
    EXPECT_TRUE(readIni().contains(QStringLiteral("Word1=a")));
    answerNextModal<QMessageBox>([](QMessageBox* m) { m->button(QMessageBox::Yes)->click(); });
    main->cmbSearch_Click(kClear);
    // After Yes no words are stored, so the clearing entry goes as well.
    EXPECT_EQ(box()->count(), 0);
    EXPECT_FALSE(readIni().contains(QStringLiteral("Word1"))) << readIni().toStdString();
    // The text of the clearing entry must not be searched for as if it were a keyword.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(SearchBoxWindowTest, GoMenuOffersTheSearchAddressesAndOpensThemWithTheAddressText)
{
    QString text = QStringLiteral("[Search Url]\nFirstLoad= 0\nCount= 12\n");
    // Both %1 marks of a key and its value take n, and %2 the server address. For n = 2 this gives
    // Title2=t2 and a URL2 ending in /u?n=2&k={keyword}.
    for (int n = 1; n <= 12; ++n)
        text += QStringLiteral("Title%1=t%1\nURL%1=%2u?n=%1&k={keyword}\n").arg(n).arg(server.url(QStringLiteral("/")).toString());
    writeIni(text);
    openWindow();
    cPopMenu* menu = main->TurnToMenu();
    ASSERT_NE(menu, nullptr);
    // Four fixed items come first, then the twelve addresses. Address n stands at position 3 + n
    // with ID 200 + n: the first is at 4 with ID 201, the twelfth at 15 with ID 212.
    ASSERT_EQ(menu->GetItemCount(), 16);
    EXPECT_EQ(GetMenuItemID(menu->hwnd(), 4), 201u);
    EXPECT_EQ(GetMenuItemID(menu->hwnd(), 15), 212u);
    EXPECT_EQ(GetMenuItemText(menu->hwnd(), 13, true), QStringLiteral("&0 t10"));
    EXPECT_EQ(GetMenuItemText(menu->hwnd(), 14, true), QStringLiteral("  t11"));
    // The keyword comes from the address bar, not from the search box. ID 202 then means address
    // 2, which is why the request carries n=2.
    main->cmbAdd()->setEditText(QStringLiteral("中文"));
    main->GoAddress(202);
    ASSERT_TRUE(WaitFor([&] { return !paths("/u").isEmpty(); }));
    EXPECT_EQ(paths("/u").first(), QByteArray("/u?n=2&k=%D6%D0%CE%C4"));
    EXPECT_TRUE(mainGlobals().gAddressHistory.contains(server.url(QStringLiteral("/u?n=2&k=%D6%D0%CE%C4")).toString()));
    // Removing the addresses leaves the four fixed items in place.
    main->RemoveSearchurlMenu();
    EXPECT_EQ(menu->GetItemCount(), 4);
}

// Buttons 3 and 4 work through the page: 3 marks every occurrence whatever
// its case (and takes the marks away on the second press), 4 finds the next
// one and at the end tells the user "文档搜索完毕".
TEST_F(SearchBoxWindowTest, HighlightToggleBelongsToTheWindowAndADropOnlySetsTheText)
{
    writeEngines();
    openAndSettle();
    box()->setEditText(QStringLiteral("中文"));
    pressEnter();
    // The search reused the blank start page, so slot 1 is still the page to watch. The address
    // and Busy are checked together, since the new address alone does not show that loading has
    // finished.
    frmBrowser* page = mainGlobals().gPages[1]->webForm;
    ASSERT_TRUE(WaitFor([&] { return page->GetWebUrl().contains(QStringLiteral("/s?")) && !page->webMe()->Busy(); }));
    ASSERT_TRUE(WaitFor([&] { return AgentReady(page->webMe()->Agent()); }));
    // Counts the styled spans, of which the served page has none of its own, so each one found is
    // a mark. The script answers through a callback: -1 means no answer yet, while 0 is a valid
    // count.
    const auto marks = [&] {
        int n = -1;
        page->webMe()->ExecScript(QStringLiteral("document.querySelectorAll('span[style]').length"),
                                  [&](const QVariant& v) { n = v.toInt(); });
        return WaitFor([&] { return n >= 0; }) ? n : -1;
    };
    box()->setEditText(QStringLiteral("TEXT"));
    // The flag tells what the next press will do: true means mark, false means take the marks
    // away. It changes at once, but the marks in the page arrive later and are polled for.
    ASSERT_TRUE(main->HighlightToggle());
    main->mcTbrSearch_ButtonClick(3);
    EXPECT_FALSE(main->HighlightToggle());
    EXPECT_TRUE(WaitFor([&] { return marks() == 1; }));
    // Highlighting also stores the keyword. Only "=TEXT" is looked for, so the check does not
    // depend on the number the word gets.
    EXPECT_TRUE(readIni().contains(QStringLiteral("=TEXT"))) << readIni().toStdString();
    main->mcTbrSearch_ButtonClick(3);
    EXPECT_TRUE(main->HighlightToggle());
    EXPECT_TRUE(WaitFor([&] { return marks() == 0; }));

    // Find: the first occurrence, then the next, then the end of the
    // document, which the page tells in a message box.
    box()->setEditText(QStringLiteral("中文"));
    QStringList told;
    QTimer closer;
    // The box may appear at any moment after a press and stays modal until closed, so a repeating
    // timer looks for it, notes its text and accepts it. Without that the test would stand still.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* m = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            told << m->text();
            m->accept();
        }
    });
    closer.start(50);
    main->mcTbrSearch_ButtonClick(4);
    // The bookmark is negative until an occurrence is found. The second press must move it beyond
    // the first value, and as the page holds 中文 twice, the third press finds nothing more and
    // brings the message.
    ASSERT_TRUE(WaitFor([&] { return page->FindStateNow().mFindBookmark >= 0; }));
    const int first = page->FindStateNow().mFindBookmark;
    main->mcTbrSearch_ButtonClick(4);
    ASSERT_TRUE(WaitFor([&] { return page->FindStateNow().mFindBookmark > first; }));
    EXPECT_TRUE(told.isEmpty());
    main->mcTbrSearch_ButtonClick(4);
    EXPECT_TRUE(WaitFor([&] { return !told.isEmpty(); }));
    EXPECT_EQ(told, QStringList{QStringLiteral("文档搜索完毕")});
    closer.stop();

    // Drops the requests of the search above, so that the final check sees only what the two drops
    // caused.
    server.clearRequests();
    QMimeData data;
    data.setText(QStringLiteral("拖来的"));
    main->cmbSearch_OLEDragDrop(&data);
    EXPECT_EQ(box()->currentText(), QStringLiteral("拖来的"));
    EXPECT_TRUE(main->NewSearchWordFlag());
    // A link dragged out of a page offers its title as its text: the box
    // takes its address.
    QMimeData link;
    link.setText(QStringLiteral("链接的标题"));
    link.setUrls({QUrl(QStringLiteral("http://h.test/t"))});
    main->cmbSearch_OLEDragDrop(&link);
    EXPECT_EQ(box()->currentText(), QStringLiteral("http://h.test/t"));
    // Neither drop started a search: they changed the text, and nothing reached the server before
    // the marker page.
    EXPECT_EQ(requestsBeforeTheNextPage(), QList<QByteArray>());
}
