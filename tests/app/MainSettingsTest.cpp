// The main settings load and save: [Proxy], [Other], [Favorite],
// [MouseEvent], [Addbar Key], [Toolbar], the proxy list in Config.dat and
// what the settings save writes in which case.
#include "app/cStorage.h"
#include "app/mMainSettings.h"
#include "app/mSettingIO.h"
#include "app/mStores.h"
#include "support/SettingsFixture.h"

#include <QApplication>
#include <QMessageBox>
#include <QRect>
#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

class MainSettings : public SettingsFixture {
protected:
    QString configDat() const { return path(QStringLiteral("Config.dat")); }

    // The calls the settings save makes into the other subsystems.
    void recordServices()
    {
        // The handlers capture this fixture, so they may only be called while the test object
        // lives. Call this before the load or save under test, because the rocker commands travel
        // through these handlers in both directions.
        SettingsServices& s = settingsServices();
        // The path check sits inside the handler, so it only runs when the save calls it; the
        // entry in `calls` is what proves that it did.
        s.saveMouseGestures = [this](const QString& ini) {
            calls << QStringLiteral("gestures");
            EXPECT_EQ(ini, path(QStringLiteral("tarnwick.ini")));
            return SaveResult::Ok();
        };
        s.saveSearchUrlList = [this] { calls << QStringLiteral("searchurl"); return SaveResult::Ok(); };
        s.savePluginList = [this] { calls << QStringLiteral("plugins"); return SaveResult::Ok(); };
        s.saveMoreFavorite = [this] { calls << QStringLiteral("morefav"); return SaveResult::Ok(); };
        // Answers with the untouched order 0 to n-1 for a bar of n buttons. The main bar has ten,
        // so the ini line expected for it runs from 0 to 9.
        s.toolbarSavePositions = [this](const QString& bar) -> std::optional<QStringList> {
            calls << QStringLiteral("toolbar:") + bar;
            QStringList forms;
            for (int i = 0; i < ToolbarButtonCount(bar); ++i)
                forms << QString::number(i);
            return forms;
        };
        // Slot 0 holds LeftRight and slot 1 takes the other gesture; the setter below uses the
        // same mapping, so a load and a save meet in the same slots.
        s.rockerCommandIndex = [this](RockerGesture g) { return g == RockerGesture::LeftRight ? rocker[0] : rocker[1]; };
        s.setRockerCommand = [this](RockerGesture g, int32_t index) {
            rocker[g == RockerGesture::LeftRight ? 0 : 1] = index;
        };
    }

    QStringList calls;
    // No test sets or expects -100, so a slot that still shows it was never written by a load.
    int32_t rocker[2] = {-100, -100};
};

// Writes the proxy stream by hand instead of through SaveProxyList, so the load is checked against
// a fixed layout. `count` is separate from the number of entries so that a test can store a count
// that does not match the records. A failed ASSERT here ends only this helper, not the calling
// test.
void WriteProxies(const QString& file, const QList<ProxyEntry>& proxies, int32_t count)
{
    cStorage st;
    ASSERT_TRUE(st.OpenFile(file, QStringLiteral("proxy")));
    // The count comes first in four bytes, then the records follow without separators. The last
    // argument of each call is the width of the number or of the length prefix, and the load has
    // to use the same widths: 2, 2, 1, 1 and 4 in this order.
    st.PutInteger(count, 4);
    for (const ProxyEntry& p : proxies) {
        st.WriteString(p.Name, 2);
        st.WriteString(p.Address, 2);
        st.WriteString(p.Port, 1);
        st.PutInteger(p.ByPass, 1);
        st.WriteString(p.ByPassList, 4);
    }
    // The file has to be released before the caller loads the list: LoadProxyList cannot read
    // Config.dat while another cStorage holds it.
    st.CloseFile();
}

} // namespace

// ---- Load ------------------------------------------------------------------

