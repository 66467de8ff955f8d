#include "favorites/cClosedPages.h"
#include "pagehost/cFiltratePages.h"
#include "favorites/frmSpPageList.h"
#include "favorites/mPageManager.h"

#include "app/AppGlobals.h"
#include "app/cINIFile.h"
#include "app/cStorage.h"
#include "app/mRunState.h"
#include "app/mSettingIO.h"
#include "favorites/mPageLists.h"
#include "mainstate/IMainForm.h"
#include "mainstate/MainGlobals.h"
#include "platform/cmnctrl_views.h"
#include "support/MainFormStub.h"
#include "support/OleReader.h"
#include "support/QStringPrinter.h"
#include "support/ScopedEnv.h"
#include "support/TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pagemanager;

namespace {

// The main window as the page manager sees it: every new page recorded.
class RecordingMainForm : public MainFormStub {
public:
    QStringList opened;
    int NewWebbrowser(const QString& url, frmBrowser**, bool&, bool nEnableNewInBack, int nTabIndex, bool) override
    {
        EXPECT_FALSE(nEnableNewInBack);
        EXPECT_EQ(nTabIndex, -1);
        opened.append(url);
        return int(opened.size());
    }
};

TEST(PageManagerRows, Decisions)
{
    // Tab 2 is newest first, tab 3 oldest first.
    const int closed[][3] = {{3, 0, 3}, {3, 2, 1}, {1, 0, 1}};
    for (const auto& c : closed)
        EXPECT_EQ(ClosedEntryForRow(c[0], c[1]), c[2]);
    EXPECT_EQ(BlockedEntryForRow(0), 1);
    EXPECT_EQ(BlockedEntryForRow(4), 5);
    EXPECT_EQ(BlockedKindText(0), QStringLiteral("弹出页面"));
    EXPECT_EQ(BlockedKindText(1), QStringLiteral("网页对话框"));
    EXPECT_EQ(BlockedKindText(2), QString());
    EXPECT_EQ(BlockedKindText(-1), QString());

    struct Switch {
        int to;
        bool before;
        bool invert;
    };
    for (const Switch& s : {Switch{0, false, false}, Switch{1, false, true}, Switch{3, false, true},
                            Switch{2, true, false}, Switch{0, true, false}})
        EXPECT_EQ(InvertFirstTabOnSwitch(s.to, s.before), s.invert) << s.to << s.before;

    struct Start {
        const char* index;
        const char* folder;
        const char* opened;
    };
    const Start starts[] = {
        {"", "/opt/cv/", "HOME"},
        {"http://a/", "/opt/cv/", "http://a/"},
        {"/opt/cv/start.html", "/opt/cv/", "file:///opt/cv/start.html"},
        {"/opt/cv", "/opt/cv/", "file:///opt/cv"},
        {"/OPT/cv/start.html", "/opt/cv/", "/OPT/cv/start.html"}, // compared with case
        {"/opt/cvx/a.html", "/opt/cv/", "file:///opt/cvx/a.html"}, // the folder's text begins it
    };
    for (const Start& s : starts)
        EXPECT_EQ(LastSessionFallback(QString::fromUtf8(s.index), QString::fromUtf8(s.folder), QStringLiteral("HOME")),
                  QString::fromUtf8(s.opened))
            << s.index;
}

class PageManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        resetAppGlobals();
        resetMainGlobals();
        resetClosedPages();
        resetFiltratePages();
        appGlobals().gAppPath = dir.path() + QLatin1Char('/');
        appGlobals().gErrorLog.setLogFile(dir.filePath(QStringLiteral("Error.Log")));
        mainGlobals().gMainForm = &main;
    }
    void TearDown() override
    {
        ReleasePageList(QString::fromLatin1(kOpenedPagesStream));
        ReleasePageList(QString::fromLatin1(kClosedPagesStream));
        if (frmSpPageList* w = DefaultPageManager())
            delete w;
        resetMainGlobals();
        resetClosedPages();
        resetFiltratePages();
        resetAppGlobals();
    }
    QString config() const { return dir.filePath(QStringLiteral("Config.dat")); }
    // The stream's bytes exactly as given.
    void writeRaw(const char* stream, const QByteArray& bytes)
    {
        cStorage st;
        ASSERT_TRUE(st.OpenFile(config(), QString::fromLatin1(stream)));
        st.StmWrite(bytes.constData(), qint32(bytes.size()));
        st.CloseFile();
    }
    QByteArray stored(const char* stream)
    {
        QMap<QString, QByteArray> elements;
        QString error;
        EXPECT_TRUE(testsupport::readCompoundFile(config(), &elements, &error)) << error.toStdString();
        return elements.value(QString::fromLatin1(stream));
    }
    static QStringList column(const CmnListView* list, int c)
    {
        QStringList out;
        for (int r = 0; r < list->GetCount(); ++r)
            out.append(list->GetItemText(r, c));
        return out;
    }
    static QList<bool> checks(const CmnListView* list)
    {
        QList<bool> out;
        for (int r = 0; r < list->GetCount(); ++r)
            out.append(list->GetCheck(r));
        return out;
    }
    QString errorLog() const { return QString::fromLocal8Bit(readFile(dir.filePath(QStringLiteral("Error.Log")))); }

    QTemporaryDir dir;
    RecordingMainForm main;
};

