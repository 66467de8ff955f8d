/*
 * Checks how address completion picks and orders its suggestions, and how it lists a real folder.
 * The first test runs a table of inputs through AutoCompleteSuggestions, with fixed typed and
 * visited lists and a folder lister passed in as a function, so those results don't depend on the
 * disk. The second checks the cap on the number of suggestions, then reads a temporary folder
 * through ListFolderForCompletion.
 */
#include "app/cAutoComplete.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

constexpr quint32 kBoxFlags = 0x1000000F;

// Answers only for "/srv/" with its closing slash, so the path cases pass only if the folder part
// arrives in that form. The entries are unsorted, so the expected order has to come from the code
// under test.
QStringList folderOf(const QString& folder)
{
    if (folder == QLatin1String("/srv/"))
        return {QStringLiteral("www/"), QStringLiteral("web.txt"), QStringLiteral(".hidden"), QStringLiteral("Wiki/")};
    return {};
}

TEST(AutoComplete, SuggestionsForTheTypedText)
{
    const QStringList typed = {QStringLiteral("http://www.example.com/"), QStringLiteral("example.org"),
                               QStringLiteral("http://127.0.0.1:8080/a")};
    const QStringList visited = {QStringLiteral("https://exam.net/"), QStringLiteral("http://www.example.com/"),
                                 QStringLiteral("http://other.cn/")};
    struct Case {
        const char* text;
        quint32 flags;
        QStringList expected;
    };
    // Folder names match by case, unlike addresses: "/srv/w" leaves out "Wiki/", while "EXAMPLE.c"
    // still finds its address. A bare "/srv/" leaves out ".hidden", which shows once the dot is
    // typed.
    const Case cases[] = {
        {"", kBoxFlags, {}},
        {"   ", kBoxFlags, {}},
        // Typed first, then visited, each once; scheme and "www." need not be typed.
        {"exam", kBoxFlags,
         {"http://www.example.com/", "example.org", "https://exam.net/"}},
        {"EXAMPLE.c", kBoxFlags, {"http://www.example.com/"}},
        {"www.exa", kBoxFlags, {"http://www.example.com/", "example.org", "https://exam.net/"}},
        {"http://127", kBoxFlags, {"http://127.0.0.1:8080/a"}},
        {"exam", SHACF_URLMRU, {"http://www.example.com/", "example.org"}},
        {"exam", SHACF_URLHISTORY, {"https://exam.net/", "http://www.example.com/"}},
        {"nothing", kBoxFlags, {}},
        // A path: the folder's entries that begin with the last part.
        {"/srv/w", kBoxFlags, {"/srv/web.txt", "/srv/www/"}},
        {"/srv/", kBoxFlags, {"/srv/web.txt", "/srv/Wiki/", "/srv/www/"}},
        {"/srv/.h", kBoxFlags, {"/srv/.hidden"}},
        {"file:///srv/W", kBoxFlags, {"file:///srv/Wiki/"}},
        {"/srv/w", SHACF_URLMRU, {}},
    };
    for (const Case& c : cases) {
        QStringList expected;
        for (const QString& s : c.expected)
            expected.append(s);
        EXPECT_EQ(AutoCompleteSuggestions(QString::fromUtf8(c.text), c.flags, typed, visited, folderOf), expected)
            << c.text << ' ' << c.flags;
    }
}

TEST(AutoComplete, AtMostTwentyAndARealFolder)
{
    QStringList many;
    for (int i = 0; i < 50; ++i)
        many.append(QStringLiteral("http://a%1.cn/").arg(i));
    // All 50 addresses match "a" after the scheme, so only the cap limits the result.
    EXPECT_EQ(AutoCompleteSuggestions(QStringLiteral("a"), kBoxFlags, many, many, folderOf).size(), kMaxSuggestions);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir().mkpath(dir.filePath(QStringLiteral("子目录")));
    QFile f(dir.filePath(QStringLiteral("页.html")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(ListFolderForCompletion(dir.path() + QLatin1Char('/')),
              (QStringList{QStringLiteral("子目录/"), QStringLiteral("页.html")}));
    EXPECT_TRUE(ListFolderForCompletion(dir.filePath(QStringLiteral("none/"))).isEmpty());
}

} // namespace