TEST_F(MainSettings, MissingEmptyOrDamagedFileLoadsTheDefaults)
{
    // Three ways to have no usable settings: no file at all, an empty file, and a file of broken
    // lines. All three must end in the same values.
    const char* files[] = {
        nullptr,
        "",
        // Garbage bytes, lines without sections, and values that are no
        // numbers where numbers are kept as text.
        "\xff\xfe\x01garbage\n=\n[Proxy\nUseProxy=abc\n[Other]\nPreventPopWindow=\nSaveWhenExit=yes\n"
        "BlockWebDialog=1e3\n[MouseEvent]\nScrollRate=two\n[Addbar Key]\nEnter=0\nAlt=9\n",
    };
    for (const char* content : files) {
        // Each round starts from fresh globals, or values left by the round before could pass for
        // loaded defaults. The path is set after the reset and before the load, which finds the
        // ini file through it.
        resetAppGlobals();
        appGlobals().gAppPath = m_dir.path() + QLatin1Char('/');
        QFile::remove(path(QStringLiteral("tarnwick.ini")));
        if (content)
            writeBytes(QStringLiteral("tarnwick.ini"), QByteArray(content));
        ASSERT_NO_THROW(LoadSettingsFromIni());
        const AppGlobals& g = appGlobals();
        // The order here must match the expected numbers below one by one. For the damaged file,
        // Enter=0 lies outside 1..6 and gives 3, Alt=9 lies outside 0..6 and gives 2, and
        // UseProxy=abc gives 1.
        const std::vector<int> loaded{g.gUseProxy, g.gProxyIndex, g.gLockPresentWeb, g.gIsLockNew,
                                      g.gPreventPopWindow, g.gBlockWebDialog, g.gEnableUrlFilter,
                                      g.gEnablePageRule, g.gSaveWhenExit, g.gSaveWhenExitLoaded,
                                      g.gFavUseDefaultPath, g.gFavSinglLineMenu, g.gFavShowHiddenFile,
                                      g.gScrollRate, g.gScrollRate2, g.gRollInvert, g.gRollmode,
                                      g.gEnableDragLink, g.gAddbarKeyEnter, g.gAddbarKeyCtrl,
                                      g.gAddbarKeyShift, g.gAddbarKeyAlt, g.gAddbarKeyCtrlShift,
                                      g.gAddbarKeyAltShift};
        EXPECT_THAT(loaded, ElementsAre(1, 0, 0, 0, 2, 1, 1, 1, 1, 1, 1, 1, 0, 2, 4, 0, 0, 1, 3, 3, 1, 2, 4, 5))
            << (content ? "damaged or empty file" : "no file");
        EXPECT_TRUE(g.gDragDropSaveImageFolder.isEmpty());
        EXPECT_TRUE(g.gFavCustomPath.isEmpty());
    }
}

TEST_F(MainSettings, ValuesLoadInTheirOwnWays)
{
    // The values mix clean numbers with odd forms: a space after the equals sign, a fraction,
    // trailing letters, no digits and numbers out of range. Each group of keys has its own rule
    // for them, so the same kind of bad text does not give the same result everywhere.
    writeIni(QStringLiteral("tarnwick.ini"),
             QStringLiteral("[Proxy]\nUseProxy= 0\nUseIndex= 5\n"
                            "[Other]\nLockPresentWeb= 1\nPreventPopWindow=2.5\nBlockWebDialog=-1\n"
                            "DragDropSaveImageFolder=/home/u/图片\nSaveWhenExit= 0\n"
                            "[Favorite]\nUseDefaultPath=0abc\nCustomPath= /home/u/收藏 \nSinglLineMenu=x\n"
                            "[MouseEvent]\nScrollRate= 3\nEvent_LeftRight= 17\nEvent_RightLeft=4x\n"
                            "[Addbar Key]\nEnter=0\nCtrl=0\nShift=7\nAlt=-1\nCtrlShift=6\nAltShift=1\n"));
    recordServices();
    // Three empty records are enough, since only their number matters. The list is loaded before
    // the settings because the load limits UseIndex to the proxy count it finds: 5 becomes 3.
    WriteProxies(configDat(), {ProxyEntry{}, ProxyEntry{}, ProxyEntry{}}, 3);
    LoadProxyList();
    LoadSettingsFromIni();
    const AppGlobals& g = appGlobals();
    EXPECT_EQ(g.gUseProxy, 0);
    EXPECT_EQ(g.gProxyIndex, 3); // 5 with three proxies
    EXPECT_EQ(g.gLockPresentWeb, 1);
    EXPECT_EQ(g.gPreventPopWindow, 2); // half to even
    EXPECT_EQ(g.gBlockWebDialog, -1);
    EXPECT_EQ(g.gDragDropSaveImageFolder, QStringLiteral("/home/u/图片"));
    EXPECT_EQ(g.gSaveWhenExit, 0);
    // The load stores SaveWhenExit twice, as the live setting and as the value found at start, so
    // a later change can be told from what was loaded.
    EXPECT_EQ(g.gSaveWhenExitLoaded, 0);
    // Integer keys read the way of the profile functions.
    EXPECT_EQ(g.gFavUseDefaultPath, 0);
    // The spaces around the stored path are dropped, while the non-ASCII characters come through
    // unchanged.
    EXPECT_EQ(g.gFavCustomPath, QStringLiteral("/home/u/收藏"));
    // Text without leading digits reads as 0 here, not as the default 1. That differs from
    // UseProxy=abc, which falls back to its default.
    EXPECT_EQ(g.gFavSinglLineMenu, 0);
    EXPECT_EQ(g.gScrollRate, 3);
    EXPECT_EQ(rocker[0], 17);
    // Reading stops at the first character that is no digit, so 4x gives 4.
    EXPECT_EQ(rocker[1], 4);
    // Enter accepts 1..6, the others 0..6; anything else is the default.
    EXPECT_THAT((std::vector<int>{g.gAddbarKeyEnter, g.gAddbarKeyCtrl, g.gAddbarKeyShift, g.gAddbarKeyAlt,
                                  g.gAddbarKeyCtrlShift, g.gAddbarKeyAltShift}),
                ElementsAre(3, 0, 1, 2, 6, 1));
}

