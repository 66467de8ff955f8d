// The search engine file as the options edit it: additions, deletions and
// the save against a small searchs.ini, and the checks of a typed address.
#include "app/mSettingIO.h"
#include "options/mSearchEngineFile.h"
#include "support/SettingsFixture.h"

using namespace options;

namespace {

// Three engines in file order: web, the separator sep with an empty title and address, and img,
// which has no type or Description line. The tests rely on this order, because list slots 1 to 3
// follow it.
const char* const kFixture = "[web]\nName=web\nTitle=网页\nUrl=http://127.0.0.1/s?q={keyword}\ntype=0\n"
                             "Description=网页搜索\n\n"
                             "[sep]\nName=sep\nTitle=\nUrl=\n\n"
                             "[img]\nName=img\nTitle=图片\nUrl=http://127.0.0.1/i?q={keyword}\n";

// Each test starts with the fixture on disk and its engines loaded in appGlobals(), so it can edit
// the list, save it and compare both sides.
class SearchEngineFile : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        writeIni(QStringLiteral("search/searchs.ini"), QString::fromUtf8(kFixture));
        LoadSearchEngines();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use slots
        // 1 to 3 without checking the count again.
        ASSERT_EQ(appGlobals().gSearchEngineCount, 3);
    }
    QString file() const { return SearchEngineFilePath(); }
    QString text() const { return readIni(QStringLiteral("search/searchs.ini")); }
    // Reads the titles back from disk, not from memory: the load replaces the global list and its
    // count, so unsaved edits are gone after this call and later checks on the list see what the
    // file holds.
    QStringList titlesRead()
    {
        LoadSearchEngines();
        QStringList titles;
        const AppGlobals& g = appGlobals();
        // Engines are counted from 1; slot 0 holds none, so a list of 3 engines has size 4.
        for (int i = 1; i <= g.gSearchEngineCount; ++i)
            titles << g.gSearchEngines.at(i).Title;
        return titles;
    }
};

TEST(EngineAddressCheck, Table)
{
    // The mark must match in case and have at least one character before it: "x{keyword}" passes,
    // "{keyword}" does not. The two long rows are 30 + 992 = 1022 characters, accepted, and 30 +
    // 3000 = 3030, refused.
    const struct {
        QString url;
        EngineAddress expected;
    } cases[] = {
        {QString(), EngineAddress::Ok},  // a separator line
        {QStringLiteral("http://127.0.0.1/s?q={keyword}"), EngineAddress::Ok},
        {QStringLiteral("x{keyword}"), EngineAddress::Ok},
        {QStringLiteral("{keyword}"), EngineAddress::NoKeyword},
        {QStringLiteral("{keyword}http://127.0.0.1/"), EngineAddress::NoKeyword},
        {QStringLiteral("http://127.0.0.1/s?q=%s"), EngineAddress::NoKeyword},
        {QStringLiteral("http://127.0.0.1/s?q={KEYWORD}"), EngineAddress::NoKeyword},
        {QStringLiteral("http://127.0.0.1/?q={keyword}&") + QString(1023 - 31, u'x'), EngineAddress::Ok},
        {QStringLiteral("http://127.0.0.1/?q={keyword}&") + QString(3000, u'x'), EngineAddress::TooLong},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckEngineAddress(c.url), c.expected) << c.url.left(40).toStdString() << " " << c.url.size();
        // The message is empty exactly when the address is accepted, so every refusal has a text
        // to show.
        EXPECT_EQ(EngineAddressMessage(CheckEngineAddress(c.url)).isEmpty(), c.expected == EngineAddress::Ok);
    }
}

