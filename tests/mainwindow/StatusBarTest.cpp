// The status bar and the frame around the pages: the layout arithmetic as
// tables, then the real main window (offscreen) with its status bar, page
// texts, progress box, status bar switch and bottom bars.
#include "MainWindowTestEnv.h"
#include "app/AppGlobals.h"
#include "mainwindow/MDIFrmMain.h"
#include "mainstate/MainGlobals.h"
#include "mainwindow/mPanelLayout.h"
#include "pagehost/cLBrowser.h"
#include "pagehost/frmBrowser.h"
#include "platform/AppError.h"
#include "platform/cmnctrl_rebar.h"
#include "platform/cmnctrl_statusbar.h"
#include "platform/menu.h"
#include "support/HttpTestServer.h"
#include "support/ScopedEnv.h"
#include "support/Wait.h"
#include "uikit/UikitGlobals.h"
#include "uikit/cPopMenu.h"
#include "uikit/mControlLib.h"

#include <QApplication>
#include <QMdiArea>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(PanelLayout, RoundingGoesHalfToEven)
{
    const std::pair<double, int> cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {2.51, 3}, {7.0, 7}};
    for (auto [v, want] : cases)
        EXPECT_EQ(RoundHalfEven(v), want) << v;
}

TEST(PanelLayout, TextPaneLeavesTheRightPaneOr_SplitsANarrowBar)
{
    struct Case {
        int width, twipsPerPixel, edge;
    } cases[] = {
        {800, 15, 675},  // 1875 twips = 125 pixels on the right
        {125, 15, 0},    // exactly the right pane: the text pane is empty
        {124, 15, 62},   // narrower: two equal panes
        {100, 15, 50},
        {5, 15, 2},      // 2.5 rounds to the even 2
        {0, 15, 0},
        {800, 12, 644},  // 120 dpi: 1875 / 12 = 156.25
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StatusTextPaneRightEdge(c.width, c.twipsPerPixel), c.edge) << c.width << " @" << c.twipsPerPixel;
        const QVector<int> edges = StatusBarPaneEdges(c.width, c.twipsPerPixel);
        EXPECT_EQ(edges, (QVector<int>{c.edge, -1}));
    }
}

TEST(PanelLayout, ProgressBoxSitsInTheRightPane)
{
    struct Case {
        const char* name;
        int mainWidth, paneLeft, twipsPerPixel;
        QRect want;
    } cases[] = {
        {"96 dpi", 1000, -1, 15, QRect(870, 2, 93, 14)},
        {"frame as wide as the formula counts on", 1000, 860, 15, QRect(870, 2, 93, 14)},
        {"no window frame: kept inside the pane", 1000, 876, 15, QRect(877, 2, 93, 14)},
        {"120 dpi", 1000, -1, 12, QRect(838, 3, 145, 22)},  // left 837.5 goes to the even 838
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgressBoxRect(c.mainWidth, c.paneLeft, c.twipsPerPixel), c.want) << c.name;
}

TEST(PanelLayout, SidebarStaysBetweenOneAndThreeToolbarWidths)
{
    // Toolbar 3000 twips, splitter 60 twips.
    struct Case {
        int sidebar, want, pixels;
        bool changed;
    } cases[] = {
        {1000, 3000, 200, true},   // narrower than the toolbar snaps to it
        {2940, 3000, 200, true},   // splitter and side bar exactly the toolbar
        {2941, 2941, 196, false},
        {5000, 5000, 333, false},
        {8939, 8939, 596, false},
        {8940, 9000, 600, true},   // three toolbar widths reached
        {20000, 9000, 600, true},
        {3007, 3007, 200, false},  // 200.47 pixels
        {3008, 3008, 201, false},  // 200.53 pixels
    };
    for (const Case& c : cases) {
        const SidebarSize s = ClampSidebarWidth(c.sidebar, 60, 3000);
        EXPECT_EQ(s.widthTwips, c.want) << c.sidebar;
        EXPECT_EQ(s.widthPixels, c.pixels) << c.sidebar;
        EXPECT_EQ(s.changed, c.changed) << c.sidebar;
        // Setting the width raises the handler again: the second pass stops.
        EXPECT_FALSE(ClampSidebarWidth(s.widthTwips, 60, 3000).changed) << c.sidebar;
    }
}