// ---- Save ------------------------------------------------------------------

TEST_F(MainSettings, ExplicitSaveWritesEveryKeyInItsNumberForm)
{
    recordServices();
    AppGlobals& g = appGlobals();
    g.gUseProxy = 0;
    // The test loads no proxy list to match this index, and the save writes 2 as it stands; the
    // limit to the proxy count is applied on loading.
    g.gProxyIndex = 2;
    g.gPreventPopWindow = 3;
    g.gDragDropSaveTextFolder = QStringLiteral("/tmp/文字");
    g.gIndexPage = QStringLiteral("http://127.0.0.1/");
    g.gOnlyOne = 1;
    g.gAddbarKeyShift = 6;
    g.gSaveWhenExit = 0; // changed from the loaded 1
    rocker[0] = 12;
    rocker[1] = 0;
    // The bars' order as read at start.
    MarkToolbarOrderLoaded(QStringLiteral("main"));
    MarkToolbarOrderLoaded(QStringLiteral("small"));
    // The argument tells whether the save is automatic. With false the user asked for it, so
    // everything is written although SaveWhenExit has just been set to 0.
    EXPECT_TRUE(SaveSettingsToIni(false).ok);

    const QString ini = readIni(QStringLiteral("tarnwick.ini"));
    // These numbers carry a space after the equals sign, while texts and the [Addbar Key] numbers
    // do not. Matching whole blocks also fixes the order of the keys and catches a key that slips
    // in between.
    EXPECT_THAT(ini.toStdString(), HasSubstr("[Proxy]\nUseProxy= 0\nUseIndex= 2\n"));
    EXPECT_THAT(ini.toStdString(),
                HasSubstr("[Other]\nLockPresentWeb= 0\nisLockNew= 0\nPreventPopWindow= 3\nBlockWebDialog= 1\n"
                          "DragDropSaveImageFolder=\nDragDropSaveTextFolder=/tmp/文字\nEnableUrlFilter= 1\n"
                          "EnablePageRule= 1\nSaveWhenExit= 0\n"));
    EXPECT_THAT(ini.toStdString(),
                HasSubstr("[Favorite]\nUseDefaultPath= 1\nCustomPath=\nSinglLineMenu= 1\nShowHiddenFile= 0\n"));
    EXPECT_THAT(ini.toStdString(),
                HasSubstr("[MouseEvent]\nScrollRate= 2\nScrollRate2= 4\nRollInvert= 0\nRollmode= 0\n"
                          "EnableDragLink= 1\nEvent_LeftRight= 12\nEvent_RightLeft= 0\n"));
    EXPECT_THAT(ini.toStdString(), HasSubstr("[General]\nOnlyOne= 1\nisnew= 0\nIndexPage=http://127.0.0.1/\n"));
    // Shift is written before Ctrl, and no number has a leading space. Only Shift was changed, so
    // the other five show their defaults.
    EXPECT_THAT(ini.toStdString(),
                HasSubstr("[Addbar Key]\nEnter=3\nShift=6\nCtrl=3\nAlt=2\nCtrlShift=4\nAltShift=5\n"));
    EXPECT_THAT(ini.toStdString(), HasSubstr("[ToolbarButton]\nMainTbrButton=0,1,2,3,4,5,6,7,8,9\n"
                                             "SmallTbrButton=0,1,2,3,4,5,6,7\n"));
    EXPECT_THAT(ini.toStdString(), HasSubstr("[WebAutoRun]\nCmd_NoFloat= 0\n"));
    // ElementsAre fixes the number of calls as well as their order: each subsystem is saved once,
    // and the main bar before the small one.
    EXPECT_THAT(calls, ElementsAre(QStringLiteral("gestures"), QStringLiteral("searchurl"), QStringLiteral("toolbar:main"),
                                   QStringLiteral("toolbar:small"), QStringLiteral("plugins"), QStringLiteral("morefav")));
}

