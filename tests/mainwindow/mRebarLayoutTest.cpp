// The saved band layout of the main rebar: entry parsing and sorting, and
// saving and loading against the real rebar control.
#include "mainwindow/mRebarLayout.h"

#include "app/AppGlobals.h"
#include "app/cINIFile.h"
#include "platform/cmnctrl_rebar.h"
#include "uikit/UikitGlobals.h"
#include "uikit/cPopMenu.h"
#include "uikit/mControlLib.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {
// The band ids in the order makeRebar inserts them. kBandKeys has an order of its own: its second
// key, pMain, belongs to band 101 and its third, pSmall, to band 104, the reverse of the order
// here. An index into one list must not be used for the other.
constexpr int kBuiltIn[] = {200, 104, 101, 102, 105, 103};
// The least width of the tab area the tests pass.
constexpr int kLeast = 200;

// Gives each test an ini file in a temporary folder, a toolbars menu with the items the loader
// checks and clears, and a rebar holding the six bands. The application and uikit globals outlive
// a single test, so SetUp resets them before it fills them.
class RebarLayoutFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetAppGlobals();
        resetUikitGlobals();
        ASSERT_TRUE(dir.isValid());
        ini.IniFile = dir.filePath(QStringLiteral("tarnwick.ini"));
        auto menu = std::make_unique<cPopMenu>();
        menu->Create(0);
        // LoadBandLayout shows its result in the check marks of these items as well as in the
        // globals. Item 14, for one, goes with the main toolbar, band 101.
        for (int id : {14, 15, 16, 17, 18}) menu->Add(QStringLiteral("x"), 0, id);
        uikitGlobals().gToolbarsMenu = std::move(menu);
        rebar = makeRebar();
    }
    // The six bands in the built-in layout of the main window.
    CmnRebar* makeRebar()
    {
        holders.push_back(std::make_unique<QWidget>());
        QWidget* holder = holders.back().get();
        holder->resize(1000, 200);
        auto* rb = CreateControlLibObjectAs<CmnRebar>(QString::fromLatin1(CmnClsid::Rebar));
        rb->Create(holder, 0, 0, 1000, 200, 0xC600);
        // Only a band with RBBS_BREAK begins a new row, so the rows are 200 and 104, then 101,
        // then 102 and 105, then 103.
        rb->InsertBand(200, new QWidget, Rb::RBBS_USECHEVRON, 600, 400, QString());
        rb->InsertBand(104, new QWidget, Rb::RBBS_USECHEVRON, 1000, 200, QString());
        rb->InsertBand(101, new QWidget, Rb::RBBS_BREAK, 0, 0, QString());
        rb->InsertBand(102, new QWidget, Rb::RBBS_BREAK, 600, 0, QStringLiteral("地址"));
        rb->InsertBand(105, new QWidget, Rb::RBBS_GRIPPERALWAYS, 400, 0, QStringLiteral("搜索"));
        rb->InsertBand(103, new QWidget, Rb::RBBS_BREAK, 0, 0, QString());
        for (int id : kBuiltIn) rb->SetBandChildSize(id, 30, 22);
        return rb;
    }
    // Asks for every known id at each position, since the lookup goes from id to index. A band
    // with another id, such as a plug-in's, leaves no trace in the result.
    std::vector<int> order(CmnRebar* rb) const
    {
        std::vector<int> ids;
        for (int i = 0; i < rb->BandCount(); ++i)
            for (int id : kBuiltIn)
                if (rb->IdToIndex(id) == i) ids.push_back(id);
        return ids;
    }
    void write(const QString& key, const QString& value)
    {
        ini.WriteKey(QStringLiteral("Toolbars"), key, value);
    }
    // The lines Error.Log holds now.
    QStringList logLines() const
    {
        QFile f(dir.filePath(QStringLiteral("Error.Log")));
        // No file means that nothing has been logged, which the tests count as zero lines.
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    bool checked(int item) const
    {
        return uikitGlobals().gToolbarsMenu->GetItemState(UINT(item)) & MF_CHECKED;
    }
    QTemporaryDir dir;
    cINIFile ini;
    // Keeps the holder of each rebar alive until the test ends, so that a saved rebar and a fresh
    // one can be compared side by side.
    std::vector<std::unique_ptr<QWidget>> holders;
    CmnRebar* rebar = nullptr;
};
}  // namespace

