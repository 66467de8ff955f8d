// The setting groups of tarnwick.ini: creation from def_tarnwick.ini, the
// download control, tool-bar button places, window placement, drag
// actions, the start-up keys of [General] and [WebAutoRun].
#include "app/mMainSettings.h"
#include "app/mSettingIO.h"
#include "platform/AppError.h"
#include "support/SettingsFixture.h"
#include "support/StartupSettings.h"

#include <QRegularExpression>
#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

namespace {

// Most tests here run against a real tarnwick.ini in the fixture's folder. They write its text,
// call a loader and check what it left in appGlobals(), or change those values, save, and compare
// the text of the file. Toolbar places come back through lists the caller passes, and drag actions
// through objects that settingsServices().dragAction hands out, so a test sets these up itself.
// The SettingValueForms tests need no folder: they pin the conversions between numbers, switches
// and stored text.
class SettingGroups : public SettingsFixture {};

// The settings variables the start procedure and the main window load, as
// one text, so that two loads can be compared whole.
QString LoadedSettingsSnapshot()
{
    // Button places come from the file through these two lists, so the snapshot reads tarnwick.ini
    // at the moment of the call. Take it while the file is still the one the load under test used.
    QList<int32_t> mainButtons, smallButtons;
    LoadToolbarButtons(QStringLiteral("main"), mainButtons);
    LoadToolbarButtons(QStringLiteral("small"), smallButtons);
    const AppGlobals& g = appGlobals();
    QStringList parts;
    // A braced list in a range-for must have a single element type, hence the int casts on some
    // fields. A field of another width added without a cast does not compile.
    for (int v : {int(g.gDlctlImage), int(g.gDlctlBgSound), int(g.gDlctlVideo), int(g.gDlctlScript),
                  int(g.gDlctlActiveX), int(g.gDlctlJavaApplet), int(g.gDlctlDlActiveX), g.gIsNew,
                  g.gCmdNoFloat, g.gCmdNoObject, g.gCmdNoMouseLimit, int(g.gUseProxy), int(g.gProxyIndex),
                  g.gLockPresentWeb, g.gIsLockNew, g.gPreventPopWindow, g.gBlockWebDialog, g.gEnableUrlFilter,
                  g.gEnablePageRule, g.gSaveWhenExit, g.gFavUseDefaultPath, g.gFavSinglLineMenu,
                  g.gFavShowHiddenFile, g.gScrollRate, g.gScrollRate2, g.gRollInvert, g.gRollmode,
                  g.gEnableDragLink, g.gAddbarKeyEnter, g.gAddbarKeyCtrl, g.gAddbarKeyShift, g.gAddbarKeyAlt,
                  g.gAddbarKeyCtrlShift, g.gAddbarKeyAltShift, g.gSearchEngine, g.gMulSearch})
        parts << QString::number(v);
    parts << g.gIndexPage << g.gDragDropSaveImageFolder << g.gDragDropSaveTextFolder << g.gFavCustomPath;
    for (int v : mainButtons)
        parts << QString::number(v);
    for (int v : smallButtons)
        parts << QString::number(v);
    return parts.join(u'|');
}

} // namespace

// ---- EnsureIniFile ---------------------------------------------------------

TEST_F(SettingGroups, EnsureIniFileCopiesTheDefaultFileOnlyWhenMissing)
{
    // The default says isnew=1 and the user's file below says isnew=0, so a copy made over an
    // existing file would change the bytes and show.
    writeIni(QStringLiteral("def_tarnwick.ini"), QStringLiteral("[General]\nisnew=1\n"));
    EnsureIniFile();
    EXPECT_EQ(readBytes(QStringLiteral("tarnwick.ini")), readBytes(QStringLiteral("def_tarnwick.ini")));

    // An existing file is the user's: it stays as it is.
    writeIni(QStringLiteral("tarnwick.ini"), QStringLiteral("[General]\nisnew=0\n"));
    const QByteArray mine = readBytes(QStringLiteral("tarnwick.ini"));
    EnsureIniFile();
    EXPECT_EQ(readBytes(QStringLiteral("tarnwick.ini")), mine);
}