TEST_F(PageManager, FourTabsOfRowsAndTheFirstTabsCheckMarks)
{
    ASSERT_TRUE(WritePageList(config(), kOpenedPagesStream, {{"O1", "http://o1/"}, {"O2", "http://o2/"}, {"O3", "http://o3/"}}));
    ASSERT_TRUE(WritePageList(config(), kClosedPagesStream, {{"L1", "http://l1/"}, {"L2", "http://l2/"}}));
    for (int i = 1; i <= 3; ++i)
        gClosedPages().Add(QStringLiteral("C%1").arg(i), QStringLiteral("http://c%1/").arg(i), true);
    gFiltratePages().Add(QStringLiteral("http://from/"), QStringLiteral("http://pop/"), 0, true);
    gFiltratePages().Add(QStringLiteral("http://from/"), QStringLiteral("http://dlg/"), 1, false);

    frmSpPageList w;
    w.Form_Load();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("页面管理"));
    EXPECT_EQ(w.TabCtrl()->count(), 4);
    EXPECT_EQ(w.TabCtrl()->tabText(3), QStringLiteral("本次被拦截的页面"));
    EXPECT_EQ(column(w.List(LastOpened), 0), (QStringList{"O1", "O2", "O3"}));
    EXPECT_EQ(column(w.List(LastOpened), 1), (QStringList{"http://o1/", "http://o2/", "http://o3/"}));
    EXPECT_EQ(column(w.List(LastClosed), 0), (QStringList{"L1", "L2"}));
    EXPECT_EQ(column(w.List(ClosedNow), 0), (QStringList{"C3", "C2", "C1"}));
    EXPECT_EQ(column(w.List(BlockedNow), 0), (QStringList{"http://pop/", "http://dlg/"}));
    EXPECT_EQ(column(w.List(BlockedNow), 1), (QStringList{"http://from/", "http://from/"}));
    EXPECT_EQ(column(w.List(BlockedNow), 2), (QStringList{"弹出页面", "网页对话框"}));
    EXPECT_EQ(w.CurrentList(), w.List(LastOpened));
    EXPECT_EQ(checks(w.List(LastOpened)), (QList<bool>{true, true, true}));
    EXPECT_EQ(checks(w.List(ClosedNow)), (QList<bool>{false, false, false}));

    // The first move away unchecks tab 0; later moves leave it alone.
    w.List(LastOpened)->SetCheck(false, 1);
    w.m_cTab_Changed(BlockedNow);
    EXPECT_TRUE(w.FirstTabInverted());
    EXPECT_EQ(checks(w.List(LastOpened)), (QList<bool>{false, true, false}));
    w.m_cTab_Changed(LastOpened);
    w.m_cTab_Changed(LastClosed);
    EXPECT_EQ(checks(w.List(LastOpened)), (QList<bool>{false, true, false}));
    // 全选 and 反选 act on the list in front.
    w.cmdSelectAll_Click();
    EXPECT_EQ(checks(w.List(LastClosed)), (QList<bool>{true, true}));
    w.cmdSelectInvert_Click();
    EXPECT_EQ(checks(w.List(LastClosed)), (QList<bool>{false, false}));

    // Live: a page closed now is on top of tab 2 at once (marks are lost), a
    // window refused now at the bottom of tab 3.
    w.List(ClosedNow)->SetCheck(true, 2);
    gClosedPages().Add(QStringLiteral("C4"), QStringLiteral("http://c4/"), true);
    EXPECT_EQ(column(w.List(ClosedNow), 0), (QStringList{"C4", "C3", "C2", "C1"}));
    EXPECT_EQ(checks(w.List(ClosedNow)), (QList<bool>{false, false, false, false}));
    gFiltratePages().Add(QStringLiteral("http://from2/"), QStringLiteral("http://pop2/"), 0, true);
    EXPECT_EQ(column(w.List(BlockedNow), 0), (QStringList{"http://pop/", "http://dlg/", "http://pop2/"}));
    // Rows stand for their entries.
    EXPECT_EQ(w.RowAddress(ClosedNow, 0), QStringLiteral("http://c4/"));
    EXPECT_EQ(w.RowAddress(ClosedNow, 3), QStringLiteral("http://c1/"));
    EXPECT_EQ(w.RowAddress(BlockedNow, 1), QStringLiteral("http://dlg/"));
    EXPECT_EQ(w.RowAddress(LastClosed, 1), QStringLiteral("http://l2/"));
    EXPECT_EQ(w.RowAddress(LastClosed, 2), QString());

    // A double-click opens its row and the window stays; outside the rows
    // nothing happens.
    w.show();
    w.List_DBClick(BlockedNow, 2, 0);
    w.List_DBClick(BlockedNow, 3, 0);
    w.List_DBClick(BlockedNow, -1, 0);
    EXPECT_EQ(main.opened, (QStringList{"http://pop2/"}));
    EXPECT_TRUE(w.isVisible());

    // 打开 opens only the checked rows of the tab in front, in row order,
    // and closes the window.
    w.TabCtrl()->SelectTab(ClosedNow);
    w.m_cTab_Changed(ClosedNow);
    w.List(ClosedNow)->SetCheck(true, 0);
    w.List(ClosedNow)->SetCheck(true, 2);
    main.opened.clear();
    w.cmdOpenLink_Click();
    EXPECT_EQ(main.opened, (QStringList{"http://c4/", "http://c2/"}));
    EXPECT_FALSE(w.isVisible());
}

