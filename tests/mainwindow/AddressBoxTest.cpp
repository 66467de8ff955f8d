/*
 * Checks the address box's text functions without opening a window: strings, key bits and engine
 * lists go in, and the returned text or number is compared. The functions build on one another:
 * held keys choose a mode number, the mode turns typed text into a site address or a search, and
 * searches carry the keyword percent-encoded in code page 936. In several tables an empty result
 * means that there is nothing to replace and the text stays as it is. The table checks use EXPECT,
 * so one failing row does not hide the rows after it.
 */
#include "mainwindow/mAddressBox.h"
#include <gtest/gtest.h>

namespace {

// Takes UTF-16 literals, so the Chinese text reaches the functions without passing through a
// narrow encoding.
QString S(const char16_t* s) { return QString::fromUtf16(s); }

// The text is first turned into code page 936 bytes, then each byte that is not a letter becomes
// "%" and two upper-case digits. Even the digit 1 is encoded, as %31, while "aZ" stays.
TEST(URLEncode, EveryByteTwoHexDigits)
{
    const struct {
        const char16_t* in;
        const char* out;
    } cases[] = {
        {u" ", "%20"},
        {u"1", "%31"},
        {u"\t", "%09"}, // two digits for a code below 16
        {u"\n", "%0A"},
        {u"中", "%D6%D0"},
        {u"aZ", "aZ"},
        {u"a b+c", "a%20b%2Bc"},
        {u"中文abc", "%D6%D0%CE%C4abc"},
        {u"é", "%A8%A6"},   // held by code page 936 as two bytes
        {u"\u20AC", "%80"}, // the euro sign: one byte in code page 936
        {u"\U0001F600", "%3F"}, // not in code page 936: "?"
        {u"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(URLEncode(S(c.in)), QString::fromLatin1(c.out)) << QString::fromUtf16(c.in).toStdString();
}

TEST(AddressModes, ModeForHeldKeys)
{
    // Six different values, so each result shows which setting was read: 3 without keys, then 0
    // for Ctrl, 1 for Shift, 2 for Alt, 4 for Ctrl+Shift and 5 for Alt+Shift. All three keys
    // together match no setting and give -1.
    const AddbarKeys keys{3, 0, 1, 2, 4, 5};
    EXPECT_EQ(ModeForShift(keys, 0), 3);
    EXPECT_EQ(ModeForShift(keys, kShiftBit), 1);
    EXPECT_EQ(ModeForShift(keys, kCtrlBit), 0);
    EXPECT_EQ(ModeForShift(keys, kCtrlBit | kShiftBit), 4);
    EXPECT_EQ(ModeForShift(keys, kAltBit), 2);
    EXPECT_EQ(ModeForShift(keys, kAltBit | kShiftBit), 5);
    EXPECT_EQ(ModeForShift(keys, kCtrlBit | kAltBit), 0);
    EXPECT_EQ(ModeForShift(keys, kCtrlBit | kAltBit | kShiftBit), -1);
}

TEST(AddressModes, AddressForEachMode)
{
    // Two names differ only in case, to show that engines are matched without regard to it. The
    // baidu address holds the placeholder twice, and both must be filled.
    const QList<EngineRef> engines = {
        {QStringLiteral("Google"), QStringLiteral("http://g1/?q={keyword}")},
        {QStringLiteral("baidu"), QStringLiteral("http://b/s?wd={keyword}&again={keyword}")},
        {QStringLiteral("google"), QStringLiteral("http://g2/?q={keyword}")},
    };
    const struct {
        int mode;
        const char16_t* text;
        const char16_t* address; // empty: the text as typed
    } cases[] = {
        {3, u"sina", u"www.sina.com"},
        {3, u"sina.com", u""},
        {3, u"a:b", u""},
        {3, u"中文", u""},
        {4, u"a:b", u"www.a:b.com.cn"}, // modes 4 to 6 do not test ":"
        {4, u"sina", u"www.sina.com.cn"},
        {5, u"sina", u"www.sina.cn"},
        {6, u"sina", u"www.sina.net"},
        {6, u"x.y", u""},
        {1, u"a b", u"http://b/s?wd=a%20b&again=a%20b"},
        {2, u"q", u"http://g2/?q=q"}, // the later of two engines wins
        {0, u"sina", u""},
        {7, u"sina", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AddressForMode(c.mode, S(c.text), engines), S(c.address)) << c.mode;
    // A search mode with no engine to use gives an empty address; unlike SearchWithEngines, it has
    // no built-in search to fall back on.
    EXPECT_EQ(AddressForMode(1, QStringLiteral("x"), {}), QString());
}

TEST(AddressModes, ChineseTextIsSearchedWithTheDefaultEngine)
{
    // Chinese characters alone make a search; with a dot or a scheme the text still counts as an
    // address, and "weather" has no Chinese at all.
    EXPECT_TRUE(IsSearchText(S(u"天气")));
    EXPECT_FALSE(IsSearchText(S(u"www.天气.cn")));
    EXPECT_FALSE(IsSearchText(S(u"http://天气/")));
    EXPECT_FALSE(IsSearchText(S(u"weather")));
    const QList<EngineRef> engines = {{QStringLiteral("ljsea"), QStringLiteral("http://l/?k={keyword}")},
                                      {QStringLiteral("baidu"), QStringLiteral("http://b/?k={keyword}")}};
    EXPECT_EQ(SearchWithEngines(engines, 0, S(u"中")), QStringLiteral("http://l/?k=%D6%D0"));
    EXPECT_EQ(SearchWithEngines(engines, 1, S(u"中")), QStringLiteral("http://b/?k=%D6%D0"));
    // 9 gives the same engine as 0, while 2 below finds none in the same list, so the number is
    // not simply a list position.
    EXPECT_EQ(SearchWithEngines(engines, 9, S(u"中")), QStringLiteral("http://l/?k=%D6%D0"));
    // No engine with the key: the built-in search.
    EXPECT_EQ(SearchWithEngines(engines, 2, S(u"中")), QStringLiteral("http://www.baidu.com/s?wd=%D6%D0"));
}

TEST(AddressBox, ParentAddress)
{
    const struct {
        const char16_t* in;
        const char16_t* parent;
    } cases[] = {
        {u"http://a.com/x/y/", u"http://a.com/x/"},
        {u"http://a.com/x/y", u"http://a.com/x/"},
        {u"http://a.com/x", u"http://a.com/"},
        {u"http://mail.a.com/", u"http://www.a.com/"},
        {u"http://mail.a.com", u"http://www.a.com"},
        {u"http://sina.com", u"http://www.com"},
        {u"http://www.a.com/", u""},
        {u"http://WWW.a.com", u""},
        {u"http://localhost/", u""},
        {u"nothing", u""},
        {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParentAddress(S(c.in)), S(c.parent)) << S(c.in).toStdString();
}

TEST(AddressBox, HandOverAndClipboardTexts)
{
    // Only one pair goes, and only when both ends have a quote. A lone quote is its own first and
    // last character, so it gives an empty text.
    EXPECT_EQ(StripEnclosingQuotes(S(u"\"/home/用户/页.html\"")), S(u"/home/用户/页.html"));
    EXPECT_EQ(StripEnclosingQuotes(S(u"\"a")), S(u"\"a"));
    EXPECT_EQ(StripEnclosingQuotes(S(u"a\"")), S(u"a\""));
    EXPECT_EQ(StripEnclosingQuotes(S(u"\"\"")), QString());
    EXPECT_EQ(StripEnclosingQuotes(S(u"\"\"x\"\"")), S(u"\"x\""));
    EXPECT_EQ(StripEnclosingQuotes(S(u"\"")), QString());
    // A local path is opened as a file address (no search for its Chinese).
    EXPECT_EQ(AddressFromCommandLine(S(u"\"/tmp/中文/页.html\"")), S(u"file:///tmp/中文/页.html"));
    EXPECT_EQ(AddressFromCommandLine(S(u"www.a.com")), S(u"www.a.com"));
    // Spaces go from the middle as well as the ends. Of the line breaks, "\n\r" is removed but
    // "\r\n" is kept.
    EXPECT_EQ(CleanClipboardText(S(u" a b.com ")), S(u"ab.com"));
    EXPECT_EQ(CleanClipboardText(S(u"a\n\rb\r\nc")), S(u"ab\r\nc"));
    EXPECT_EQ(CleanClipboardText(S(u"   ")), QString());
}

// Copying the box's text: the whole text shown for a page gives the page's
// exact address; a part, or a text the user changed, is copied as it is.
TEST(AddressBox, CopiedAddress)
{
    // %E5%A4%A9 is UTF-8 and is shown as 天; %CC%EC is not valid UTF-8, so it stays encoded in the
    // shown text too.
    const QString exact = S(u"http://a/%E5%A4%A9?wd=%CC%EC");
    const QString shown = S(u"http://a/天?wd=%CC%EC");
    struct Case {
        QString copied, box, page, result;
    };
    const Case cases[] = {
        {shown, shown, exact, exact},
        {shown.left(12), shown, exact, QString()},               // a part
        {S(u"http://a/天?wd=x"), S(u"http://a/天?wd=x"), exact, QString()}, // typed over
        {exact, exact, exact, QString()},                       // nothing decoded: nothing to do
        {shown, shown, QString(), QString()},                   // no page address
    };
    for (const Case& c : cases)
        EXPECT_EQ(CopiedAddress(c.copied, c.box, c.page), c.result) << c.copied.toStdString();
}

} // namespace