TEST(PanelLayout, GapButtonTakesTheRoomLeftOfTheToolbar)
{
    struct Case {
        double sidebar, splitter, toolbar, twipsPerPixel;
        int want;
    } cases[] = {
        {3000, 60, 2400, 15, 46},      // 660 twips = 44 pixels, plus 2
        {2340, 60, 2400, 15, 2},       // no room: the 2 pixels alone
        {3010, 60, 2400, 15, 46},      // 670 / 15: the remainder is dropped
        {3000.5, 60, 2400, 15, 46},    // 660.5 twips round to 660
        {3000, 60, 2400, 14.6, 46},    // X is rounded to 15 first
    };
    for (const Case& c : cases)
        EXPECT_EQ(SidebarGapButtonWidth(c.sidebar, c.splitter, c.toolbar, c.twipsPerPixel), c.want) << c.sidebar;
}

TEST(PanelLayout, TitleButtonIsAFourthCaptionButton)
{
    EXPECT_EQ(TitleButtonRect(QRect(100, 50, 800, 30), 30, 30), QRect(781, 52, 28, 26));
    EXPECT_EQ(TitleButtonRect(QRect(0, 0, 640, 18), 18, 18), QRect(569, 2, 16, 14));

    struct Case {
        const char* name;
        bool fullScreen;
        QRect outer, client;
        std::optional<QRect> want;
    } cases[] = {
        {"framed window", false, QRect(100, 50, 800, 630), QRect(104, 80, 792, 596), QRect(781, 52, 28, 26)},
        {"full screen: stays where it was", true, QRect(100, 50, 800, 630), QRect(104, 80, 792, 596), std::nullopt},
        {"no frame", false, QRect(0, 0, 800, 600), QRect(0, 0, 800, 600), std::nullopt},
        {"thin border only", false, QRect(0, 0, 804, 604), QRect(2, 2, 800, 600), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CaptionButtonPlace(c.fullScreen, c.outer, c.client), c.want) << c.name;
}

namespace {

class StatusBarWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        beginMainWindowTest(dir, env);
        // The View > Toolbars menu with the status bar's item.
        auto menu = std::make_unique<cPopMenu>();
        menu->Create(0);
        menu->Add(QStringLiteral("状态栏"), 0, 19);
        uikitGlobals().gToolbarsMenu = std::move(menu);
        main = std::make_unique<MDIFrmMain>();
        main->MDIForm_Load(QStringLiteral("about:blank"));
        main->resize(900, 600);
        main->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        endMainWindowTest(main);
    }
    CmnStatusBar* bar() const { return main->StatusBar(); }
    // A widget's rectangle in the main window's coordinates.
    QRect inMain(QWidget* w) const { return QRect(w->mapTo(main.get(), QPoint(0, 0)), w->size()); }
    bool menuChecked() const { return uikitGlobals().gToolbarsMenu->GetItemState(19) & MF_CHECKED; }
    QTemporaryDir dir;
    ScopedEnv env;
    std::unique_ptr<MDIFrmMain> main;
};

} // namespace

TEST_F(StatusBarWindow, StatusBarFillsItsHolderAtTheBottomWithTwoPanes)
{
    ASSERT_TRUE(bar());
    QWidget* holder = main->pctHoldStatus();
    ASSERT_TRUE(holder);
    EXPECT_EQ(bar()->parentWidget(), holder);
    EXPECT_TRUE(holder->isVisible());
    EXPECT_GE(holder->height(), 18);
    EXPECT_EQ(bar()->geometry(), holder->rect());
    // The holder spans the window's bottom; the pages end where it begins.
    EXPECT_EQ(inMain(holder), QRect(0, main->height() - holder->height(), main->width(), holder->height()));
    EXPECT_EQ(inMain(main->mdiArea()).bottom() + 1, inMain(holder).top());

    for (int width : {900, 1200, 640}) {
        main->resize(width, 600);
        QCoreApplication::processEvents();
        SCOPED_TRACE(width);
        ASSERT_EQ(bar()->width(), width);
        ASSERT_EQ(bar()->PartCount(), 2);
        EXPECT_EQ(bar()->GetPartRect(0).Right, width - 125);
        EXPECT_EQ(bar()->GetPartRect(1).Right, width);
        // The progress box lies in the right pane.
        QWidget* box = main->Pct_progress();
        EXPECT_EQ(box->parentWidget(), holder);
        EXPECT_GT(box->x(), bar()->GetPartRect(1).Left);
        EXPECT_LE(box->geometry().right(), width);
        EXPECT_EQ(box->size(), QSize(93, 14));
    }
}

