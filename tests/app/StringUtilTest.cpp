/*
 * Checks the text, path, sorting and picture helpers, mostly by running tables of inputs through
 * one loop and comparing each result with the expected value beside it. Table texts are UTF-8
 * literals turned into QString at the call, and the failing input is streamed into the message so
 * that a row can be found. The tests that resolve paths or load pictures depend on the shared
 * gAppPath, so they reset the globals, set the folder, call the helper and reset again at the end.
 * The picture tests write their own files into a temporary folder, with encoded() and kGif
 * supplying the bytes.
 */
#include "app/AppGlobals.h"
#include "app/mStringUtil.h"
#include "platform/AppError.h"
#include "support/QStringPrinter.h"
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// The text between stars must occur in order, ignoring case, and a star may stand for nothing, so
// "ab*cd" takes "abcd". The first piece is tied to the start unless a star precedes it, which is
// why "ab*cd" refuses "xabcd". In "a*a" against "a" the first piece uses up the only letter and
// leaves none for the last.
TEST(MatchStarPattern, Table)
{
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    };
    const Case cases[] = {
        {"*.b.*", "a.b.c/x", true},
        {"b", "b.c/page", true},  // no star: a prefix test
        {"b", "a.b.c", false},
        {"*.c", "b.c", true},
        {"*.c", "b.c.d", false},
        // The last piece is anchored at the end even when it also occurs
        // earlier in the text.
        {"*.c", "a.c.b.c", true},
        {"*.swf", "http://x.swf.cn/a.swf", true},
        {"*ad*.gif", "http://ad.cn/ads/b.gif", true},
        {"", "anything", true},
        {"**", "anything", true},
        {"", "", true},
        {"*ABC*", "xabcx", true},
        {"HTTP://A.CN/*", "http://a.cn/x", true},
        {"a*a", "a", false},  // pieces never overlap
        {"a*a", "aa", true},
        {"ab*cd", "abxxcd", true},
        {"ab*cd", "abcd", true},
        {"ab*cd", "abcdx", false},
        {"ab*cd", "xabcd", false},
        {"*a*b*c", "cba", false},
        {"*a*b*c", "abc", true},
        {"*新闻*", "http://news.cn/新闻/1", true},
        {"x*", "", false},
        {"*x", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchStarPattern(QString::fromUtf8(c.pattern), QString::fromUtf8(c.text)),
                  c.match)
            << c.pattern << " ~ " << c.text;
    }
}

// The extension is what follows the last dot, even when a slash comes after that dot:
// "/opt/a.d/file" gives "d/file". The parent is what precedes the last slash, without the slash
// itself, so both "/" and a bare name give an empty parent.
TEST(PathText, ExtensionAndParent)
{
    struct Case {
        const char* path;
        const char* extension;
        const char* parent;
    };
    const Case cases[] = {
        {"a.b.ini", "ini", ""},
        {"name.", "", ""},
        {"noext", "", ""},
        {"/opt/a/b.txt", "txt", "/opt/a"},
        {"/opt/a.d/file", "d/file", "/opt/a.d"},
        {"/", "", ""},
        {"", "", ""},
        {"/收藏夹/新闻.url", "url", "/收藏夹"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetFileExtension(QString::fromUtf8(c.path)), QString::fromUtf8(c.extension))
            << c.path;
        EXPECT_EQ(GetParentPath(QString::fromUtf8(c.path)), QString::fromUtf8(c.parent)) << c.path;
    }
}

// Only a path that begins with a dot is resolved; "fav" and "/abs/fav" come back as they are. An
// empty base stands for gAppPath. The leading dot need not be a path step: ".hidden" is a plain
// name and is simply joined to the base. Steps above the root stop there, so "../../../x" from
// "/opt/" gives "/x".
TEST(ResolveRelativePath, DotPathsAgainstTheProgramFolderOrABase)
{
    resetAppGlobals();
    // The folder ends in a slash, as the program keeps it. Results keep a final slash only when
    // the path itself has one: "." gives "/opt/corvane", while "./a/../b/./c/" gives
    // "/opt/corvane/b/c/".
    appGlobals().gAppPath = QStringLiteral("/opt/corvane/");
    struct Case {
        const char* path;
        const char* base;
        const char* result;
    };
    const Case cases[] = {
        {".\\fav", "", "/opt/corvane/fav"},
        {"./fav", "", "/opt/corvane/fav"},
        {"..\\fav", "", "/opt/fav"},
        {"./a/../b/./c/", "", "/opt/corvane/b/c/"},
        {".", "", "/opt/corvane"},
        {"./fav", "/data/base", "/data/base/fav"},
        {"../收藏", "/data/base/", "/data/收藏"},
        {".hidden", "/data", "/data/.hidden"},
        {"../../../x", "/opt/", "/x"},
        {"..", "/", "/"},
        {"/abs/fav", "", "/abs/fav"},
        {"fav", "", "fav"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResolveRelativePath(QString::fromUtf8(c.path), QString::fromUtf8(c.base)),
                  QString::fromUtf8(c.result))
            << c.path;
    }
    resetAppGlobals();
}