TEST(BandEntry, ParsesFourLeadingNumbers)
{
    struct Case {
        const char* text;
        int position, width;
        bool brk, hidden, wellFormed;
    } cases[] = {
        {"3,250,1,0", 3, 250, true, false, true},
        {"0,10,0,0", 0, 10, false, false, true},
        {"", 0, 0, false, false, false},
        {"2.5,13.5,0,1", 2, 14, false, true, true},  // halves to even
        {"-4,-10,2,-1", -4, -10, true, true, true},
        {"1,2,3,4,5", 1, 2, true, true, true},       // extra fields ignored
        {"1,2", 1, 2, false, false, false},          // missing fields empty
        {"7abc,x,,1", 7, 0, false, true, false},     // leading numbers, else 0
        {" 5 , 6 ,0,0", 5, 6, false, false, true},
    };
    // Parsing does not fail: a field that cannot be read gives 0 or false, and any flag other than
    // 0 is true, so "2" and "-1" both set theirs. Whether the text was sound is a separate
    // question, answered by IsBandEntryWellFormed, which wants at least four numeric fields. It
    // does not look at ranges: "-4,-10,2,-1" is well formed, and a negative position is turned
    // down only by LoadBandLayout.
    for (const Case& c : cases) {
        const BandLayoutEntry e = ParseBandEntry(QString::fromLatin1(c.text));
        EXPECT_EQ(e.position, c.position) << c.text;
        EXPECT_EQ(e.width, c.width) << c.text;
        EXPECT_EQ(e.brk, c.brk) << c.text;
        EXPECT_EQ(e.hidden, c.hidden) << c.text;
        EXPECT_EQ(IsBandEntryWellFormed(QString::fromLatin1(c.text)), c.wellFormed) << c.text;
    }
    // The id 101 is not part of the text, because the ini key already says which band the entry
    // belongs to.
    EXPECT_EQ(FormatBandEntry({101, 2, 345, true, false}), QStringLiteral("2,345,1,0"));
}

TEST(BandEntry, SortsByPositionKeepingReadingOrderForTies)
{
    std::array<BandLayoutEntry, 6> e{};
    const int pos[] = {4, 0, 5, 1, 3, 2};
    // Pairs each id with the position below it: 200 gets 4, 104 gets 0, 101 gets 5, 102 gets 1,
    // 105 gets 3 and 103 gets 2. Read by rising position this gives the expected list.
    for (int i = 0; i < 6; ++i) e[i] = {kBuiltIn[i], pos[i], 10, false, false};
    SortBandEntries(e);
    const int expected[] = {104, 102, 103, 105, 200, 101};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(e[i].id, expected[i]);

    // With every position 0 the input order must survive. A sort that is not stable could pass the
    // check above and still fail here.
    std::array<BandLayoutEntry, 6> ties{};
    for (int i = 0; i < 6; ++i) ties[i] = {kBuiltIn[i], 0, 10, false, false};
    SortBandEntries(ties);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(ties[i].id, kBuiltIn[i]);
}