TEST_F(StatusBarWindow, ANarrowStatusBarSplitsIntoTwoEqualPanes)
{
    // The panes follow the bar's own window width, whatever its holder.
    bar()->resize(101, bar()->height());
    main->ArrangeStatusBar();
    EXPECT_EQ(bar()->GetPartRect(0).Right, 50);
    EXPECT_EQ(bar()->GetPartRect(1).Right, 101);
    // Fitted to its holder again, it takes the holder's width back.
    main->pctHoldStatus_Resize();
    EXPECT_EQ(bar()->width(), main->width());
    EXPECT_EQ(bar()->GetPartRect(0).Right, main->width() - 125);
}

TEST_F(StatusBarWindow, TextsGoToTheirPaneAndOnlyOnceTheBarExists)
{
    main->ChangeStatusText(QStringLiteral("http://127.0.0.1/a"), 0);
    main->ChangeStatusText(QStringLiteral("右"), 1);
    main->ChangeStatusText(QStringLiteral("nowhere"), 5);
    EXPECT_EQ(bar()->GetText(0), QStringLiteral("http://127.0.0.1/a"));
    EXPECT_EQ(bar()->GetText(1), QStringLiteral("右"));
    main->ChangeStatusText(QString(), 0);
    EXPECT_EQ(bar()->GetText(0), QString());
    // The load built it once; a second build changes nothing.
    CmnStatusBar* built = bar();
    main->CreateStatusBar();
    EXPECT_EQ(bar(), built);
    EXPECT_EQ(main->pctHoldStatus()->findChildren<CmnStatusBar*>().size(), 1);
}

TEST(StatusBarBeforeLoad, TextsAndResizesBeforeTheStatusBarExistChangeNothing)
{
    QTemporaryDir dir;
    resetMainGlobals();
    resetAppGlobals();
    appGlobals().gAppPath = dir.path() + QLatin1Char('/');
    MDIFrmMain bare;
    bare.ChangeStatusText(QStringLiteral("dropped"), 0);
    bare.ArrangeStatusBar();
    bare.pctHoldStatus_Resize();
    bare.resize(700, 500);
    EXPECT_EQ(bare.StatusBar(), nullptr);
    // Without the page area the load builds first, building the status bar
    // fails to its caller and leaves nothing half made.
    EXPECT_THROW(bare.CreateStatusBar(), AppError);
    EXPECT_THROW(bare.AddBottomBar(new QWidget(&bare)), AppError);
    EXPECT_EQ(bare.StatusBar(), nullptr);
    EXPECT_EQ(bare.pctHoldStatus(), nullptr);
    bare.ChangeStatusText(QStringLiteral("dropped"), 0);
    resetMainGlobals();
}