// The comparison is strict, so equal texts are not less in either direction; a sort built on it
// relies on that. Order follows the encoded bytes and not the Unicode values, which the Chinese
// rows tell apart.
TEST(StringLess, OrdersByCodePage936Codes)
{
    struct Case {
        const char* a;
        const char* b;
        bool less;
    };
    const Case cases[] = {
        {"a", "b", true},
        {"b", "a", false},
        {"a", "a", false},
        {"ab", "abc", true},  // a proper prefix first
        {"abc", "ab", false},
        {"", "a", true},
        {"a", "", false},
        {"Z", "a", true},     // no case folding here
        {"z", "阿", true},    // ASCII before double-byte characters
        {"啊", "阿", true},   // B0A1 < B0A2
        {"中", "阿", false},  // D6D0 > B0A2, though U+4E2D < U+963F
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StringLess(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.less)
            << c.a << " < " << c.b;
    }
}

TEST(SortStringsNoCase, SortsARangeInPlace)
{
    struct Case {
        QStringList items;
        // Both bounds are indexes into the list and both are included: 1 and 2 on z, c, b, a sort
        // only c and b.
        int first;
        int last;
        bool ascending;
        QStringList sorted;
    };
    const auto L = [](std::initializer_list<const char*> names) {
        QStringList out;
        for (const char* n : names)
            out << QString::fromUtf8(n);
        return out;
    };
    const Case cases[] = {
        {L({"", "b", "A", "c"}), 1, 3, true, L({"", "A", "b", "c"})},
        {L({"", "b", "A", "c"}), 1, 3, false, L({"", "c", "b", "A"})},
        {L({"", "中", "阿", "b", "Zed"}), 1, 4, true, L({"", "b", "Zed", "阿", "中"})},
        // Equal names keep their order ascending and trade places descending.
        {L({"", "a", "A", "b"}), 1, 3, true, L({"", "a", "A", "b"})},
        {L({"", "a", "A"}), 1, 2, false, L({"", "A", "a"})},
        {L({"", "ab", "a"}), 1, 2, true, L({"", "a", "ab"})},
        // Only the range moves.
        {L({"z", "c", "b", "a"}), 1, 2, true, L({"z", "b", "c", "a"})},
        {L({"", "b"}), 1, 1, true, L({"", "b"})},
    };
    for (const Case& c : cases) {
        // The sort changes its argument, so it works on a copy and the table row stays whole for
        // the failure message.
        QStringList items = c.items;
        SortStringsNoCase(items, c.first, c.last, c.ascending);
        EXPECT_EQ(items, c.sorted) << c.items.join(QLatin1Char(',')).toStdString();
    }
}

// The exchange sort as it was first written: the order of record for the
// folder listing.
static void exchangeSort(QStringList& items, int first, int last, bool ascending)
{
    // Each pass carries the item that belongs last to position i + 1, so the next pass can stop
    // one earlier. Comparing the result with the flag means that a descending sort also swaps
    // equal neighbours: "a", "A" becomes "A", "a". Ascending leaves them alone. With last at or
    // below first the loop does not run.
    for (int i = last - 1; i >= first; --i)
        for (int j = first; j <= i; ++j)
            if (StringLess(items.at(j + 1).toLower(), items.at(j).toLower()) == ascending)
                items.swapItemsAt(j, j + 1);
}

TEST(SortStringsNoCase, SameOrderAsTheExchangeSort)
{
    // Names that tie ignoring case, prefixes, Chinese in code page order,
    // characters GBK cannot hold (all "?"), in lists of several lengths.
    const QStringList pool{QStringLiteral("a"),      QStringLiteral("A"),      QStringLiteral("ab"),
                           QStringLiteral("AB"),     QStringLiteral("b"),      QStringLiteral("中"),
                           QStringLiteral("阿"),     QStringLiteral("啊"),     QStringLiteral("中文"),
                           QStringLiteral("\U0001F600"), QStringLiteral("?"),    QStringLiteral("é"),
                           QStringLiteral("É"),      QStringLiteral("site 10"), QStringLiteral("site 9"),
                           QString()};
    // A fixed seed makes each run build the same lists, so a mismatch can be repeated.
    quint32 seed = 7;
    // The comma first advances the seed, with unsigned wrap-around, and then returns 15 of its
    // upper bits. The result lies between 0 and 32767 and is never negative, so its remainder is a
    // valid index. From seed 7 the first call gives 19564.
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, int((seed >> 16) & 0x7FFF); };
    for (int round = 0; round < 300; ++round) {
        QStringList items;
        // Lengths run from 0 to 39 and each comes up at least seven times in the 300 rounds.
        const int n = round % 40;
        for (int k = 0; k < n; ++k)
            items << pool.at(next() % pool.size()) + (next() % 3 == 0 ? QString::number(next() % 3) : QString());
        for (bool ascending : {true, false}) {
            // From three items on, the range starts at 1, so the comparison also shows that item 0
            // stays put. An empty list gives the range 0 to -1, which must be accepted and do
            // nothing.
            const int first = n > 2 ? 1 : 0;
            QStringList want = items, got = items;
            exchangeSort(want, first, n - 1, ascending);
            SortStringsNoCase(got, first, n - 1, ascending);
            ASSERT_EQ(got, want) << items.join(u',').toStdString() << (ascending ? " up" : " down");
        }
    }
}