TEST_F(SettingGroups, EnsureIniFileWithoutDefaultFileLeavesEveryLoaderItsDefaults)
{
    EXPECT_NO_THROW(EnsureIniFile());
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("tarnwick.ini"))));
    // The loaders have to cope with no file at all: each key then takes its own default, -1 (on)
    // for Image but 0 for DlActiveX.
    LoadDownloadControl();
    LoadWebAutoRun();
    EXPECT_EQ(appGlobals().gDlctlImage, -1);
    EXPECT_EQ(appGlobals().gDlctlDlActiveX, 0);
    EXPECT_EQ(appGlobals().gCmdNoFloat, 0);

    // A folder in the way of the settings file: the copy fails quietly.
    writeIni(QStringLiteral("def_tarnwick.ini"), QStringLiteral("[General]\nisnew=1\n"));
    // A folder bearing the file's name blocks the copy. EnsureIniFile must neither throw nor clear
    // the folder away, which the isDir check confirms.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("tarnwick.ini"))));
    EXPECT_NO_THROW(EnsureIniFile());
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("tarnwick.ini"))).isDir());
}

// The shipped default file holds every key at the value its loader would
// use anyway: a start from it and a start from no file load the same.
TEST_F(SettingGroups, ShippedDefaultFileLoadsAsTheBuiltInDefaults)
{
    const QByteArray def = sourceResource("def_tarnwick.ini");
    ASSERT_FALSE(def.isEmpty());
    EXPECT_TRUE(codepage::isValidAnsi(def));
    // Both loads get the same search lists. With no engine or group to choose from, the current
    // choice is 0 whatever the settings file says, and a wrong Default in the shipped file would
    // go unnoticed.
    writeBytes(QStringLiteral("search/searchs.ini"), sourceResource("search/searchs.ini"));
    writeBytes(QStringLiteral("search/mul.ini"), sourceResource("search/mul.ini"));

    // The load without a settings file has to come first, before def_tarnwick.ini is put in the
    // folder and copied.
    LoadStartupSettings();
    const QString withoutFile = LoadedSettingsSnapshot();

    // Values left from the first load could pass for values of the second, so they are dropped.
    // That clears the application folder too, and it must be set again before EnsureIniFile looks
    // for its files.
    resetAppGlobals();
    appGlobals().gAppPath = m_dir.path() + QLatin1Char('/');
    writeBytes(QStringLiteral("def_tarnwick.ini"), def);
    EnsureIniFile();
    ASSERT_TRUE(QFile::exists(path(QStringLiteral("tarnwick.ini"))));
    LoadStartupSettings();
    EXPECT_EQ(LoadedSettingsSnapshot().toStdString(), withoutFile.toStdString());

    // Each section once, so no key hides behind an earlier copy.
    const QString text = codepage::fromAnsi(def);
    // Multiline mode lets ^ match at the start of each line, not just of the text. Names are
    // compared in lower case because the profile functions take [a] and [A] as one section:
    // [General] and [general] would give a list of 2 but a set of 1.
    QRegularExpression header(QStringLiteral("^\\[([^\\]]+)\\]"), QRegularExpression::MultilineOption);
    QStringList sections;
    for (auto it = header.globalMatch(text); it.hasNext();)
        sections << it.next().captured(1).toLower();
    EXPECT_EQ(sections.size(), QSet<QString>(sections.begin(), sections.end()).size());
}

// ---- [DownloadControl] -----------------------------------------------------