TEST_F(MainSettings, SaveAndLoadRoundTrip)
{
    recordServices();
    AppGlobals& g = appGlobals();
    // The values set here differ from the defaults, such as 0 for UseProxy and 5 for ScrollRate
    // where the defaults are 1 and 2. A default would come back from the reset even if the load
    // never read the key, so give a new setting a different value too.
    g.gUseProxy = 0;
    g.gProxyIndex = 1;
    g.gLockPresentWeb = 1;
    g.gIsLockNew = 1;
    g.gPreventPopWindow = 0;
    g.gBlockWebDialog = 0;
    g.gDragDropSaveImageFolder = QStringLiteral("/data/图");
    g.gEnableUrlFilter = 0;
    g.gEnablePageRule = 0;
    g.gFavUseDefaultPath = 0;
    g.gFavCustomPath = QStringLiteral("/data/收藏夹");
    g.gFavShowHiddenFile = 1;
    g.gScrollRate = 5;
    g.gRollInvert = 1;
    g.gEnableDragLink = 0;
    g.gAddbarKeyEnter = 6;
    g.gAddbarKeyAltShift = 0;
    g.gDlctlImage = 0;
    g.gDlctlDlActiveX = -1;
    rocker[0] = 33;
    rocker[1] = 44;
    EXPECT_TRUE(SaveSettingsToIni(false).ok);
    // This has to be a copy, because `g` refers to the live globals that are reset next.
    const AppGlobals saved = g;
    const QByteArray written = readBytes(QStringLiteral("tarnwick.ini"));

    resetAppGlobals();
    appGlobals().gAppPath = m_dir.path() + QLatin1Char('/');
    // The load limits the index to the proxy count, so one proxy must be known for the saved index
    // 1 to come back.
    appGlobals().gProxyCount = 1;
    // Cleared so that 33 and 44 can only come back from the file.
    rocker[0] = rocker[1] = 0;
    LoadSettingsFromIni();
    // Has to run before the second save, so that the gDlctl values come from the file again when
    // that save writes them.
    LoadDownloadControl();
    // What was loaded saves back to the same bytes: every key the save
    // writes, the load read under the same name and in the same form.
    EXPECT_TRUE(SaveSettingsToIni(false).ok);
    EXPECT_EQ(readBytes(QStringLiteral("tarnwick.ini")), written);
    EXPECT_EQ(appGlobals().gDlctlImage, 0);
    // The -1 returns as -1. It is kept as a number and not reduced to 1, unlike the toolbar
    // switches.
    EXPECT_EQ(appGlobals().gDlctlDlActiveX, -1);
    const AppGlobals& l = appGlobals();
    EXPECT_EQ(l.gUseProxy, saved.gUseProxy);
    EXPECT_EQ(l.gProxyIndex, saved.gProxyIndex);
    EXPECT_EQ(l.gLockPresentWeb, 1);
    EXPECT_EQ(l.gIsLockNew, 1);
    EXPECT_EQ(l.gPreventPopWindow, 0);
    EXPECT_EQ(l.gBlockWebDialog, 0);
    EXPECT_EQ(l.gDragDropSaveImageFolder, saved.gDragDropSaveImageFolder);
    EXPECT_EQ(l.gEnableUrlFilter, 0);
    EXPECT_EQ(l.gEnablePageRule, 0);
    EXPECT_EQ(l.gFavUseDefaultPath, 0);
    EXPECT_EQ(l.gFavCustomPath, saved.gFavCustomPath);
    EXPECT_EQ(l.gFavShowHiddenFile, 1);
    EXPECT_EQ(l.gScrollRate, 5);
    EXPECT_EQ(l.gRollInvert, 1);
    EXPECT_EQ(l.gEnableDragLink, 0);
    EXPECT_EQ(l.gAddbarKeyEnter, 6);
    EXPECT_EQ(l.gAddbarKeyAltShift, 0);
    EXPECT_EQ(rocker[0], 33);
    EXPECT_EQ(rocker[1], 44);
}