TEST_F(PageManager, ClosedPagesKeepTheCaseOfTheirAddressesThroughSaveLoadAndReopen)
{
    // Servers tell capitals apart in paths and queries: every road back to
    // a closed page opens the address the page had.
    struct Case {
        const char* title;
        const char* given;  // what the page window reports at its close
        const char* stored; // the entry's address afterwards
    };
    const Case cases[] = {
        {"video", " https://Video.example/watch?v=dQw4w9WgXcQ ", "https://Video.example/watch?v=dQw4w9WgXcQ"},
        {"path", "http://127.0.0.1:8080/Docs/ReadMe.HTML", "http://127.0.0.1:8080/Docs/ReadMe.HTML"},
        {"frag", "http://a.example/p#Section-B", "http://a.example/p#Section-B"},
        // The same title and address in other capitals is the same page:
        // one entry, at the newest place, as the later close gave it.
        {"same", "HTTP://A/x?Q=1", "HTTP://A/x?Q=1"},
        {"same", "http://a/x?Q=1", "http://a/x?Q=1"},
    };
    for (const Case& c : cases)
        gClosedPages().Add(QString::fromLatin1(c.title), QString::fromLatin1(c.given), true);
    // The last close of "same" replaced the entry of the one before it.
    const QStringList want{QString::fromLatin1(cases[0].stored), QString::fromLatin1(cases[1].stored),
                           QString::fromLatin1(cases[2].stored), QString::fromLatin1(cases[4].stored)};
    QStringList now;
    for (const ClosedPageEntry& e : gClosedPages().Entries())
        now.append(e.Url);
    ASSERT_EQ(now, want);

    // Save (as the main window writes the list) and load in the page manager.
    QList<SavedPage> pages;
    for (const ClosedPageEntry& e : gClosedPages().Entries())
        pages.append({e.Title, e.Url});
    ASSERT_TRUE(WritePageList(config(), kClosedPagesStream, pages));
    const std::optional<QList<SavedPage>> read = ReadPageList(config(), kClosedPagesStream);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, pages);

    frmSpPageList w;
    w.Form_Load();
    EXPECT_EQ(column(w.List(LastClosed), 1), want);
    w.show();
    for (int row = 0; row < want.size(); ++row) {
        w.List_DBClick(LastClosed, row, 0); // the saved list, oldest first
        w.List_DBClick(ClosedNow, row, 0);  // this run's list, newest first
    }
    QStringList opened;
    for (int row = 0; row < want.size(); ++row)
        opened << want.at(row) << want.at(want.size() - 1 - row);
    EXPECT_EQ(main.opened, opened);

    // Undo-close and the 最近关闭 items (id 300 + position).
    for (qsizetype i = want.size(); i >= 1; --i) {
        EXPECT_EQ(gClosedPages().GetLastUrl(), want.at(i - 1));
        EXPECT_EQ(gClosedPages().GetUrl(int(i)), want.at(i - 1));
    }
}