TEST_F(SettingGroups, DownloadControlFlagsAreOnOnlyForExactlyOne)
{
    struct Case {
        const char* value;
        int16_t expected;
    };
    // The number must be exactly 1 after leading blanks. Even -1, the value that means on in
    // memory, reads as off when it stands in the file.
    const Case cases[] = {{"1", -1}, {" 1", -1}, {"0", 0}, {"2", 0}, {"-1", 0}, {"yes", 0}, {"", -1}};
    for (const Case& c : cases) {
        // An empty value reads as the missing key's default.
        writeIni(QStringLiteral("tarnwick.ini"),
                 QStringLiteral("[DownloadControl]\nImage=%1\nDlActiveX=%1\n").arg(QLatin1String(c.value)));
        LoadDownloadControl();
        EXPECT_EQ(appGlobals().gDlctlImage, c.expected) << c.value;
        // The table gives the result for Image. DlActiveX differs from it only for the empty
        // value, where its own default applies: Image becomes -1 and DlActiveX 0.
        const int16_t dlActiveX = QByteArray(c.value).isEmpty() ? int16_t(0) : c.expected;
        EXPECT_EQ(appGlobals().gDlctlDlActiveX, dlActiveX) << c.value;
    }
    // Missing keys: all on but downloading ActiveX controls.
    writeIni(QStringLiteral("tarnwick.ini"), QString());
    LoadDownloadControl();
    const AppGlobals& g = appGlobals();
    // The extra parentheses keep the macro from splitting its argument at the commas inside the
    // braces.
    EXPECT_THAT((std::vector<int>{g.gDlctlImage, g.gDlctlBgSound, g.gDlctlVideo, g.gDlctlScript, g.gDlctlActiveX,
                                  g.gDlctlJavaApplet, g.gDlctlDlActiveX}),
                ElementsAre(-1, -1, -1, -1, -1, -1, 0));
}

TEST_F(SettingGroups, DownloadControlSavesFlagsInItsKeyOrder)
{
    // Image=2 loads as off and is therefore saved as 0: a save writes the flag as it was
    // understood, not the old text. The keys missing here load as their defaults and are written
    // out too, so the file ends with all seven.
    writeIni(QStringLiteral("tarnwick.ini"), QStringLiteral("[DownloadControl]\nImage=2\n"));
    LoadDownloadControl();
    AppGlobals& g = appGlobals();
    g.gDlctlVideo = 0;
    g.gDlctlScript = 5; // any non-zero value is on
    EXPECT_TRUE(SaveDownloadControl().ok);
    EXPECT_EQ(readIni(QStringLiteral("tarnwick.ini")),
              QStringLiteral("[DownloadControl]\nImage=0\nVideo=0\nBgSound=1\nActiveX=1\nScript=1\n"
                             "JavaApplet=1\nDlActiveX=0\n"));
}

// ---- [ToolbarButton] -------------------------------------------------------

TEST_F(SettingGroups, ToolbarButtonValuesParseToOneNumberPerButton)
{
    struct Case {
        const char* value;
        std::vector<int32_t> expected;
    };
    // The result has one number for each of the ten buttons, however many parts the text has. A
    // missing or empty part gives 9, "3x" gives 3, and text without leading digits or a number too
    // large for 32 bits gives 0. Negative numbers stay as they are.
    const Case cases[] = {
        {"", {9, 9, 9, 9, 9, 9, 9, 9, 9, 9}},
        {"0,1,2", {0, 1, 2, 9, 9, 9, 9, 9, 9, 9}},
        // The tenth part keeps the rest and reads as the number it begins with.
        {"0,1,2,3,4,5,6,7,8,9,10,11", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"-1,,3x,abc,99999999999,-4,6,7,8,5", {-1, 9, 3, 0, 0, -4, 6, 7, 8, 5}},
    };
    for (const Case& c : cases)
        EXPECT_THAT(ParseToolbarButtons(QLatin1String(c.value), 10), ElementsAreArray(c.expected)) << c.value;
}