TEST_F(RebarLayoutFixture, SavedLayoutComesBackOnAFreshRebar)
{
    // The user's arrangement: search bar first on its own row, address bar
    // narrowed, small toolbar hidden, the tab area switched off.
    rebar->SendRebarMessage(Rb::RB_MOVEBAND, rebar->IdToIndex(105), 0);
    // Indexes follow the current order, not the ids: after the move 105 is at 0 and 200 at 1.
    rebar->SetBandStyle(0, Rb::RBBS_BREAK, true);
    rebar->SetBandStyle(1, Rb::RBBS_BREAK, true);
    rebar->SetBandStyle(rebar->IdToIndex(105), Rb::RBBS_BREAK, false);
    // The order before this move is 105, 200, 104, 101, 102, 103 and after it 105, 200, 102, 104,
    // 101, 103. The next line therefore clears the break of 102, which then stands in the row of
    // 200.
    rebar->SendRebarMessage(Rb::RB_MOVEBAND, rebar->IdToIndex(102), 2);
    rebar->SetBandStyle(2, Rb::RBBS_BREAK, false);
    rebar->SetBandWidth(rebar->IdToIndex(200), 333);
    rebar->ShowBand(104, false, true);
    // The last argument says that the tab area is off. The save also sets pDefault to 0, without
    // which a later load would leave the built-in layout alone.
    ASSERT_EQ(SaveBandLayout(*rebar, ini, false), 0);
    EXPECT_EQ(ini.ReadKey(QStringLiteral("Toolbars"), QStringLiteral("pDefault"), QString()),
              QStringLiteral("0"));

    struct Info {
        int pos, width;
        bool brk, hidden;
    };
    auto infoOf = [](CmnRebar* rb, int id) {
        Info i{};
        GetBandInfo(*rb, id, i.pos, i.width, i.brk, i.hidden);
        return i;
    };
    std::map<int, Info> saved;
    for (int id : kBuiltIn) saved[id] = infoOf(rebar, id);
    EXPECT_EQ(saved[200].width, 333);

    // The fresh rebar starts in the built-in order, so agreement with the arranged one can come
    // only from the ini file.
    CmnRebar* fresh = makeRebar();
    ASSERT_EQ(LoadBandLayout(*fresh, ini, kLeast), 0);
    EXPECT_EQ(order(fresh), order(rebar));
    for (int id : kBuiltIn) {
        const Info now = infoOf(fresh, id);
        EXPECT_EQ(now.pos, saved[id].pos) << id;
        EXPECT_EQ(now.brk, saved[id].brk) << id;
        // The tab band was shown but the tab area is off: saved hidden.
        EXPECT_EQ(now.hidden, saved[id].hidden || id == 103) << id;
        // A hidden band has no rectangle, so no width to compare.
        if (!now.hidden) EXPECT_EQ(now.width, saved[id].width) << id;
    }
    EXPECT_EQ(appGlobals().gShowSmallToolbar, 0);
    EXPECT_EQ(appGlobals().gShowTabsbar, 0);
    // These flags hold -1 for shown and 0 for hidden, so a comparison with 1 would fail.
    EXPECT_EQ(appGlobals().gShowMainToolbar, -1);
    EXPECT_FALSE(checked(18));
    EXPECT_FALSE(checked(17));
    EXPECT_TRUE(checked(14));
    EXPECT_TRUE(checked(15));
}