TEST_F(PageManager, DamagedListsShowWhatCouldBeReadAndAreKeptAside)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList titles; // what is listed
    };
    // count, then per entry: 4-byte length and UTF-16LE text, twice.
    const QByteArray a = QByteArray::fromHex("02000000" "4100" "02000000" "6100");   // "A" "a"
    const QByteArray b = QByteArray::fromHex("02000000" "4200" "02000000" "6200");   // "B" "b"
    const Case cases[] = {
        {"count past the data", QByteArray::fromHex("05000000") + a + b, {"A", "B"}},
        {"length past the end", QByteArray::fromHex("02000000") + a + QByteArray::fromHex("10000000" "4200"), {"A"}},
        {"odd byte count", QByteArray::fromHex("02000000") + a + QByteArray::fromHex("03000000" "420043"), {"A"}},
        {"negative count", QByteArray::fromHex("ffffffff") + a, {}},
        {"cut inside a length", QByteArray::fromHex("01000000" "0200"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        writeRaw("openedpages", c.bytes);
        frmSpPageList w;
        w.Form_Load();
        EXPECT_EQ(column(w.List(LastOpened), 0), c.titles);
        EXPECT_TRUE(errorLog().contains(QStringLiteral("openedpages is damaged"))) << errorLog().toStdString();
        // The stored bytes are kept aside before anything may save anew.
        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("Config.dat.openedpages.damaged-*")});
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(readFile(dir.filePath(aside.at(0))), c.bytes);
        EXPECT_EQ(stored("openedpages"), c.bytes);
    }
}

TEST_F(PageManager, ListsOfACrashedRunAreKeptUntilTheUserChose)
{
    ASSERT_TRUE(WritePageList(config(), kClosedPagesStream, {{"L1", "http://l1/"}}));
    const QByteArray before = stored("closepages");
    KeepPageList(QString::fromLatin1(kClosedPagesStream));
    EXPECT_FALSE(WritePageList(config(), kClosedPagesStream, {}));
    EXPECT_EQ(stored("closepages"), before);
    // The user's choice in the page manager lets saves go on.
    ShowDefaultPageManager(nullptr);
    ASSERT_TRUE(DefaultPageManager());
    DefaultPageManager()->cmdClose_Click();
    EXPECT_FALSE(PageListKept(QString::fromLatin1(kClosedPagesStream)));
    EXPECT_TRUE(WritePageList(config(), kClosedPagesStream, {}));
    EXPECT_EQ(stored("closepages").left(4), QByteArray::fromHex("00000000"));
}