TEST_F(SettingGroups, ToolbarButtonsRoundTripWithHiddenButtons)
{
    // The order the user set.
    MarkToolbarOrderLoaded(QStringLiteral("small"));
    // The texts are joined with commas in the order given. A hidden button is a negative number
    // and must survive the round trip unchanged: -5 comes back as -5, not as 5 or -1.
    EXPECT_TRUE(SaveToolbarButtons(QStringLiteral("small"), {QStringLiteral("-1"), QStringLiteral("1"), QStringLiteral("2"),
                                                             QStringLiteral("3"), QStringLiteral("-5"), QStringLiteral("0"),
                                                             QStringLiteral("6"), QStringLiteral("7")})
                    .ok);
    EXPECT_THAT(readIni(QStringLiteral("tarnwick.ini")).toStdString(),
                HasSubstr("[ToolbarButton]\nSmallTbrButton=-1,1,2,3,-5,0,6,7\n"));
    QList<int32_t> positions;
    ASSERT_TRUE(LoadToolbarButtons(QStringLiteral("small"), positions));
    EXPECT_THAT(positions, ElementsAre(-1, 1, 2, 3, -5, 0, 6, 7));

    // Another bar name reads and writes nothing.
    QList<int32_t> untouched{42};
    EXPECT_FALSE(LoadToolbarButtons(QStringLiteral("side"), untouched));
    EXPECT_THAT(untouched, ElementsAre(42));
    const QByteArray before = readBytes(QStringLiteral("tarnwick.ini"));
    // Saving an unknown bar counts as success although nothing is written, so the returned result
    // alone does not tell the caller that the name was wrong.
    EXPECT_TRUE(SaveToolbarButtons(QStringLiteral("side"), {QStringLiteral("0")}).ok);
    EXPECT_EQ(readBytes(QStringLiteral("tarnwick.ini")), before);
    // Too few records for the bar is the caller's fault and is reported.
    MarkToolbarOrderLoaded(QStringLiteral("main"));
    // This is an exception and not a SaveResult with ok false, so code that only checks the result
    // does not catch it.
    EXPECT_THROW(SaveToolbarButtons(QStringLiteral("main"), {QStringLiteral("0")}), AppError);
}

// ---- [WindowState] ---------------------------------------------------------

TEST_F(SettingGroups, WindowStateKeepsTheNormalPlacementWhileMaximised)
{
    EXPECT_TRUE(SaveWindowState(0, QRect(144, 68, 742, 572)).ok);
    // With state 2 just the State key changes. The rectangle of the full screen is dropped, and
    // 144, 68, 742 and 572 remain as the place to go back to.
    EXPECT_TRUE(SaveWindowState(2, QRect(0, 0, 1920, 1080)).ok);
    EXPECT_EQ(readIni(QStringLiteral("tarnwick.ini")),
              QStringLiteral("[WindowState]\nState=2\nLeft=144\nTop=68\nWidth=742\nHeight=572\n"));
    // The rule holds for state 2 alone: with state 1 the rectangle is written as given, negative
    // places included.
    EXPECT_TRUE(SaveWindowState(1, QRect(-32000, -32000, 160, 28)).ok);
    EXPECT_THAT(readIni(QStringLiteral("tarnwick.ini")).toStdString(), HasSubstr("State=1\nLeft=-32000\n"));
}

TEST(SettingValueForms, SingleTextHasAtMostSevenSignificantDigits)
{
    EXPECT_EQ(SingleText(742.0f), QStringLiteral("742"));
    // The division is done in single precision and gives about 83.3333359, which rounds to
    // 83.33334 at seven digits. A double would give 83.33333, so the argument must stay a float.
    // Whole numbers get no decimal point.
    EXPECT_EQ(SingleText(1250.0f / 15.0f), QStringLiteral("83.33334"));
    EXPECT_EQ(SingleText(-8.0f), QStringLiteral("-8"));
}

// ---- [DragDropEvent] -------------------------------------------------------