// Only an address the user changed is checked: an engine stored without
// the keyword mark (one that posts its words) keeps saving as it stands.
TEST(EngineAddressCheck, OnlyAnEditedAddressIsChecked)
{
    const QString post = QStringLiteral("http://127.0.0.1/post");
    // The first row passes only because both texts are equal; the fourth loses its mark through
    // the edit and is refused. The last row is too long and also lacks the mark, and the length is
    // what gets reported.
    const struct {
        QString shownFirst;
        QString shownNow;
        EngineAddress expected;
    } cases[] = {
        {post, post, EngineAddress::Ok},
        {post, QStringLiteral("http://127.0.0.1/other"), EngineAddress::NoKeyword},
        {post, QStringLiteral("http://127.0.0.1/s?q={keyword}"), EngineAddress::Ok},
        {QStringLiteral("http://127.0.0.1/s?q={keyword}"), post, EngineAddress::NoKeyword},
        {QString(), QString(3000, u'x'), EngineAddress::TooLong},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckEditedEngineAddress(c.shownFirst, c.shownNow), c.expected) << c.shownNow.left(40).toStdString();
}

TEST_F(SearchEngineFile, AddAppendsASectionAndRefusesATakenName)
{
    // Starts as true so that the check below proves a successful add clears it.
    bool refused = true;
    ASSERT_TRUE(AddEngineSection(file(), QStringLiteral("新闻"), QStringLiteral("http://127.0.0.1/n?q={keyword}"), &refused));
    EXPECT_FALSE(refused);
    // The name given serves as section header, name and title. The new keys are lower case while
    // the fixture's are capitalised, and the load below reads titles from both.
    EXPECT_TRUE(text().endsWith(QStringLiteral("[新闻]\nname=新闻\ntitle=新闻\nurl=http://127.0.0.1/n?q={keyword}\n")))
        << text().toStdString();
    EXPECT_EQ(titlesRead(), (QStringList{QStringLiteral("网页"), QString(), QStringLiteral("图片"), QStringLiteral("新闻")}));

    // Two engines with one name: refused, nothing written.
    const QByteArray before = readBytes(QStringLiteral("search/searchs.ini"));
    // "WEB" and "Img" differ from the stored names only in case, so names are compared without
    // regard to it.
    for (const QString& taken : {QStringLiteral("新闻"), QStringLiteral("WEB"), QStringLiteral("Img")}) {
        const SaveResult r = AddEngineSection(file(), taken, QStringLiteral("http://127.0.0.1/x?{keyword}"), &refused);
        EXPECT_TRUE(refused);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.reason.isEmpty()) << taken.toStdString();
        EXPECT_EQ(readBytes(QStringLiteral("search/searchs.ini")), before) << taken.toStdString();
    }
}

TEST_F(SearchEngineFile, UnchangedSaveKeepsTheFileByteForByte)
{
    const QByteArray before = readBytes(QStringLiteral("search/searchs.ini"));
    AppGlobals& g = appGlobals();
    EXPECT_TRUE(SaveEngineSections(file(), g.gSearchEngines, g.gSearchEngineCount).ok);
    EXPECT_EQ(readBytes(QStringLiteral("search/searchs.ini")), before);
    EXPECT_EQ(g.gSearchEngineCount, 3);

    // The shipped file too.
    writeBytes(QStringLiteral("search/searchs.ini"), sourceResource("search/searchs.ini"));
    // The list still holds the fixture's engines; without this load the save would put them into
    // the shipped file.
    LoadSearchEngines();
    const QByteArray shipped = readBytes(QStringLiteral("search/searchs.ini"));
    EXPECT_TRUE(SaveEngineSections(file(), g.gSearchEngines, g.gSearchEngineCount).ok);
    EXPECT_EQ(readBytes(QStringLiteral("search/searchs.ini")), shipped);
}