// The last run's lists come from the runs that ended without their
// shut-down, the newest first, then Config.dat: a list that cannot be read
// (not a compound file, a name that is no plain file) is passed over for
// the next, and never hides the crashed run's pages.
TEST_F(PageManager, AListThatCannotBeReadIsPassedOverForTheNext)
{
    ScopedEnv env;
    env.set("CORVANE_STATE_DIR", QFile::encodeName(dir.filePath(QStringLiteral("state"))));
    const QString folder = runstate::Folder();
    ASSERT_FALSE(folder.isEmpty());
    const auto pagesOf = [&](qint64 pid) { return folder + QStringLiteral("/run-%1.dat").arg(pid); };
    const qint64 crashed = 4000000011, newer = 4000000012;
    for (const qint64 pid : {crashed, newer})
        writeFile(folder + QStringLiteral("/run-%1.ini").arg(pid), "[General]\r\nIsNormal=1\r\n");
    ASSERT_TRUE(WritePageList(config(), kOpenedPagesStream, {{"C", "http://config/"}}));
    const struct {
        const char* name;
        QByteArray crashedRun; // empty: no list of its own
        QByteArray newerRun;
        QStringList titles;
    } cases[] = {
        {"a newer list that is no compound file", "pages", "not a compound file", {"R"}},
        {"an empty newer list", "pages", "", {"R"}},
        {"no run's list can be read", "garbage", "garbage", {"C"}},
    };
    const QDateTime now = QDateTime::currentDateTime();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const qint64 pid : {crashed, newer})
            QFile::remove(pagesOf(pid));
        if (c.crashedRun == "pages")
            ASSERT_TRUE(WritePageList(pagesOf(crashed), kOpenedPagesStream, {{"R", "http://run/"}}));
        else
            writeFile(pagesOf(crashed), c.crashedRun);
        writeFile(pagesOf(newer), c.newerRun);
        for (const auto& [pid, age] : {std::pair{crashed, 60}, std::pair{newer, 10}}) {
            QFile f(pagesOf(pid));
            ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.setFileTime(now.addSecs(-age), QFileDevice::FileModificationTime));
        }
        ASSERT_EQ(runstate::DeadRunPages(), (QStringList{pagesOf(newer), pagesOf(crashed)}));
        frmSpPageList w;
        w.Form_Load();
        EXPECT_EQ(column(w.List(LastOpened), 0), c.titles);
    }
}

TEST_F(PageManager, OpenLastPageOpensTheLastRunOrTheHomePage)
{
    cINIFile ini;
    ini.IniFile = dir.filePath(QStringLiteral("tarnwick.ini"));
    struct Case {
        QList<SavedPage> pages;
        QString indexPage;
        QStringList opened;
    };
    const Case cases[] = {
        {{{"1", "http://1/"}, {"2", "http://2/"}}, "http://home/", {"http://1/", "http://2/"}},
        {{}, "http://home/", {"http://home/"}},
        {{}, "", {BuiltInHomePage()}},
        {{}, dir.filePath("start.html"), {"file:///" + dir.filePath("start.html").mid(1)}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WritePageList(config(), kOpenedPagesStream, c.pages));
        ini.WriteKey(QStringLiteral("General"), QStringLiteral("IndexPage"), c.indexPage);
        main.opened.clear();
        {
            frmSpPageList hidden;
            hidden.OpenLastPage();
            EXPECT_FALSE(hidden.isVisible());
        }
        EXPECT_EQ(main.opened, c.opened) << c.indexPage.toStdString();
    }
}

} // namespace