namespace {
// A drag action with the range rules of the real one.
class FakeDragAction : public DragActionSetting {
public:
    // The number of engines is the highest engine index the action accepts; with 0 it accepts
    // none.
    explicit FakeDragAction(int32_t engines) : m_engines(engines) {}
    int32_t InsideIndex() const override { return m_inside; }
    void SetInsideIndex(int32_t v) override { m_inside = (v < 0 || v > 11) ? 0 : v; }
    int32_t ReplaceItemIndex() const override { return m_replace; }
    // An engine outside 1 to m_engines clears the action itself and leaves m_replace alone. The
    // action must therefore be set before the engine: for "10,3" with 2 engines, 10 is stored
    // first and then falls back to 0. In the other order the 10 would stay without a valid engine.
    void SetReplaceItemIndex(int32_t v) override
    {
        if (v >= 1 && v <= m_engines)
            m_replace = v;
        else
            m_inside = 0;
    }
    // The action whose second number is an engine. For other actions that number must not reach
    // SetReplaceItemIndex: in "5,7" with 3 engines, the 7 would turn the 5 into 0.
    int32_t SpIndex_Replace() const override { return 10; }
    // Public so that tests can set and read the values without the range rules of the setters.
    int32_t m_inside = 0;
    int32_t m_replace = 0;

private:
    int32_t m_engines;
};

// Makes one fake action for each of three kinds and four directions, and offers them to the loader
// and the saver through settingsServices().dragAction. A newer object takes over the callback from
// an older one.
struct DragActions {
    explicit DragActions(int32_t engines)
    {
        for (auto& kind : actions)
            for (auto& a : kind)
                a = std::make_unique<FakeDragAction>(engines);
        // The callback holds this object's address and hands out plain pointers, while ownership
        // stays in the array. The object must stay alive and in place during every load or save
        // that uses it.
        settingsServices().dragAction = [this](DragKind kind, int direction) -> DragActionSetting* {
            return actions[int(kind)][direction].get();
        };
    }
    FakeDragAction& link(int direction) { return *actions[int(DragKind::Link)][direction]; }
    std::unique_ptr<FakeDragAction> actions[3][4];
};
} // namespace

TEST_F(SettingGroups, DragActionValuesLoadWithTheSearchEngineRule)
{
    struct Case {
        const char* value; // stored for DDLink2; nullptr: key missing
        int32_t engines;
        int32_t inside;
        int32_t replace;
    };
    // The first number picks the action and is 0 when outside 0 to 11, as in "12,0". Only action
    // 10 looks at the second, which must name an existing engine: "10,3" holds with 3 engines but
    // becomes 0 with 2.
    const Case cases[] = {
        {"10", 5, 0, 0},       // search action without an engine
        {"10,3", 3, 10, 3},    // engine 3 of 3
        {"10,3", 2, 0, 0},     // engine 3 of only 2
        {"10,", 3, 0, 0},      // empty engine part
        {"12,0", 3, 0, 0},     // no such action
        {"5,7", 3, 5, 0},      // the engine only counts for the search action
        {"abc,2", 3, 0, 0},    // not a number: read as "0,0"
        {" 4 , 1", 3, 4, 0},   // blanks around numbers
        {nullptr, 3, 0, 0},    // missing key: "0,0"
    };
    for (const Case& c : cases) {
        // New objects for each case, since the number of engines varies and m_replace has to start
        // at 0.
        DragActions actions(c.engines);
        actions.link(2).m_inside = 7; // something to overwrite
        writeIni(QStringLiteral("tarnwick.ini"),
                 c.value ? QStringLiteral("[DragDropEvent]\nDDLink2=%1\n").arg(QLatin1String(c.value)) : QString());
        LoadDragDropEvents();
        EXPECT_EQ(actions.link(2).m_inside, c.inside) << (c.value ? c.value : "missing");
        EXPECT_EQ(actions.link(2).m_replace, c.replace) << (c.value ? c.value : "missing");
    }
}