// With SaveWhenExit off, an exit save may touch only the [WebAutoRun] switches, the URL filters,
// the page rules and the extra favourites. The test changes one ordinary setting as well, to show
// that it stays out of the file.
TEST_F(MainSettings, AutomaticSaveWithSaveWhenExitOffWritesOnlyTheAlwaysSavedItems)
{
    recordServices();
    writeIni(QStringLiteral("tarnwick.ini"), QStringLiteral("[Other]\nSaveWhenExit= 0\n"));
    LoadSettingsFromIni();
    // Only calls made by the saves below may count, so anything recorded before them is dropped.
    calls.clear();
    AppGlobals& g = appGlobals();
    g.gCmdNoObject = 1;
    g.gUseProxy = 0;
    // The list and its count are separate globals and have to be changed together; the stored
    // count is what the check on the streams reads.
    g.gUrlFilters << QStringLiteral("*ads*");
    g.gUrlFilterCount = 1;
    g.gPageRules << PageRuleEntry{};
    g.gPageRuleCount = 1;
    // Leaving settings out because the switch is off is not a failure, so both saves still report
    // ok.
    EXPECT_TRUE(SaveSettingsToIni(true).ok);
    EXPECT_TRUE(SaveToolSettingsToIni(true).ok);
    // The whole file is compared, so a [Proxy] or [Toolbar] section written by mistake fails here,
    // as would the changed UseProxy.
    EXPECT_EQ(readIni(QStringLiteral("tarnwick.ini")),
              QStringLiteral("[Other]\nSaveWhenExit= 0\n"
                             "[WebAutoRun]\nCmd_NoFloat= 0\nCmd_NoObject= 1\nCmd_NoMouseLimit= 0\n"));
    EXPECT_THAT(calls, ElementsAre(QStringLiteral("morefav")));
    // Each of these streams starts with its count in four bytes. `raw` goes out of scope after
    // each round, before the file is opened for the next stream.
    for (const char* stream : {"urlfilter", "pagerule"}) {
        cStorage raw;
        ASSERT_TRUE(raw.OpenFile(configDat(), QLatin1String(stream)));
        EXPECT_EQ(raw.GetInteger(4), 1) << stream;
    }

    // Switched back on: the automatic save writes everything again.
    appGlobals().gSaveWhenExit = 1;
    // The test changes only the live setting and does not load again, so turning the switch on
    // during the run is enough to bring back the full save.
    EXPECT_TRUE(SaveSettingsToIni(true).ok);
    EXPECT_TRUE(SaveToolSettingsToIni(true).ok);
    const std::string ini = readIni(QStringLiteral("tarnwick.ini")).toStdString();
    EXPECT_THAT(ini, HasSubstr("UseProxy= 0\n"));
    EXPECT_THAT(ini, HasSubstr("SaveWhenExit= 1\n"));
    EXPECT_THAT(ini, HasSubstr("[Toolbar]\ngShowMainToolbar=1\n"));
}

// The crash marker belongs to the main window's start and shut-down: no
// settings save may clear it while the program runs.
TEST_F(MainSettings, SettingsSaveLeavesTheCrashMarkerAlone)
{
    // The explicit save writes other keys into this same [General] section, so keeping IsNormal is
    // more than leaving a section alone. The automatic save is tried as well, since it runs at
    // exit.
    writeIni(QStringLiteral("tarnwick.ini"), QStringLiteral("[General]\nIsNormal=1\n"));
    EXPECT_TRUE(SaveSettingsToIni(false).ok);
    EXPECT_TRUE(SaveSettingsToIni(true).ok);
    EXPECT_THAT(readIni(QStringLiteral("tarnwick.ini")).toStdString(), HasSubstr("IsNormal=1\n"));
}

TEST_F(MainSettings, ToolbarSwitchesSaveAsOneOrZero)
{
    AppGlobals& g = appGlobals();
    // Any value other than 0 is stored as 1: the -1 and the 2 both become 1, and only the 0 stays
    // 0. The five switches not set here show the default 1.
    g.gShowSearchbar = 0;
    g.gTabDownBar = -1;
    g.gLockToolBar = 2;
    EXPECT_TRUE(SaveToolSettingsToIni(false).ok);
    EXPECT_EQ(readIni(QStringLiteral("tarnwick.ini")),
              QStringLiteral("[Toolbar]\ngShowMainToolbar=1\ngShowAddressbar=1\ngShowSearchbar=0\ngShowTabsbar=1\n"
                             "gShowSmallToolbar=1\ngShowStatusbar=1\ngLockToolBar=1\ngTabDownBar=1\n"));
}

// ---- Proxy list ------------------------------------------------------------