TEST_F(SearchEngineFile, MovedThenSavedThenDeletedTakesTheRightEngine)
{
    AppGlobals& g = appGlobals();
    // "图片" moved to the top, its address changed, then saved.
    g.gSearchEngines.swapItemsAt(2, 3);
    // The slots run web, sep, img at first, web, img, sep after the first swap, and img, web, sep
    // after this one.
    g.gSearchEngines.swapItemsAt(1, 2);
    g.gSearchEngines[1].Url = QStringLiteral("http://127.0.0.1/pic?q={keyword}");
    EXPECT_TRUE(SaveEngineSections(file(), g.gSearchEngines, g.gSearchEngineCount).ok);
    EXPECT_EQ(titlesRead(), (QStringList{QStringLiteral("图片"), QStringLiteral("网页"), QString()}));
    // titlesRead() has just reloaded the list, so these checks read the saved file, not the
    // swapped entries in memory.
    EXPECT_EQ(g.gSearchEngines.at(1).Name, QStringLiteral("img")) << "the name moves with the engine";
    EXPECT_EQ(g.gSearchEngines.at(1).Url, QStringLiteral("http://127.0.0.1/pic?q={keyword}"));
    EXPECT_EQ(g.gSearchEngines.at(2).Description, QStringLiteral("网页搜索"));

    // Deleting "网页" now removes the section that holds it, not the
    // section that carried its name before the save.
    ASSERT_TRUE(DeleteEngineSection(file(), g.gSearchEngines.at(2)).ok);
    // Slot 2 was "网页" after the reload; the moved engine and the separator must survive.
    EXPECT_EQ(titlesRead(), (QStringList{QStringLiteral("图片"), QString()}));
}

TEST_F(SearchEngineFile, DeleteByNameWhenNoSectionHoldsTheTitle)
{
    // No section has this title, so the match falls back to the name sep.
    SearchEngineEntry gone{QStringLiteral("sep"), QStringLiteral("改过的标题")};
    bool found = false;
    EXPECT_TRUE(DeleteEngineSection(file(), gone, &found).ok);
    EXPECT_TRUE(found);
    EXPECT_EQ(titlesRead(), (QStringList{QStringLiteral("网页"), QStringLiteral("图片")}));
    SearchEngineEntry unknown{QStringLiteral("nowhere"), QStringLiteral("无")};
    const QByteArray before = readBytes(QStringLiteral("search/searchs.ini"));
    // Deleting an engine that is not there still counts as success; only found, left true by the
    // call above, tells the difference.
    EXPECT_TRUE(DeleteEngineSection(file(), unknown, &found).ok);
    EXPECT_FALSE(found);
    EXPECT_EQ(readBytes(QStringLiteral("search/searchs.ini")), before);
}

TEST_F(SearchEngineFile, SaveWithListAndFileOfDifferentLengths)
{
    AppGlobals& g = appGlobals();
    // An engine added but never stored: dropped by the save.
    g.gSearchEngines.append(SearchEngineEntry{QString(), QStringLiteral("新建")});
    g.gSearchEngineCount = 4;
    EXPECT_TRUE(SaveEngineSections(file(), g.gSearchEngines, g.gSearchEngineCount).ok);
    // The save corrects the caller's count as well as the list: 4 engines become 3, and the size
    // returns to 3 plus slot 0.
    EXPECT_EQ(g.gSearchEngineCount, 3);
    EXPECT_EQ(g.gSearchEngines.size(), 4);
    // More sections than engines: only the engines' sections are written,
    // nothing past the end of the list is read.
    g.gSearchEngines.resize(2);
    g.gSearchEngineCount = 1;
    g.gSearchEngines[1].Url = QStringLiteral("http://127.0.0.1/w?q={keyword}");
    EXPECT_TRUE(SaveEngineSections(file(), g.gSearchEngines, g.gSearchEngineCount).ok);
    // Checked before titlesRead(), whose load sets the count back to the file's 3 engines.
    EXPECT_EQ(g.gSearchEngineCount, 1);
    EXPECT_EQ(titlesRead(), (QStringList{QStringLiteral("网页"), QString(), QStringLiteral("图片")}));
    // Comes from the reloaded file, so the one listed engine was written while the other two
    // sections stayed.
    EXPECT_EQ(g.gSearchEngines.at(1).Url, QStringLiteral("http://127.0.0.1/w?q={keyword}"));
}

} // namespace