// An empty value is not a missing key. The missing key above reads as "0,0" and clears the action,
// while the empty value changes nothing, so the 6 stays.
TEST_F(SettingGroups, EmptyDragActionValueLeavesTheActionAsItWas)
{
    DragActions actions(3);
    actions.link(1).m_inside = 6;
    writeIni(QStringLiteral("tarnwick.ini"), QStringLiteral("[DragDropEvent]\nDDLink1=\n"));
    LoadDragDropEvents();
    EXPECT_EQ(actions.link(1).m_inside, 6);
}

TEST_F(SettingGroups, DragActionsSaveAllTwelveKeysInGroupOrder)
{
    DragActions actions(4);
    // There is no settings file yet, so this load gives all twelve actions "0,0". The three
    // assignments that follow are the only differences in the saved text.
    LoadDragDropEvents();
    actions.actions[int(DragKind::Text)][3]->m_inside = 10;
    actions.actions[int(DragKind::Text)][3]->m_replace = 2;
    actions.link(0).m_inside = 1;
    EXPECT_TRUE(SaveDragDropEvents().ok);
    // Comparing the whole text pins the order, Image, Link, Text and then directions 0 to 3, as
    // well as the form "action,engine".
    EXPECT_EQ(readIni(QStringLiteral("tarnwick.ini")),
              QStringLiteral("[DragDropEvent]\nDDImage0=0,0\nDDImage1=0,0\nDDImage2=0,0\nDDImage3=0,0\n"
                             "DDLink0=1,0\nDDLink1=0,0\nDDLink2=0,0\nDDLink3=0,0\n"
                             "DDText0=0,0\nDDText1=0,0\nDDText2=0,0\nDDText3=10,2\n"));

    // Round trip into fresh actions.
    DragActions loaded(4);
    LoadDragDropEvents();
    EXPECT_EQ(loaded.actions[int(DragKind::Text)][3]->m_inside, 10);
    EXPECT_EQ(loaded.actions[int(DragKind::Text)][3]->m_replace, 2);
    EXPECT_EQ(loaded.link(0).m_inside, 1);
}

TEST_F(SettingGroups, DragActionsWithoutTheirObjectsTouchNothing)
{
    // No DragActions object is made in this test, so there are no actions to load into or save
    // from. The save must report success and leave the stored 3,0 alone instead of writing zeros
    // over it.
    writeIni(QStringLiteral("tarnwick.ini"), QStringLiteral("[DragDropEvent]\nDDLink0=3,0\n"));
    const QByteArray before = readBytes(QStringLiteral("tarnwick.ini"));
    EXPECT_NO_THROW(LoadDragDropEvents());
    EXPECT_TRUE(SaveDragDropEvents().ok);
    EXPECT_EQ(readBytes(QStringLiteral("tarnwick.ini")), before);
}

// ---- [General] isnew, IndexPage; [WebAutoRun] ------------------------------

TEST_F(SettingGroups, HomePageFallsBackToTheBuiltInAddress)
{
    // An empty IndexPage counts as no address, so the built-in one is used.
    writeIni(QStringLiteral("tarnwick.ini"), QStringLiteral("[General]\nisnew=1\nIndexPage=\n"));
    LoadDownloadSettings();
    EXPECT_EQ(appGlobals().gIsNew, 1);
    EXPECT_EQ(appGlobals().gIndexPage, BuiltInHomePage());
    EXPECT_TRUE(BuiltInHomePage().startsWith(QLatin1String("https://")));

    // This text replaces the whole file, so isnew is now missing and must go back to 0 instead of
    // keeping the 1 of the load before. The address also shows that Chinese characters come
    // through the file's encoding.
    writeIni(QStringLiteral("tarnwick.ini"), QStringLiteral("[General]\nIndexPage=http://127.0.0.1/首页\n"));
    LoadDownloadSettings();
    EXPECT_EQ(appGlobals().gIsNew, 0);
    EXPECT_EQ(appGlobals().gIndexPage, QStringLiteral("http://127.0.0.1/首页"));
}

