/*
 * Checks that ResolvePathCase turns a path typed in the wrong case into the spelling found on
 * disk. The fixture builds a small tree in a temporary folder, and the tests ask for paths under
 * that root and compare the whole returned string.
 */
#include "platform/pathcase.h"
#include "support/QStringPrinter.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class PathCaseTest : public ::testing::Test {
protected:
    // A fatal failure inside touch() leaves only touch(), but gtest still skips the test body once
    // SetUp has returned.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path();
        ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("Plugin/Sub")));
        touch(QStringLiteral("Plugin/Sub/File.INI"));
        touch(QStringLiteral("tarnwick.ini"));
        touch(QStringLiteral("a.txt"));
        // Needs a file system that tells case apart; elsewhere this would open "a.txt" again and
        // the two-candidate row would have nothing to choose between.
        touch(QStringLiteral("A.txt"));
    }
    void touch(const QString& relative)
    {
        QFile f(root + QLatin1Char('/') + relative);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Made anew for each test and deleted with the fixture, so files a test adds do not reach the
    // next one.
    QTemporaryDir dir;
    QString root;
};

TEST_F(PathCaseTest, ResolvesEachComponentWithoutRegardToCase)
{
    struct Case {
        const char* asked;
        const char* found;  // relative to the root; nullptr: returned as asked
    };
    // One missing component gives back the whole path as asked: "plugin/missing/file.ini" keeps
    // its small "plugin" although "Plugin" exists. For "A.TXT" both files match, and "A" (U+0041)
    // sorts before "a" (U+0061).
    const Case cases[] = {
        {"plugin/sub/file.ini", "Plugin/Sub/File.INI"},
        {"PLUGIN/SUB/FILE.INI", "Plugin/Sub/File.INI"},
        {"Plugin/Sub/File.INI", "Plugin/Sub/File.INI"},  // exact: unchanged
        {"plugin/", "Plugin/"},                          // trailing "/" kept
        {"plugin/sub/", "Plugin/Sub/"},
        {"TARNWICK.INI", "tarnwick.ini"},
        {"A.TXT", "A.txt"},  // two candidates: the first in code-point order
        {"a.txt", "a.txt"},  // exact match wins over the other spelling
        {"plugin/missing/file.ini", nullptr},
        {"nothing.ini", nullptr},
    };
    for (const Case& c : cases) {
        const QString asked = root + QLatin1Char('/') + QString::fromUtf8(c.asked);
        const QString expected =
            c.found ? root + QLatin1Char('/') + QString::fromUtf8(c.found) : asked;
        EXPECT_EQ(pathcase::ResolvePathCase(asked), expected) << c.asked;
    }
}

// "Ü" (U+00DC) and "ü" (U+00FC) differ only in case, but folding ASCII letters alone would not
// match them.
TEST_F(PathCaseTest, ResolvesNamesWithNonAsciiLetters)
{
    touch(QStringLiteral("Überblick.ini"));
    EXPECT_EQ(pathcase::ResolvePathCase(root + QStringLiteral("/überblick.INI")),
              root + QStringLiteral("/Überblick.ini"));
}

TEST(PathCase, EmptyPathStaysEmpty)
{
    EXPECT_EQ(pathcase::ResolvePathCase(QString()), QString());
}

} // namespace
