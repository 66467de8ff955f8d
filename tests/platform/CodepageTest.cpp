/*
 * Pins down the conversion between UTF-16 text and code page 936 bytes, and the encoding chosen
 * for a page that names none. Tables of fixed cases drive it, and the expectations on one case
 * make related functions agree about the same input. The round trip, the thread test and the
 * cutting test take their bytes from toAnsi itself. The tests share no state, so each can run
 * alone.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

QString u16(std::u16string_view s)
{
    // The explicit length keeps embedded NULs, and the units are copied as they are, so an
    // unpaired surrogate reaches the converter.
    return QString(reinterpret_cast<const QChar*>(s.data()), qsizetype(s.size()));
}

struct ToAnsiCase {
    const char* what;
    QString text;
    // A plain literal converts only up to its first NUL, so the case with a NUL inside passes its
    // length, 3.
    QByteArray bytes;
};

TEST(Codepage, ToAnsiLikeWindows)
{
    // Literals are split after \xD83D because the b that follows is a hex digit and would join the
    // escape. In D83D D83D DE00 the first unit stands alone and gives one "?"; the other two form
    // a pair and give the second.
    const ToAnsiCase cases[] = {
        {"ascii", u"key=value 123"_qs, "key=value 123"},
        {"empty", QString(), QByteArray()},
        {"chinese", u"中文学"_qs, "\xD6\xD0\xCE\xC4\xD1\xA7"},
        {"euro is 0x80", u"€"_qs, "\x80"},
        {"latin in gbk", u"é"_qs, "\xA8\xA6"},
        {"ideographic space", u"\u3000"_qs, "\xA1\xA1"},
        {"thai unmappable", u"aกb"_qs, "a?b"},
        {"hangul unmappable", u"가"_qs, "?"},
        {"pair outside BMP is one ?", u16(u"a\U0001F600b"), "a?b"},
        {"lone high surrogate", u16(u"a\xD83D" u"b"), "a?b"},
        {"lone low surrogate", u16(u"a\xDE00" u"b"), "a?b"},
        {"high surrogate at the end", u16(u"ab\xD83D"), "ab?"},
        {"two high surrogates then pair", u16(u"\xD83D\xD83D\xDE00"), "??"},
        {"nul kept", u16(std::u16string_view(u"a\0b", 3)), QByteArray("a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(codepage::toAnsi(c.text), c.bytes);
        // Counted in bytes, not UTF-16 units: "中文学" has 3 units and 6 bytes, the emoji between a
        // and b makes 4 units and 3 bytes.
        EXPECT_EQ(codepage::ansiLength(c.text), c.bytes.size());
        // None of these texts holds a "?" of its own.
        EXPECT_EQ(codepage::holds(c.text), !c.bytes.contains('?'));
    }
}

struct FromAnsiCase {
    const char* what;
    QByteArray bytes;
    QString text;
    bool valid;
};

// A lead byte without a proper trail byte costs only itself: in 81 20 78 the 81 becomes U+FFFD,
// and the space after it is kept.
TEST(Codepage, FromAnsiReplacesInvalidBytesAndGoesOn)
{
    const FromAnsiCase cases[] = {
        {"ascii", "abc", u"abc"_qs, true},
        {"chinese", "\xD6\xD0\xCE\xC4", u"中文"_qs, true},
        {"euro", "\x80", u"€"_qs, true},
        {"0xFF is no character", "a\xFF" "b", u"a\uFFFDb"_qs, false},
        {"lead byte with a bad trail byte", "\x81 x", u"\uFFFD x"_qs, false},
        {"lead byte at the end", "ab\xB0", u"ab\uFFFD"_qs, false},
        {"valid after invalid", "\xFF\xD6\xD0", u"\uFFFD中"_qs, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(codepage::fromAnsi(c.bytes), c.text);
        EXPECT_EQ(codepage::fromAnsi(c.bytes.constData(), c.bytes.size()), c.text);
        EXPECT_EQ(codepage::isValidAnsi(c.bytes), c.valid);
    }
    // A null pointer gives empty text even when the length is not zero.
    EXPECT_TRUE(codepage::fromAnsi(nullptr, 5).isEmpty());
}

TEST(Codepage, EveryCommonIdeographRoundTrips)
{
    // The unified ideographs U+4E00..U+9FA5 are all in code page 936, two
    // bytes each.
    QString all;
    for (char16_t c = 0x4E00; c <= 0x9FA5; ++c)
        all.append(QChar(c));
    const QByteArray bytes = codepage::toAnsi(all);
    EXPECT_EQ(bytes.size(), all.size() * 2);
    // Trail bytes in this code page start at 0x40, so a 0x3F here could only be the mark of a
    // character that was not mapped.
    EXPECT_FALSE(bytes.contains('?'));
    EXPECT_TRUE(codepage::isValidAnsi(bytes));
    EXPECT_EQ(codepage::fromAnsi(bytes), all);
}

TEST(Codepage, ConvertsOnSeveralThreadsAtOnce)
{
    const QString text = u"设置文件 tarnwick.ini 中文"_qs;
    const QByteArray bytes = codepage::toAnsi(text);
    // One counter for each thread, sized before they start, so the threads need no lock and no
    // element moves.
    std::vector<int> failures(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it; the rest is by reference
        // and must outlive the joins below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i)
                if (codepage::toAnsi(text) != bytes || codepage::fromAnsi(bytes) != text)
                    ++failures[t];
        });
    }
    for (auto& th : threads)
        th.join();
    for (int f : failures)
        EXPECT_EQ(f, 0);
}

} // namespace

// A page that declares no encoding reads in UTF-8 when its bytes are valid
// UTF-8, otherwise in GBK; one whose answer names a charset, or whose bytes
// begin with a byte-order mark, declares its own.
TEST(Codepage, UndeclaredPageEncoding)
{
    // An empty expected value means the page declares its own encoding, whatever its bytes look
    // like. GBK is the fallback without a check of its own: "caf\xE9" ends in a lone lead byte and
    // still gives GBK.
    const struct {
        const char* contentType;
        QByteArray body;
        const char* expected;
    } cases[] = {
        {"text/html", "<p>\xE4\xB8\xAD\xE6\x96\x87</p>", "UTF-8"},
        {"text/html", "<p>\xD6\xD0\xCE\xC4</p>", "GBK"},
        {"text/html", "<p>plain</p>", "UTF-8"},
        {"text/html", "", "UTF-8"},
        // GBK bytes that happen to be valid UTF-8 read as UTF-8.
        {"text/html", "\xD0\xBB\xD0\xBB", "UTF-8"},
        // A sequence cut at the end, an overlong form, a surrogate.
        {"text/html", "ab\xE4\xB8", "GBK"},
        {"text/html", "\xC0\xAF", "GBK"},
        {"text/html", "\xED\xA0\x80", "GBK"},
        {"text/plain", "caf\xE9", "GBK"},
        {"text/html; charset=gbk", "<p>\xE4\xB8\xAD</p>", ""},
        {"text/html;Charset=\"utf-8\"", "<p>\xD6\xD0</p>", ""},
        {"text/html; charset=", "<p>\xD6\xD0</p>", "GBK"},
        {"text/html; foo=bar", "x", "UTF-8"},
        {"text/html", "\xEF\xBB\xBF<p>x</p>", ""},
        {"text/html", "\xFF\xFE<\0p\0", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(codepage::undeclaredPageEncoding(QString::fromLatin1(c.contentType), c.body), QString::fromLatin1(c.expected))
            << c.contentType << " " << c.body.toHex().toStdString();
    // Blanks around the equals sign and inside the quotes are dropped, and the case of the name is
    // kept.
    EXPECT_EQ(codepage::charsetOfContentType(QStringLiteral("text/html; charset = \" GB2312 \" ")), QStringLiteral("GB2312"));
    EXPECT_EQ(codepage::charsetOfContentType(QStringLiteral("text/html")), QString());
}

TEST(Codepage, FittingCutsAtACharacterBoundary)
{
    struct Case {
        const char16_t* text;
        qsizetype max;
        QByteArray expected;
    };
    const QByteArray lan = codepage::toAnsi(QStringLiteral("澜"));
    const QByteArray jun = codepage::toAnsi(QStringLiteral("钧"));
    // The limits below rely on two bytes for each ideograph: "a澜钧" takes 1 + 2 + 2 = 5, so a limit
    // of 4 leaves one byte unused.
    ASSERT_EQ(lan.size(), 2);
    const Case cases[] = {
        {u"abc", 10, "abc"},
        {u"abc", 2, "ab"},
        {u"abc", 0, ""},
        {u"a澜钧", 5, "a" + lan + jun},
        {u"a澜钧", 4, "a" + lan},          // half of 钧 would be left: dropped whole
        {u"a澜钧", 2, "a"},
        {u"澜a", 1, ""},
        {u"\u20ac\u20acx", 2, "\x80\x80"}, // the euro sign is one byte
        {u"\U0001F600x", 1, "?"},          // a character GBK lacks is one "?"
    };
    for (const Case& c : cases)
        EXPECT_EQ(codepage::toAnsiFitting(QString::fromUtf16(c.text), c.max), c.expected)
            << QString::fromUtf16(c.text).toStdString() << " in " << c.max;
}