TEST_F(SettingGroups, WebAutoRunWritesNumbersWithALeadingBlank)
{
    // These values are read by their leading number: "2x" gives 2 and "x" gives 0. TextToNumber,
    // tested below, is stricter and refuses both.
    writeIni(QStringLiteral("tarnwick.ini"),
             QStringLiteral("[WebAutoRun]\nCmd_NoFloat= 1\nCmd_NoObject=2x\nCmd_NoMouseLimit=x\n"));
    LoadWebAutoRun();
    const AppGlobals& g = appGlobals();
    EXPECT_EQ(g.gCmdNoFloat, 1);
    EXPECT_EQ(g.gCmdNoObject, 2);
    EXPECT_EQ(g.gCmdNoMouseLimit, 0);

    appGlobals().gCmdNoMouseLimit = -3;
    EXPECT_TRUE(SaveWebAutoRun().ok);
    // A minus sign takes the place of the blank: 2 is written as " 2" but -3 as "-3".
    EXPECT_EQ(readIni(QStringLiteral("tarnwick.ini")),
              QStringLiteral("[WebAutoRun]\nCmd_NoFloat= 1\nCmd_NoObject= 2\nCmd_NoMouseLimit=-3\n"));
}

TEST(SettingValueForms, NumbersKeptAsText)
{
    struct Case {
        const char* text;
        std::optional<int32_t> expected;
    };
    // The whole text must be a plain decimal number, with blanks allowed around it. Halves go to
    // the even neighbour, so 1.5 and 2.5 both give 2 while 2.51 gives 3. Exponents, hex, "inf" and
    // "nan" are refused, and the empty optional keeps "abc" apart from a real 0.
    const Case cases[] = {{"7", 7},     {" 7 ", 7},     {"-3", -3},     {"+2", 2},   {"1.5", 2},
                          {"2.5", 2},   {"2.51", 3},    {"0.4", 0},     {"", {}},    {"abc", {}},
                          {"3x", {}},   {"1 2", {}},    {".", {}},      {"99999999999999", {}},
                          {" 12abc", {}}, {"1e3", {}},  {"inf", {}},    {"nan", {}}, {"-0", 0},
                          {"0x10", {}}};
    for (const Case& c : cases)
        EXPECT_EQ(TextToNumber(QLatin1String(c.text)), c.expected) << c.text;
    // A number of any length must be refused, not cut off or wrapped around. The optional limits
    // narrow the range further: 40000 fits 32 bits but exceeds INT16_MAX, 32767.
    EXPECT_EQ(TextToNumber(QString(2000, u'9')), std::nullopt);
    EXPECT_EQ(TextToNumber(QStringLiteral("40000"), INT16_MIN, INT16_MAX), std::nullopt);
    EXPECT_EQ(NumberWithBlank(0), QStringLiteral(" 0"));
    EXPECT_EQ(NumberWithBlank(-1), QStringLiteral("-1"));
}

TEST(SettingValueForms, Switches)
{
    // Written: any non-zero value as "1"; read back: on only for exactly 1;
    // in memory: -1 for on.
    struct Case {
        int32_t value;
        const char* written;
        bool on;
    };
    // The row for -1 shows why the two directions must not be mixed: it is written as "1", yet
    // FlagIsOne(-1) is false. FlagIsOne is for numbers read from the file, and its answer goes
    // through VbBool to become the -1 kept in memory.
    const Case cases[] = {{-1, "1", false}, {0, "0", false}, {1, "1", true}, {2, "1", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(BoolFromInteger(c.value), QLatin1String(c.written)) << c.value;
        EXPECT_EQ(FlagIsOne(c.value), c.on) << c.value;
    }
    EXPECT_EQ(VbBool(true), -1);
    EXPECT_EQ(VbBool(false), 0);
}