TEST_F(MainSettings, ProxyListRoundTripsThroughTheStream)
{
    AppGlobals& g = appGlobals();
    // Index 0 is an unused entry and the real proxies start at 1, which is why three entries go
    // with a count of 2. The last proxy has an empty port and bypass list to show that texts of
    // length zero survive.
    g.gProxies = {ProxyEntry{},
                  ProxyEntry{QStringLiteral("New Proxy"), QStringLiteral("127.0.0.1"), QStringLiteral("8080"), 1,
                             QStringLiteral("localhost;*.lan")},
                  ProxyEntry{QStringLiteral("代理二"), QStringLiteral("proxy.example"), QString(), 0, QString()}};
    g.gProxyCount = 2;
    EXPECT_TRUE(SaveProxyList().ok);

    // The stored bytes: count, then per entry the prefixed texts; a port of
    // four characters takes the length byte 8 and eight text bytes.
    cStorage raw;
    ASSERT_TRUE(raw.OpenFile(configDat(), QStringLiteral("proxy")));
    EXPECT_EQ(raw.GetInteger(4), 2);
    // The prefix counts bytes, not characters: nine characters of two bytes each make 18.
    EXPECT_EQ(raw.GetInteger(2), 18); // "New Proxy"
    // Skips to offset 44, the port of the first proxy: 4 for the count, 2 + 18 for the name and 2
    // + 18 for the address, which also has nine characters.
    raw.SeekTo(4 + 2 + 18 + 2 + 18);
    EXPECT_EQ(raw.GetInteger(1), 8);
    raw.CloseFile();

    resetAppGlobals();
    appGlobals().gAppPath = m_dir.path() + QLatin1Char('/');
    LoadProxyList();
    const AppGlobals& l = appGlobals();
    // These two checks must stop the test when they fail, because the lines below index entries 1
    // and 2.
    ASSERT_EQ(l.gProxyCount, 2);
    ASSERT_EQ(l.gProxies.size(), 3);
    EXPECT_EQ(l.gProxies[1].Name, QStringLiteral("New Proxy"));
    EXPECT_EQ(l.gProxies[1].Port, QStringLiteral("8080"));
    EXPECT_EQ(l.gProxies[1].ByPass, 1);
    EXPECT_EQ(l.gProxies[1].ByPassList, QStringLiteral("localhost;*.lan"));
    EXPECT_EQ(l.gProxies[2].Name, QStringLiteral("代理二"));
    EXPECT_EQ(l.gProxies[2].Port, QString());
    EXPECT_FALSE(l.gProxyListUnread);
}

TEST_F(MainSettings, EmptyProxyListIsTheCountZero)
{
    // A count that runs ahead of the records in memory cannot make the
    // stored list unreadable.
    appGlobals().gProxyCount = 2;
    EXPECT_TRUE(SaveProxyList().ok);
    cStorage raw;
    ASSERT_TRUE(raw.OpenFile(configDat(), QStringLiteral("proxy")));
    EXPECT_EQ(raw.GetInteger(4), 0);
    EXPECT_EQ(raw.GetPos(), 4);
    raw.CloseFile();
    LoadProxyList();
    EXPECT_EQ(appGlobals().gProxyCount, 0);
    // A stored zero is a valid empty list, unlike a damaged stream, so the list stays open to
    // later saves.
    EXPECT_FALSE(appGlobals().gProxyListUnread);
}

// A count larger than the records stored, or a negative one, is a damaged
// stream: the list is empty in this run and the stored bytes stay.
TEST_F(MainSettings, DamagedProxyStreamIsNotSavedOver)
{
    // One record is stored each time, so 5 and 2000000000 run past the end and -1 is impossible.
    // The values must be refused without relying on the count being merely a little too large.
    for (int32_t count : {5, -1, 2000000000}) {
        WriteProxies(configDat(), {ProxyEntry{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("1"), 0, {}}},
                     count);
        LoadProxyList();
        EXPECT_EQ(appGlobals().gProxyCount, 0) << count;
        // Only the unused entry at index 0 remains. The one readable record is not kept either,
        // since a partly read list could pass for the whole one.
        EXPECT_EQ(appGlobals().gProxies.size(), 1) << count;
        EXPECT_TRUE(appGlobals().gProxyListUnread) << count;
        // The refusal comes from gProxyListUnread. Without it, this save would replace the stored
        // records with the empty list in memory.
        EXPECT_FALSE(SaveProxyList().ok);
        cStorage raw;
        ASSERT_TRUE(raw.OpenFile(configDat(), QStringLiteral("proxy")));
        EXPECT_EQ(raw.GetInteger(4), count);
        EXPECT_EQ(raw.GetString(2), QStringLiteral("a"));
    }
}