// A text is cut only when it is longer than maxBytes plus the bytes of the suffix; otherwise it
// comes back whole and without the suffix. "abcdefgh" has 8 bytes, more than 4 + 3, and is cut.
// The row with limit 30 has 18 characters of two bytes, 36 against 30 + 4, and keeps 15 of them. A
// character that would be split is dropped entirely.
TEST(LeftBytesGbk, CutsToCodePage936Bytes)
{
    struct Case {
        const char* text;
        int maxBytes;
        const char* suffix;
        const char* result;
    };
    const Case cases[] = {
        {"abcdefgh", 4, "...", "abcd..."},
        {"abcdefg", 4, "...", "abcdefg"},  // 7 bytes: not more than 4 + 3
        {"abc中文字", 4, "...", "abc..."},  // the 4th byte is a lead byte
        {"ab中文字", 4, "...", "ab中..."},
        {"中文字中文字中文字", 4, "...", "中文..."},
        {"中文字", 4, "...", "中文字"},      // 6 bytes
        {"一二三四五六七八九十一二三四五六七八", 30, " ...", "一二三四五六七八九十一二三四五 ..."},
        {"abcdef", 0, "", ""},
        // Characters GBK cannot hold count one byte each and stay whole.
        {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80"
         "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80",
         4, "...", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80..."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LeftBytesGbk(QString::fromUtf8(c.text), 1, c.maxBytes, QString::fromUtf8(c.suffix)),
                  QString::fromUtf8(c.result))
            << c.text << " / " << c.maxBytes;
    }
}

TEST(TrimBlanks, SpacesOnlyAtBothEnds)
{
    // A tab is not a blank here and stops the trimming: in the first row the last space goes, but
    // the tab and the space before it stay.
    const std::pair<const char*, const char*> cases[] = {
        {"  1.2 \t ", "1.2 \t"}, {"", ""}, {"   ", ""}, {"\ta b\t", "\ta b\t"}, {" x ", "x"}};
    for (const auto& [text, trimmed] : cases)
        EXPECT_EQ(TrimBlanks(QString::fromLatin1(text)), QString::fromLatin1(trimmed)) << text;
}

TEST(GetWindowClassName, NamesTheWindowsClass)
{
    QWidget w;
    EXPECT_EQ(GetWindowClassName(&w), QStringLiteral("QWidget"));
    // QString compares a null and an empty string as equal, so either one passes.
    EXPECT_EQ(GetWindowClassName(nullptr), QString());
}

// ---- Pictures ----------------------------------------------------------------

// A 1 x 1 GIF picture.
const QByteArray kGif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\xff\x00\x00\x00"
                      ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                      35);

// Returns the bytes of a complete image file held in memory. The check is EXPECT_TRUE because the
// ASSERT macros can only be used in functions that return void.
QByteArray encoded(const QImage& image, const char* format)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(image));
    return buffer.data();
}

TEST(PictureFromBytes, DecodesImageFilesAndRejectsTheRest)
{
    QImage source(3, 2, QImage::Format_RGB32);
    source.fill(QColor(255, 0, 255));
    // Both formats keep colours exactly, so the pixel can be compared without a tolerance. Pixel
    // (2, 1) is the far corner of the 3 x 2 picture.
    for (const char* format : {"bmp", "png"}) {
        const QImage picture = PictureFromBytes(encoded(source, format));
        EXPECT_EQ(picture.size(), QSize(3, 2)) << format;
        EXPECT_EQ(picture.pixelColor(2, 1), QColor(255, 0, 255)) << format;
    }
    // GIF has its own constant because Qt reads that format but does not write it.
    EXPECT_EQ(PictureFromBytes(kGif).size(), QSize(1, 1));

    // No bytes, a signature with nothing after it and plain text must all end in the same error,
    // never in an empty picture.
    for (const QByteArray& junk : {QByteArray(), QByteArray("GIF89a"), QByteArray("not a picture")}) {
        try {
            PictureFromBytes(junk);
            ADD_FAILURE() << "no error for " << junk.toStdString();
        } catch (const AppError& e) {
            EXPECT_EQ(e.Number, 481);
        }
    }
}