TEST_F(RebarLayoutFixture, BuiltInLayoutStaysWithoutOrWithDamagedEntries)
{
    // In key order (pMainMenu, pMain, pSmall, ...): the built-in order with
    // the small toolbar hidden on a row of its own.
    const QString good[] = {QStringLiteral("0,500,0,0"), QStringLiteral("2,1000,1,0"),
                            QStringLiteral("1,500,1,1"), QStringLiteral("3,600,1,0"),
                            QStringLiteral("4,400,0,0"), QStringLiteral("5,1000,1,0")};
    struct Case {
        const char* name;
        const char* pDefault;  // null: key missing
        // Used below as an index into good and kBandKeys, so 1 stands for pMain and 2 for pSmall.
        int damagedBand;       // index into kBuiltIn, -1 none
        const char* damaged;   // null: key missing
        bool applied;
    } cases[] = {
        {"no pDefault", nullptr, -1, nullptr, false},
        {"pDefault 1", "1", -1, nullptr, false},
        {"non-numeric pDefault reads as 0", "abc", -1, nullptr, true},
        {"band key missing", "0", 3, nullptr, false},
        {"empty entry", "0", 1, "", false},
        {"text in a field", "0", 2, "x,100,0,0", false},
        {"too few fields", "0", 4, "4,400", false},
        {"position past the last band", "0", 5, "6,1000,1,0", false},
        {"negative position", "0", 0, "-1,500,0,0", false},
        {"two bands at one position", "0", 4, "3,400,0,0", false},
    };
    // The layout is taken whole or not at all: one bad entry among six leaves the built-in layout
    // in place. The valid entries keep the built-in order and differ from it in band 104, hidden
    // and on its own row, so that band shows which layout is in force.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Loading changes the globals and the rebar, and the entries stay in the file, so each
        // case starts with all three fresh.
        QFile::remove(ini.IniFile);
        resetAppGlobals();
        uikitGlobals().gToolbarsMenu->CheckItem(14, true, true);
        if (c.pDefault) write(QStringLiteral("pDefault"), QString::fromLatin1(c.pDefault));
        for (int i = 0; i < 6; ++i) {
            if (i == c.damagedBand) {
                if (c.damaged) write(QString::fromLatin1(kBandKeys[i].key), QString::fromLatin1(c.damaged));
                continue;
            }
            write(QString::fromLatin1(kBandKeys[i].key), good[i]);
        }
        CmnRebar* rb = makeRebar();
        // Emptied just before the load, so that the lines counted below belong to this case alone.
        QFile::remove(dir.filePath(QStringLiteral("Error.Log")));
        appGlobals().gErrorLog.setLogFile(dir.filePath(QStringLiteral("Error.Log")));
        LoadBandLayout(*rb, ini, kLeast);
        // A layout set aside says so; one not asked for (pDefault 1) is no
        // failure.
        const bool setAside = !c.applied && c.damagedBand >= 0;
        EXPECT_EQ(logLines().filter(QStringLiteral("LoadBandLayout")).size(), setAside ? 1 : 0) << logLines().join('|').toStdString();
        // The log names the key of the entry that was refused. Where two bands claim position 3,
        // that is pSearch, the later one in key order, and not pAddress, which had it first.
        if (setAside)
            EXPECT_TRUE(logLines().value(0).contains(QString::fromLatin1(kBandKeys[c.damagedBand].key)));
        const bool smallHidden = rb->GetBandStyle(rb->IdToIndex(104)) & Rb::RBBS_HIDDEN;
        EXPECT_EQ(smallHidden, c.applied);
        EXPECT_EQ(appGlobals().gShowSmallToolbar, c.applied ? 0 : -1);
        // The same order is expected whether or not the layout was applied, so this line shows
        // only that no band was moved or lost.
        EXPECT_EQ(order(rb), (std::vector<int>(std::begin(kBuiltIn), std::end(kBuiltIn))));
        // RBBS_BREAK is the bit of value 1, so the masked style can be compared with 1 and 0
        // directly.
        EXPECT_EQ(rb->GetBandStyle(rb->IdToIndex(104)) & Rb::RBBS_BREAK, c.applied ? 1 : 0);
    }
}

TEST_F(RebarLayoutFixture, ReadBandEntryKeepsTheIdAndDefaultsAMissingKey)
{
    write(QStringLiteral("pMain"), QStringLiteral("4,120,1,1"));
    BandLayoutEntry e;
    e.id = 101;
    ReadBandEntry(ini, QStringLiteral("pMain"), e);
    EXPECT_EQ(FormatBandEntry(e), QStringLiteral("4,120,1,1"));
    EXPECT_EQ(e.id, 101);
    e.id = 105;
    // The entry still holds 4,120,1,1 from the first read. A missing key must overwrite all four
    // values with the defaults, position 0 and width 10, and leave only the id set by the caller.
    ReadBandEntry(ini, QStringLiteral("pSearch"), e);
    EXPECT_EQ(FormatBandEntry(e), QStringLiteral("0,10,0,0"));
    EXPECT_EQ(e.id, 105);
}