TEST_F(MainSettings, LockedRecordStoreLeavesAnEmptyListAndKeepsTheStoredOne)
{
    WriteProxies(configDat(), {ProxyEntry{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("1"), 0, {}}}, 1);
    {
        cStorage holder;
        // The holder opens another stream of the same file, which shows that an open store blocks
        // the whole file and not just one stream. The inner block ends its hold before the save
        // below.
        ASSERT_TRUE(holder.OpenFile(configDat(), QStringLiteral("other")));
        LoadProxyList();
        EXPECT_EQ(appGlobals().gProxyCount, 0);
        EXPECT_TRUE(appGlobals().gProxyListUnread);
    }
    appGlobals().gProxies.append(ProxyEntry{QStringLiteral("typed while locked"), {}, {}, 0, {}});
    appGlobals().gProxyCount = 1;
    // The file is free again by now, so the save could succeed; it refuses because the list was
    // not read in this run. Otherwise the entry typed meanwhile would replace the stored one.
    EXPECT_FALSE(SaveProxyList().ok);
    // Stands for the next start: the reset forgets that the list was unread, and the load then
    // finds the stored proxy untouched.
    resetAppGlobals();
    appGlobals().gAppPath = m_dir.path() + QLatin1Char('/');
    LoadProxyList();
    ASSERT_EQ(appGlobals().gProxyCount, 1);
    EXPECT_EQ(appGlobals().gProxies[1].Name, QStringLiteral("a"));
    const std::string log = readIni(QStringLiteral("Error.Log")).toStdString();
    EXPECT_THAT(log, HasSubstr("LoadProxyList"));
    EXPECT_THAT(log, HasSubstr("SaveProxyList"));
}

// ---- Settings the run could not read ----------------------------------------