TEST(LoadResourcePicture, ReadsTheProgramsPictureFiles)
{
    QTemporaryDir dir;
    resetAppGlobals();
    appGlobals().gAppPath = dir.path() + QLatin1Char('/');
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("res/gif")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("res/custom")));
    // The file closes when the lambda returns, so its bytes are on disk before a picture is
    // loaded. A failed ASSERT_TRUE in here leaves only the lambda, not the test.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write(QStringLiteral("res/gif/108.gif"), kGif);
    // This name starts with 108 too. A lookup that matched only the beginning of the name could
    // pick this junk for picture 108.
    write(QStringLiteral("res/gif/1080.gif"), QByteArray("junk"));
    QImage strip(40, 20, QImage::Format_RGB32);
    strip.fill(Qt::white);
    write(QStringLiteral("res/custom/503.png"), encoded(strip, "png"));
    write(QStringLiteral("res/custom/504.gif"), QByteArray("junk"));

    EXPECT_EQ(LoadResourcePicture(108, QStringLiteral("gif")).size(), QSize(1, 1));
    // The type names the folder whatever its case, and the file's extension need not equal the
    // type: "CUSTOM" finds res/custom/503.png.
    EXPECT_EQ(LoadResourcePicture(503, QStringLiteral("CUSTOM")).size(), QSize(40, 20));

    struct Bad {
        int id;
        const char* type;
        int number;
    };
    // Error 326 means that no file was found for the id and type; 481 means that a file was found
    // but could not be decoded.
    const Bad bad[] = {{109, "gif", 326}, {108, "bmp", 326}, {504, "custom", 481}};
    for (const Bad& b : bad) {
        try {
            LoadResourcePicture(b.id, QString::fromUtf8(b.type));
            ADD_FAILURE() << "no error for " << b.id;
        } catch (const AppError& e) {
            EXPECT_EQ(e.Number, b.number) << b.id;
        }
    }
    // The temporary folder is deleted when the test ends, so gAppPath must not go on naming it.
    resetAppGlobals();
}

// On a screen of more device pixels than logical ones a resource picture
// comes with twice the pixels where "<id>@2x" lies beside it and really
// holds twice the pixels; anything else gives the plain picture.
TEST(LoadResourcePicture, TakesThePictureWithTwiceThePixelsOnAScaledScreen)
{
    QTemporaryDir dir;
    resetAppGlobals();
    appGlobals().gAppPath = dir.path() + QLatin1Char('/');
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("res/gif")));
    const auto write = [&](const QString& name, QSize size, QColor colour) {
        QImage img(size, QImage::Format_RGB32);
        img.fill(colour);
        QFile f(dir.filePath(QStringLiteral("res/gif/") + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(encoded(img, "png"));
    };
    write(QStringLiteral("101.png"), {32, 16}, Qt::red);
    write(QStringLiteral("101@2x.png"), {64, 32}, Qt::blue);
    write(QStringLiteral("102.png"), {32, 16}, Qt::red);
    write(QStringLiteral("102@2x.png"), {48, 24}, Qt::blue); // not twice the size
    write(QStringLiteral("103.png"), {32, 16}, Qt::red);     // none beside it

    struct Case {
        int id;
        qreal ratio;
        QSize size;
        qreal pictureRatio;
    };
    // At a ratio of 1.5 picture 101 still comes with its full 64 x 32 pixels and is marked with 2,
    // the ratio of the file and not of the screen. For 102 the larger file is 48 wide where 64 is
    // needed, so the plain one is used.
    const Case cases[] = {{101, 2, {64, 32}, 2}, {101, 1.5, {64, 32}, 2}, {101, 1, {32, 16}, 1},
                          {102, 2, {32, 16}, 1}, {103, 2, {32, 16}, 1}};
    for (const Case& c : cases) {
        const QImage picture = LoadResourcePicture(c.id, QStringLiteral("gif"), c.ratio);
        EXPECT_EQ(picture.size(), c.size) << c.id << " at " << c.ratio;
        EXPECT_EQ(picture.devicePixelRatio(), c.pictureRatio) << c.id << " at " << c.ratio;
        // The logical size must not depend on which file was taken: 64 / 2 and 32 / 1 both give
        // 32, so layouts stay the same on each screen.
        EXPECT_EQ(picture.deviceIndependentSize().toSize(), QSize(32, 16)) << c.id << " at " << c.ratio;
    }
    resetAppGlobals();
}

} // namespace