TEST_F(RebarLayoutFixture, MenuBarIsNeverHiddenAndHiddenMainToolbarClearsItsItem)
{
    write(QStringLiteral("pDefault"), QStringLiteral("0"));
    // In key order, so the first entry is the menu bar (200) at position 1 and the second the main
    // toolbar (101) at position 0. Both are saved as hidden, but only the toolbar may come back
    // that way.
    const char* entries[] = {"1,500,0,1", "0,500,0,1", "2,1000,1,0",
                             "3,600,1,0", "4,400,0,0", "5,1000,1,0"};
    for (int i = 0; i < 6; ++i)
        write(QString::fromLatin1(kBandKeys[i].key), QString::fromLatin1(entries[i]));
    // Checked beforehand, so that finding item 14 cleared below proves that the load cleared it.
    uikitGlobals().gToolbarsMenu->CheckItem(14, true, true);
    LoadBandLayout(*rebar, ini, kLeast);
    EXPECT_EQ(order(rebar), (std::vector<int>{101, 200, 104, 102, 105, 103}));
    EXPECT_FALSE(rebar->GetBandStyle(1) & Rb::RBBS_HIDDEN);
    EXPECT_TRUE(rebar->GetBandStyle(0) & Rb::RBBS_HIDDEN);
    EXPECT_EQ(appGlobals().gShowMainToolbar, 0);
    EXPECT_FALSE(checked(14));
    EXPECT_TRUE(checked(18));
}

TEST(BandEntry, ATabBandTooNarrowToShowATabGetsItsRowBack)
{
    struct Case {
        const char* name;
        const char* tabs;     // the tab band's entry
        const char* after;    // the entry of the band saved after it, null: none
        bool repaired;
        const char* tabsNow;
        const char* afterNow;
    } cases[] = {
        // What a plug-in's band in the tab row left behind.
        {"squeezed, last", "5,4,1,0", nullptr, true, "5,0,1,0", nullptr},
        {"squeezed, a band after it in its row", "4,4,1,0", "5,512,0,0", true, "4,0,1,0", "5,512,1,0"},
        {"squeezed, the next band begins a row anyway", "4,14,0,0", "5,512,1,0", true, "4,0,1,0", "5,512,1,0"},
        {"switched off: the user's choice", "5,4,1,1", nullptr, false, "5,4,1,1", nullptr},
        {"wide enough", "4,200,1,0", "5,512,0,0", false, "4,200,1,0", "5,512,0,0"},
    };
    // A tab band that is shown but narrower than kLeast gets width 0 and a row of its own, and the
    // band after it begins the next row. Exactly 200 is still wide enough, so "4,200,1,0" stays as
    // it is, and a hidden tab band is left alone whatever its width.
    for (const Case& c : cases) {
        std::array<BandLayoutEntry, 6> e{};
        // Four other bands first, in positions 0 to 3.
        for (int i = 0; i < 4; ++i) e[size_t(i)] = {kBuiltIn[i], i, 300, i == 2, false};
        e[4] = ParseBandEntry(QString::fromLatin1(c.tabs));
        // Set after parsing, because the text holds no id and the assignment replaces the whole
        // entry.
        e[4].id = 103;
        // Without a band after it, the search bar stands before it.
        e[5] = ParseBandEntry(QString::fromLatin1(c.after ? c.after : "4,300,1,0"));
        e[5].id = 105;
        // In the first and fourth cases the tab band has position 5 and the search bar 4, the
        // reverse of their places in the array. Sorting puts them in screen order, so that what
        // follows the tab band in the array also follows it on the rebar.
        SortBandEntries(e);
        EXPECT_EQ(RepairTabBandEntry(e, kLeast), c.repaired) << c.name;
        for (const BandLayoutEntry& x : e) {
            if (x.id == 103) EXPECT_EQ(FormatBandEntry(x), QString::fromLatin1(c.tabsNow)) << c.name;
            if (x.id == 105 && c.after) EXPECT_EQ(FormatBandEntry(x), QString::fromLatin1(c.afterNow)) << c.name;
        }
    }
}