TEST_F(StatusBarWindow, PagesReportTheirTextsAndTheCurrentOneIsShown)
{
    MainGlobals& g = mainGlobals();
    bool back = false;
    const int first = g.gActivePage;
    const int second = main->NewWebbrowser(QStringLiteral("about:blank#2"), nullptr, back, false, -1, false);
    ASSERT_TRUE(WaitFor([&] { return g.gActivePage == second; }));
    frmBrowser* page1 = g.gPages[size_t(first)]->webForm;
    frmBrowser* page2 = g.gPages[size_t(second)]->webForm;

    page2->webme_StatusTextChange(QStringLiteral("http://127.0.0.1/two"));
    EXPECT_EQ(bar()->GetText(0), QStringLiteral("http://127.0.0.1/two"));
    // A page behind the current one does not write into the status bar.
    page1->webme_StatusTextChange(QStringLiteral("http://127.0.0.1/one"));
    EXPECT_EQ(bar()->GetText(0), QStringLiteral("http://127.0.0.1/two"));

    // Back to the first page: its own last text is shown again.
    g.gPages[size_t(first)]->StatusText = QStringLiteral("http://127.0.0.1/kept");
    main->SwitchTabs(first, 0);
    ASSERT_TRUE(WaitFor([&] { return g.gActivePage == first; }));
    EXPECT_TRUE(WaitFor([&] { return bar()->GetText(0) == QStringLiteral("http://127.0.0.1/kept"); }));
}

TEST_F(StatusBarWindow, ALoadingPageShowsItsProgressBoxInTheRightPane)
{
    HttpTestServer server;
    ASSERT_TRUE(server.start());
    QWidget* box = main->Pct_progress();
    EXPECT_FALSE(box->isVisible());
    bool back = false;
    main->NewWebbrowser(server.url(QStringLiteral("/never")).toString(), nullptr, back, false, -1, false);
    ASSERT_TRUE(WaitFor([&] { return box->isVisible(); }, 20000));
    EXPECT_EQ(box->parentWidget(), main->pctHoldStatus());
    const QRect right = QRect(bar()->GetPartRect(1).Left, 0, bar()->GetPartRect(1).Right - bar()->GetPartRect(1).Left,
                              bar()->height());
    EXPECT_TRUE(right.contains(box->geometry())) << box->x() << "," << box->y() << " in " << right.x();
    // The progress box is drawn over the status bar, not under it.
    EXPECT_EQ(main->pctHoldStatus()->childAt(box->geometry().center()), box);
}

TEST_F(StatusBarWindow, SwitchHidesTheStatusBarAndThePagesTakeItsRoom)
{
    EXPECT_TRUE(menuChecked());
    const int pagesHeight = main->mdiArea()->height();
    main->ToggleStatusBar();
    QCoreApplication::processEvents();
    EXPECT_EQ(appGlobals().gShowStatusbar, 0);
    EXPECT_FALSE(main->pctHoldStatus()->isVisible());
    EXPECT_FALSE(menuChecked());
    EXPECT_EQ(main->mdiArea()->height(), pagesHeight + main->pctHoldStatus()->height());

    // In full-screen mode the switch does nothing.
    mainGlobals().gFullScreen = true;
    main->ToggleStatusBar();
    EXPECT_EQ(appGlobals().gShowStatusbar, 0);
    mainGlobals().gFullScreen = false;

    main->ToggleStatusBar();
    QCoreApplication::processEvents();
    EXPECT_EQ(appGlobals().gShowStatusbar, -1);
    EXPECT_TRUE(main->pctHoldStatus()->isVisible());
    EXPECT_TRUE(menuChecked());
    EXPECT_EQ(main->mdiArea()->height(), pagesHeight);
}

TEST_F(StatusBarWindow, StartsHiddenWhenTheSwitchIsOff)
{
    TearDown();
    resetAppGlobals();
    appGlobals().gAppPath = dir.path() + QLatin1Char('/');
    appGlobals().gShowStatusbar = 0;
    auto menu = std::make_unique<cPopMenu>();
    menu->Create(0);
    menu->Add(QStringLiteral("状态栏"), MF_CHECKED, 19);
    uikitGlobals().gToolbarsMenu = std::move(menu);
    main = std::make_unique<MDIFrmMain>();
    main->MDIForm_Load(QStringLiteral("about:blank"));
    main->show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(main->pctHoldStatus());
    EXPECT_FALSE(main->pctHoldStatus()->isVisible());
    EXPECT_FALSE(menuChecked());
}