// What the start could not read is not written back: a settings file that
// was there but unreadable when the settings were loaded (they hold the
// defaults) is left as it is by every save of the run, with one line in
// Error.Log per save and one message to the user; a save the user asked for
// says why it did not save. A missing file is a first start: the defaults
// are what it holds, and the saves create it.
TEST_F(MainSettings, SettingsThatWereNotReadAreNotWrittenOver)
{
    enum class Start { Readable, Unreadable, Missing };
    struct Case {
        const char* name;
        Start start;
        bool written;           // the saves write the settings
        const char* level;      // [Other] PreventPopWindow afterwards
    };
    const Case cases[] = {
        {"readable", Start::Readable, true, "PreventPopWindow= 3"},
        {"unreadable", Start::Unreadable, false, "PreventPopWindow= 3"},
        {"missing: a first start", Start::Missing, true, "PreventPopWindow= 2"},
    };
    const QString ini = path(QStringLiteral("tarnwick.ini"));
    // The values differ from the defaults, such as PreventPopWindow 3 against 2, so a save that
    // writes defaults over this file shows up.
    const QString users = QStringLiteral("[Other]\nPreventPopWindow= 3\n[Addbar Key]\nEnter=5\n[DownloadControl]\nImage=0\n"
                                         "[WebAutoRun]\nCmd_NoFloat= 1\n[Toolbar]\ngShowStatusbar=0\n"
                                         "[WindowState]\nState=2\n");
    // Finds the start message by its object name among the top-level windows, so unrelated windows
    // do not count.
    const auto warnings = [] {
        QStringList texts;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("startWarning"))
                if (auto* box = qobject_cast<QMessageBox*>(w))
                    texts << box->text();
        return texts;
    };
    // Clears the message of one case before the next, which counts the open ones again.
    const auto closeWarnings = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("startWarning"))
                w->close();
        QCoreApplication::processEvents();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetAppGlobals();
        appGlobals().gAppPath = m_dir.path() + QLatin1Char('/');
        // The log file is set again after the reset, and the old one is removed, so the lines
        // counted below belong to this case alone.
        appGlobals().gErrorLog.setLogFile(path(QStringLiteral("Error.Log")));
        QFile::remove(path(QStringLiteral("Error.Log")));
        QFile::remove(ini);
        if (c.start != Start::Missing)
            writeIni(QStringLiteral("tarnwick.ini"), users);
        // The start reads with the file in its place, or with a folder of
        // that name where the file cannot be read.
        if (c.start == Start::Unreadable) {
            // A folder in place of the file cannot be read as a file under any account, while
            // permission bits would not stop an administrator. The real file waits under another
            // name.
            ASSERT_TRUE(QFile::rename(ini, ini + QStringLiteral(".kept")));
            ASSERT_TRUE(QDir().mkdir(ini));
        }
        // A missing file counts as read and gives true; only a file that is there but cannot be
        // read gives false. LoadSettingsFromIni then meets the same state a second time, which
        // must not add a second message.
        EXPECT_EQ(NoteSettingsFileRead(QStringLiteral("Main")), c.start != Start::Unreadable);
        LoadSettingsFromIni();
        if (c.start == Start::Unreadable) {
            // The user's file is back before any save runs. It could now be read and written, so a
            // save that leaves it alone does so because of what happened at the start.
            ASSERT_TRUE(QDir().rmdir(ini));
            ASSERT_TRUE(QFile::rename(ini + QStringLiteral(".kept"), ini));
            // Read or not, the run goes on with the defaults.
            EXPECT_EQ(appGlobals().gPreventPopWindow, 2);
        }
        // Told once, however many reads found the file unreadable.
        QCoreApplication::processEvents();
        const QStringList told = warnings();
        if (c.start == Start::Unreadable) {
            ASSERT_EQ(told.size(), 1);
            EXPECT_TRUE(told.first().contains(QStringLiteral("设置文件不能读取"))) << told.first().toStdString();
            EXPECT_TRUE(told.first().contains(QDir::toNativeSeparators(ini))) << told.first().toStdString();
        } else {
            EXPECT_TRUE(told.isEmpty()) << told.join(QLatin1Char('\n')).toStdString();
        }
        closeWarnings();

        const QByteArray before = readBytes(QStringLiteral("tarnwick.ini"));
        // Taken after the load, so lines logged while reading are not charged to the save. The
        // count is checked right after the first save, before the other two can add their own
        // lines.
        const qsizetype lines = readBytes(QStringLiteral("Error.Log")).count('\n');
        // The exit's saves.
        EXPECT_TRUE(SaveSettingsToIni(true).ok);
        if (!c.written)
            EXPECT_EQ(readBytes(QStringLiteral("Error.Log")).count('\n'), lines + 1)
                << readIni(QStringLiteral("Error.Log")).toStdString();
        EXPECT_TRUE(SaveToolSettingsToIni(true).ok);
        EXPECT_TRUE(SaveWindowState(0, QRect(10, 20, 640, 480)).ok);
        const std::string after = readIni(QStringLiteral("tarnwick.ini")).toStdString();
        if (c.written) {
            EXPECT_THAT(after, HasSubstr(c.level));
            EXPECT_THAT(after, HasSubstr("UseProxy= 1\n"));
            EXPECT_THAT(after, HasSubstr("gShowMainToolbar=1\n"));
            EXPECT_THAT(after, HasSubstr("State=0\n"));
        } else {
            // The bytes are compared after all three saves, so none of them may have added or
            // changed a single key.
            EXPECT_EQ(readBytes(QStringLiteral("tarnwick.ini")), before) << after;
            EXPECT_THAT(readIni(QStringLiteral("Error.Log")).toStdString(), HasSubstr("SaveSettingsToIni"));
        }
        // A save the user asks for: the lists beside the settings are
        // written, the settings only when they were read, and a save that
        // kept them says why.
        appGlobals().gUrlFilters << QStringLiteral("*ads*");
        appGlobals().gUrlFilterCount = 1;
        const QByteArray beforeUsers = readBytes(QStringLiteral("tarnwick.ini"));
        // Returns one result for the settings and the lists together: it is not ok when the
        // settings were kept back, even though the URL filter list is still written to Config.dat.
        const SaveResult asked = SaveSettingsToIni(false);
        EXPECT_EQ(asked.ok, c.written) << asked.reason.toStdString();
        if (!c.written) {
            EXPECT_EQ(readBytes(QStringLiteral("tarnwick.ini")), beforeUsers);
            EXPECT_THAT(SaveFailureText(asked).toStdString(), HasSubstr("在本次启动时不能读取"));
            EXPECT_FALSE(SaveToolSettingsToIni(false).ok);
        }
        cStorage raw;
        ASSERT_TRUE(raw.OpenFile(configDat(), QStringLiteral("urlfilter")));
        EXPECT_EQ(raw.GetInteger(4), 1);
    }
    // Told once per run: a second read that fails adds no second message.
    ASSERT_TRUE(QFile::rename(ini, ini + QStringLiteral(".kept")));
    ASSERT_TRUE(QDir().mkdir(ini));
    // Set by hand to stand for a run that already knows its file is unread. The call still returns
    // false, but it must not open another message.
    appGlobals().gSettingsFileUnread = true;
    EXPECT_FALSE(NoteSettingsFileRead(QStringLiteral("LoadSettingsFromIni")));
    QCoreApplication::processEvents();
    EXPECT_TRUE(warnings().isEmpty());
    ASSERT_TRUE(QDir().rmdir(ini));
    ASSERT_TRUE(QFile::rename(ini + QStringLiteral(".kept"), ini));
}