TEST_F(RebarLayoutFixture, ASqueezedTabAreaIsRepairedWhenReadAndLogged)
{
    // The tab area saved 4 pixels wide in the search bar's row, in front of
    // it.
    write(QStringLiteral("pDefault"), QStringLiteral("0"));
    // In key order again: the fifth entry is the search bar at position 5, the sixth the tab area
    // at position 4.
    const char* entries[] = {"0,500,0,0", "2,1000,1,0", "1,500,0,0", "3,600,1,0", "5,400,0,0", "4,4,0,0"};
    for (int i = 0; i < 6; ++i)
        write(QString::fromLatin1(kBandKeys[i].key), QString::fromLatin1(entries[i]));
    appGlobals().gErrorLog.setLogFile(dir.filePath(QStringLiteral("Error.Log")));
    LoadBandLayout(*rebar, ini, kLeast);
    EXPECT_EQ(order(rebar), (std::vector<int>{200, 104, 101, 102, 103, 105}));
    // The tab area has the rebar's whole width, the search bar a row below.
    CmnRect tabs, search;
    rebar->SendRebarMessage(Rb::RB_GETRECT, rebar->IdToIndex(103), reinterpret_cast<qintptr>(&tabs));
    rebar->SendRebarMessage(Rb::RB_GETRECT, rebar->IdToIndex(105), reinterpret_cast<qintptr>(&search));
    EXPECT_EQ(tabs.Left, 0);
    // A rectangle from 0 to the rebar's width leaves no room for a neighbour in the row.
    EXPECT_EQ(tabs.Right, rebar->width());
    EXPECT_GT(search.Top, tabs.Top);
    const QStringList log = logLines();
    // A repair is not a refusal: the rest of the layout is applied and a single line is logged. It
    // quotes the entry as it was read, not as it was repaired.
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(QStringLiteral("pTabs=4,4,0,0"))) << log[0].toStdString();
}

TEST_F(RebarLayoutFixture, APluginsBandAmongTheBarsLeavesTheirSavedPlaces)
{
    // A plug-in's band dragged in front of the address bar's row: the six
    // bands' saved places are theirs among themselves, so the next start
    // (which makes the plug-in's band later) takes the layout.
    rebar->InsertBand(201, new QWidget, Rb::RBBS_GRIPPERALWAYS | Rb::RBBS_BREAK, 100, 100, QString(), 3);
    ASSERT_EQ(SaveBandLayout(*rebar, ini, true), 0);
    // The tab area stands at index 6 but is saved as 5, counted among the six bands only. A saved
    // 6 would lie past the last band, and the next load would refuse the whole layout.
    EXPECT_EQ(ini.ReadKey(QStringLiteral("Toolbars"), QStringLiteral("pTabs"), QString()).section(u',', 0, 0),
              QStringLiteral("5"));
    EXPECT_EQ(ini.ReadKey(QStringLiteral("Toolbars"), QStringLiteral("pAddress"), QString()).section(u',', 0, 0),
              QStringLiteral("3"));
    appGlobals().gErrorLog.setLogFile(dir.filePath(QStringLiteral("Error.Log")));
    CmnRebar* fresh = makeRebar();
    // Moved out of place first, so that the built-in order below can come only from the loaded
    // layout.
    fresh->SendRebarMessage(Rb::RB_MOVEBAND, fresh->IdToIndex(105), 0);
    LoadBandLayout(*fresh, ini, kLeast);
    EXPECT_EQ(order(fresh), (std::vector<int>(std::begin(kBuiltIn), std::end(kBuiltIn))));
    EXPECT_TRUE(logLines().isEmpty());
}
