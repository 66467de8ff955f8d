/*
 * Checks how the URL filter list and the page rules are written to and read from the streams
 * "urlfilter" and "pagerule" of a Config.dat in a temporary folder. The tests fill the lists in
 * appGlobals(), save them, compare the raw stream bytes through a separate reader, then reset the
 * globals and load again. Both lists are one-based: slot 0 is a placeholder that is not stored,
 * and the count excludes it. When a load fails, it sets an unread flag, and a later save must then
 * refuse, so that the stored list is not replaced by the empty one in memory.
 */
#include "app/AppGlobals.h"
#include "app/cStorage.h"
#include "app/mSettingIO_Lists.h"
#include "support/OleReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <tuple>

namespace {

QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

// Flattens a rule into a tuple so that one EXPECT_EQ compares it whole. Strings become
// std::string, which gtest prints readably. The patterns are joined with '|', and PatternCount is
// compared separately from the list.
auto fields(const PageRuleEntry& r)
{
    return std::make_tuple(r.Title.toStdString(), r.Enabled, r.PatternCount, r.Patterns.join('|').toStdString(),
                           r.Kind, r.DlImage, r.DlBgSound, r.DlVideo, r.DlScript, r.DlActiveX, r.DlJavaApplet,
                           r.PopupLevel, r.OpenNew, r.Inherit, r.Force, r.ExePath.toStdString(),
                           r.Params.toStdString());
}

// Gives each test its own folder for Config.dat and Error.Log, and helpers that read or write them
// without going through the load and save functions under test.
class ConfigLists : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        fresh();
    }
    // The globals outlive a test, so they are reset here; otherwise the next test would start with
    // this one's lists and flags.
    void TearDown() override { resetAppGlobals(); }

    // A new run: empty lists, nothing marked unread. The state is replaced in
    // place, so references that a test holds stay valid.
    void fresh()
    {
        appGlobals() = AppGlobals();
        appGlobals().gAppPath = dir.path() + "/";
        // Sends the error log into the temporary folder, where log() reads it back.
        appGlobals().gErrorLog.setLogFile(dir.filePath("Error.Log"));
    }
    QString configDat() const { return dir.filePath("Config.dat"); }

    // The stream as an independent reader sees it.
    QByteArray stream(const QString& name)
    {
        QMap<QString, QByteArray> seen;
        QString error;
        // EXPECT is used because ASSERT needs a function returning void. A missing stream is
        // therefore reported as a failure and comes back as an empty array.
        EXPECT_TRUE(testsupport::readCompoundFile(configDat(), &seen, &error)) << error.toStdString();
        EXPECT_TRUE(seen.contains(name)) << name.toStdString();
        return seen.value(name);
    }
    // Plants arbitrary bytes as a stream, so that a load can be given content that a save would
    // not produce. An ASSERT that fails in here ends this helper, not the calling test.
    void putStream(const QString& name, const QByteArray& bytes)
    {
        cStorage st;
        ASSERT_TRUE(st.OpenFile(configDat(), name));
        ASSERT_EQ(st.StmWrite(bytes.constData(), qint32(bytes.size())), bytes.size());
        // Releases Config.dat before the load under test, which cannot open the file while another
        // cStorage holds it.
        st.CloseFile();
    }
    QByteArray fileBytes()
    {
        QFile f(configDat());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A log file that does not exist reads as empty, so an empty result also covers the case where
    // nothing was ever logged.
    QByteArray log()
    {
        QFile f(dir.filePath("Error.Log"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
};

// Two rules: an outside program, and page properties with only scripts on.
const QByteArray PageRuleBytes = hex("02000000"
                                     "02000000" "7200"                   // Title "r"
                                     "01000000"                          // Enabled
                                     "01000000" "04000000" "2a006100"    // one pattern "*a"
                                     "01000000"                          // Kind 1
                                     "02000000" "6500"                   // ExePath "e"
                                     "0a000000" "250075007200" "6c002500" // Params "%url%"
                                     "00000000"                          // Title ""
                                     "00000000"                          // Enabled 0
                                     "00000000"                          // no patterns
                                     "00000000"                          // Kind 0
                                     "03000000"                          // PopupLevel 3
                                     "000000000100000000");              // flags: DlScript alone

// The rule encoded in the first half of PageRuleBytes. Kind 1 stores ExePath and Params, and
// neither a popup level nor flags, so those fields keep their defaults here and must have them
// after a load.
PageRuleEntry programRule()
{
    PageRuleEntry r;
    r.Title = "r";
    r.Enabled = 1;
    r.PatternCount = 1;
    r.Patterns = QStringList{"*a"};
    r.Kind = 1;
    r.ExePath = "e";
    r.Params = "%url%";
    return r;
}

PageRuleEntry scriptRule()
{
    PageRuleEntry r;
    r.Kind = 0;
    r.PopupLevel = 3;
    // True is -1 in memory but the byte 01 in the stream. It is the fifth of the nine flag bytes,
    // after DlActiveX, so the stored order differs from the order in fields().
    r.DlScript = -1;
    return r;
}

} // namespace

TEST_F(ConfigLists, UrlFilterStreamBytesAndRoundTrip)
{
    AppGlobals& g = appGlobals();
    g.gUrlFilters = QStringList{"", "*ad*", QString::fromUtf8("中")};
    // The count is 2 although the list has three elements. In the stream each text follows its
    // length in bytes: "*ad*" has four UTF-16 units, hence the prefix 8, and 中 (U+4E2D) is stored
    // low byte first as 2d 4e.
    g.gUrlFilterCount = 2;
    EXPECT_TRUE(SaveUrlFilter().ok);
    EXPECT_EQ(stream("urlfilter").toHex().toStdString(),
              hex("02000000" "08000000" "2a00610064002a00" "02000000" "2d4e").toHex().toStdString());

    // Empties the lists first, so that what is compared below can only come from the file.
    fresh();
    LoadUrlFilter();
    EXPECT_EQ(g.gUrlFilterCount, 2);
    EXPECT_EQ(g.gUrlFilters, (QStringList{"", "*ad*", QString::fromUtf8("中")}));
    EXPECT_FALSE(g.gUrlFilterUnread);
    EXPECT_TRUE(log().isEmpty());
}

TEST_F(ConfigLists, PageRuleStreamBytesAndRoundTrip)
{
    AppGlobals& g = appGlobals();
    PageRuleEntry second = scriptRule();
    second.ExePath = "kept in memory only"; // not a field of kind 0
    g.gPageRules = {PageRuleEntry{}, programRule(), second};
    g.gPageRuleCount = 2;
    EXPECT_TRUE(SavePageRules().ok);
    EXPECT_EQ(stream("pagerule").toHex().toStdString(), PageRuleBytes.toHex().toStdString());

    fresh();
    LoadPageRules();
    ASSERT_EQ(g.gPageRuleCount, 2);
    ASSERT_EQ(g.gPageRules.size(), 3);
    EXPECT_EQ(fields(g.gPageRules[0]), fields(PageRuleEntry{}));
    EXPECT_EQ(fields(g.gPageRules[1]), fields(programRule()));
    // Compared with a plain scriptRule(), whose ExePath is empty: the text set on the second rule
    // before saving must not come back.
    EXPECT_EQ(fields(g.gPageRules[2]), fields(scriptRule()));
    EXPECT_TRUE(g.gPageRules[2].Patterns.isEmpty());
    EXPECT_FALSE(g.gPageRulesUnread);
}

TEST_F(ConfigLists, FlagsReadTrueOnlyForTheByteOne)
{
    // One rule with an empty title, Enabled 1, no patterns, kind 0 and popup level 0, followed by
    // nine flag bytes. Only 01 gives -1: the leading 02 and the fourth byte ff both load as 0,
    // while the second and the last byte load as true.
    putStream("pagerule", hex("01000000" "00000000" "01000000" "00000000" "00000000" "00000000"
                              "020100ff0000000001"));
    LoadPageRules();
    const AppGlobals& g = appGlobals();
    ASSERT_EQ(g.gPageRuleCount, 1);
    const PageRuleEntry& r = g.gPageRules[1];
    EXPECT_EQ(r.Enabled, 1);
    EXPECT_EQ(r.DlImage, 0);   // 2
    EXPECT_EQ(r.DlBgSound, -1);
    EXPECT_EQ(r.DlActiveX, 0); // 0xFF
    EXPECT_EQ(r.Force, -1);
}

TEST_F(ConfigLists, MissingConfigDatGivesEmptyListsThatSaveNormally)
{
    AppGlobals& g = appGlobals();
    LoadUrlFilter();
    LoadPageRules();
    EXPECT_EQ(g.gUrlFilterCount, 0);
    EXPECT_EQ(g.gUrlFilters, QStringList{QString()});
    EXPECT_EQ(g.gPageRuleCount, 0);
    EXPECT_EQ(g.gPageRules.size(), 1);
    EXPECT_FALSE(g.gUrlFilterUnread);
    EXPECT_FALSE(g.gPageRulesUnread);
    // After the load Config.dat exists and holds a "urlfilter" stream of zero bytes. That counts
    // as an empty list and not as damage, so the save below is allowed.
    EXPECT_EQ(stream("urlfilter"), QByteArray());

    g.gUrlFilters << "x";
    g.gUrlFilterCount = 1;
    EXPECT_TRUE(SaveUrlFilter().ok);
    EXPECT_EQ(stream("urlfilter").toHex().toStdString(), hex("01000000" "020000007800").toHex().toStdString());
}

TEST_F(ConfigLists, ShorterListOverALongerOneLoadsShort)
{
    AppGlobals& g = appGlobals();
    g.gUrlFilters = QStringList{""};
    for (int i = 1; i <= 10; ++i)
        g.gUrlFilters << QStringLiteral("pattern%1").arg(i);
    g.gUrlFilterCount = 10;
    EXPECT_TRUE(SaveUrlFilter().ok);
    // Ten patterns take 206 bytes and these three take 22. The load has to stop after the stored
    // count of 3, even if bytes of the longer list were to follow.
    g.gUrlFilters = QStringList{"", "a", "b", "c"};
    g.gUrlFilterCount = 3;
    EXPECT_TRUE(SaveUrlFilter().ok);

    fresh();
    LoadUrlFilter();
    EXPECT_EQ(g.gUrlFilterCount, 3);
    EXPECT_EQ(g.gUrlFilters, (QStringList{"", "a", "b", "c"}));
}

TEST_F(ConfigLists, DamagedStreamsGiveEmptyListsAndAreNotSavedOver)
{
    // Each row names the stream to damage and its bytes. Numbers are stored low byte first, so 00
    // 94 35 77 is 0x77359400, or 2,000,000,000. In "fewer entries than counted" the count is 2,
    // but the data ends after the entry "a".
    const struct {
        const char* name;
        const char* stream;
        QByteArray bytes;
    } cases[] = {
        {"url: count of 2,000,000,000", "urlfilter", hex("00943577")},
        {"url: negative count", "urlfilter", hex("ffffffff" "00000000")},
        {"url: count cut short", "urlfilter", hex("0100")},
        {"url: fewer entries than counted", "urlfilter", hex("02000000" "020000006100")},
        {"url: text cut short", "urlfilter", hex("01000000" "060000006100")},
        {"url: prefix with the top bit set", "urlfilter", hex("01000000" "00000080")},
        {"url: odd text length", "urlfilter", hex("01000000" "03000000610062")},
        {"rules: count of 2,000,000,000", "pagerule", hex("00943577")},
        {"rules: 2,000,000,000 patterns", "pagerule", hex("01000000" "00000000" "00000000" "00943577" "00000000")},
        {"rules: title prefix with the top bit set", "pagerule", hex("01000000" "ffffffff")},
        {"rules: negative pattern count", "pagerule", hex("01000000" "00000000" "00000000" "ffffffff" "01000000"
                                                          "00000000" "00000000")},
        {"rules: flags cut short", "pagerule", hex("01000000" "00000000" "00000000" "00000000" "00000000"
                                                   "00000000" "0000")},
        {"rules: program rule without parameters", "pagerule", hex("01000000" "00000000" "00000000"
                                                                   "00000000" "01000000" "020000006500")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(configDat());
        // Removes the messages of the previous row, so that the log check below speaks for this
        // row alone.
        QFile::remove(dir.filePath("Error.Log"));
        putStream(c.stream, c.bytes);
        const QByteArray file = fileBytes();
        fresh();
        // Converted to QByteArray because == on two char pointers would compare addresses instead
        // of text.
        const bool url = QByteArray(c.stream) == "urlfilter";
        AppGlobals& g = appGlobals();
        if (url) {
            LoadUrlFilter();
            EXPECT_TRUE(g.gUrlFilterUnread);
            EXPECT_EQ(g.gUrlFilterCount, 0);
            EXPECT_EQ(g.gUrlFilters, QStringList{QString()});
            EXPECT_TRUE(log().contains("LoadUrlFilter")) << log().toStdString();
            // Adds an entry so that the save has something to write; its refusal then comes from
            // the unread flag and not from an empty list.
            g.gUrlFilters << "new";
            g.gUrlFilterCount = 1;
            EXPECT_FALSE(SaveUrlFilter().ok);
        } else {
            LoadPageRules();
            EXPECT_TRUE(g.gPageRulesUnread);
            EXPECT_EQ(g.gPageRuleCount, 0);
            EXPECT_EQ(g.gPageRules.size(), 1);
            EXPECT_TRUE(log().contains("LoadPageRules")) << log().toStdString();
            g.gPageRules << programRule();
            g.gPageRuleCount = 1;
            EXPECT_FALSE(SavePageRules().ok);
        }
        EXPECT_EQ(fileBytes(), file); // neither the load nor the save touched the file
    }
    // The last damaged stream, as an independent reader finds it afterwards.
    EXPECT_EQ(stream("pagerule").toHex().toStdString(), std::end(cases)[-1].bytes.toHex().toStdString());
}

TEST_F(ConfigLists, UnreadableConfigDatIsLoggedAndKept)
{
    AppGlobals& g = appGlobals();
    g.gUrlFilters = QStringList{"", "stored"};
    g.gUrlFilterCount = 1;
    g.gPageRules = {PageRuleEntry{}, programRule()};
    g.gPageRuleCount = 1;
    EXPECT_TRUE(SaveUrlFilter().ok);
    EXPECT_TRUE(SavePageRules().ok);
    const QByteArray stored = stream("urlfilter"), storedRules = stream("pagerule");

    // Another holder (a second instance) has the file open during the load.
    fresh();
    {
        cStorage other;
        // Opens a different stream, "proxy", and still blocks both loads: the hold is on the whole
        // file. The block ends before the saves, so these are refused because of the unread flags
        // and not because the file is busy.
        ASSERT_TRUE(other.OpenFile(configDat(), "proxy"));
        LoadUrlFilter();
        LoadPageRules();
    }
    EXPECT_TRUE(g.gUrlFilterUnread);
    EXPECT_TRUE(g.gPageRulesUnread);
    EXPECT_EQ(g.gUrlFilterCount, 0);
    EXPECT_TRUE(log().contains("LoadUrlFilter: cannot open"));
    EXPECT_TRUE(log().contains("LoadPageRules: cannot open"));
    g.gUrlFilters << "other";
    g.gUrlFilterCount = 1;
    EXPECT_FALSE(SaveUrlFilter().ok);
    EXPECT_FALSE(SavePageRules().ok);
    EXPECT_EQ(stream("urlfilter"), stored);
    EXPECT_EQ(stream("pagerule"), storedRules);
    // The message shows why the save was refused: the list was never read, although the file could
    // be opened again by then.
    EXPECT_TRUE(log().contains("SaveUrlFilter: the stored list was not read"));

    // Not a compound file at all: refused, logged, and left as it is.
    QFile::remove(configDat());
    QFile f(configDat());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The content must survive both the loads and the refused saves, which the read at the end
    // confirms.
    f.write("plain text");
    f.close();
    fresh();
    LoadUrlFilter();
    LoadPageRules();
    EXPECT_TRUE(g.gUrlFilterUnread);
    EXPECT_TRUE(g.gPageRulesUnread);
    EXPECT_FALSE(SaveUrlFilter().ok);
    EXPECT_FALSE(SavePageRules().ok);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "plain text");
}