TEST_F(StatusBarWindow, BottomBarsAndTheSidePanelTakeTheirPlacesAroundThePages)
{
    auto* first = new QWidget;
    first->setFixedHeight(22);
    auto* second = new QWidget;
    second->setFixedHeight(30);
    main->AddBottomBar(first);
    main->AddBottomBar(second);
    QCoreApplication::processEvents();
    const QRect pages = inMain(main->mdiArea());
    EXPECT_EQ(inMain(first), QRect(0, pages.bottom() + 1, main->width(), 22));
    EXPECT_EQ(inMain(second), QRect(0, pages.bottom() + 23, main->width(), 30));
    EXPECT_EQ(inMain(second).bottom() + 1, inMain(main->pctHoldStatus()).top());

    // A docked side panel stands left of the pages only; the bottom bars
    // and the status bar keep the whole width.
    auto* side = new QWidget;
    side->setFixedWidth(200);
    main->DockSidePanel(side);
    QCoreApplication::processEvents();
    const QRect pagesNow = inMain(main->mdiArea());
    EXPECT_EQ(inMain(side), QRect(0, pagesNow.top(), 200, pagesNow.height()));
    EXPECT_EQ(pagesNow.left(), 200);
    EXPECT_EQ(pagesNow.right(), main->width() - 1);
    EXPECT_EQ(inMain(first).width(), main->width());
    // Taken out of the frame, it leaves the pages their room again.
    delete side;
    QCoreApplication::processEvents();
    EXPECT_EQ(inMain(main->mdiArea()).left(), 0);
}

TEST_F(StatusBarWindow, RebarFollowsTheWidthOfItsHolder)
{
    QWidget* holder = main->findChild<QWidget*>(QStringLiteral("pctReBar"));
    ASSERT_TRUE(holder);
    auto* rebar = holder->findChild<CmnRebar*>(QStringLiteral("m_cRebar"));
    ASSERT_TRUE(rebar);
    main->resize(1100, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(rebar->width(), holder->contentsRect().width());
    EXPECT_EQ(holder->width(), 1100);
}

TEST_F(StatusBarWindow, ANewColourSchemeRepaintsTheTabsAtOnce)
{
    bool back = false;
    main->NewWebbrowser(QStringLiteral("about:blank#2"), nullptr, back, false, -1, false);
    ASSERT_TRUE(WaitFor([&] { return mainGlobals().gActivePage == 2; }));
    // The first tab, not the current one, shows the button face colour.
    QWidget* strip = main->findChild<QWidget*>(QStringLiteral("pctTabs"));
    ASSERT_TRUE(strip);
    auto faceAt = [&] {
        QCoreApplication::processEvents();
        return strip->grab().toImage().pixelColor(140, strip->height() / 2);
    };
    const QPalette saved = QApplication::palette();
    ASSERT_NE(faceAt().name().toStdString(), "#14a05a");
    QPalette changed = saved;
    changed.setColor(QPalette::Button, QColor(20, 160, 90));
    QApplication::setPalette(changed);
    const QColor after = faceAt();
    QApplication::setPalette(saved);
    EXPECT_EQ(after.name().toStdString(), "#14a05a");
}

// Building the window shows no window of its own: the pages' area, taken
// out of the main window to be framed, is a child again before it is shown.
TEST(FrameBuild, TheWindowBuildsWithoutShowingAnyOtherWindow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ScopedEnv env;
    beginMainWindowTest(dir, env);
    struct ShownWindows : QObject {
        QStringList names;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            auto* w = qobject_cast<QWidget*>(o);
            if (e->type() == QEvent::Show && w && w->isWindow())
                names.append(QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName());
            return false;
        }
    } shown;
    qApp->installEventFilter(&shown);
    auto main = std::make_unique<MDIFrmMain>();
    main->MDIForm_Load(QStringLiteral("about:blank"));
    qApp->removeEventFilter(&shown);
    EXPECT_EQ(shown.names, QStringList()) << shown.names.join(u", ").toStdString();
    main->show();
    ASSERT_TRUE(main->mdiArea());
    EXPECT_FALSE(main->mdiArea()->isWindow());
    EXPECT_TRUE(main->mdiArea()->isVisible());
    endMainWindowTest(main);
}
