// The main window's bars: the rules they are laid out by, and the real
// window's toolbars, rebar bands, visibility switches, band layout across
// runs and the toolbar events (offscreen).
#include "BarsFixture.h"

#include "program/mMain.h"
#include "mainwindow/mBarTables.h"
#include "mainwindow/mPanelLayout.h"
#include "pagehost/cLBrowser.h"
#include "pagehost/frmBrowser.h"
#include "platform/cmnctrl_rebar.h"
#include "platform/cmnctrl_toolbar.h"
#include "platform/menu.h"
#include "support/DialogDriver.h"
#include "support/Wait.h"
#include "uikit/frmCmsToolbar.h"
#include "uikit/cPopMenu.h"

#include <QMdiSubWindow>
#include <QMdiArea>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

namespace {

// ---- Rules without a window ------------------------------------------------

QList<int> ids(const QVector<BarButton>& buttons)
{
    QList<int> out;
    for (const BarButton& b : buttons) out.append(b.id);
    return out;
}

TEST(BarRules, SearchToolbarButtonsFollowTheVisualKeys)
{
    struct Case {
        int mul, light, find;
        QList<int> expected;
    };
    const Case cases[] = {
        {0, 0, 0, {101, 1}},
        {1, 1, 1, {101, 1, 2, 3, 4}},
        {1, 0, 1, {101, 1, 2, 4}},
        {0, 1, 0, {101, 1, 3}},
        // Only 1 switches a button on.
        {2, -1, 1, {101, 1, 4}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(SearchToolbarButtons(c.mul, c.light, c.find)), c.expected)
            << c.mul << "," << c.light << "," << c.find;
}

TEST(BarRules, BandWidthsFromTheScreen)
{
    struct Case {
        int screen, smallRight, menuBar, address, search;
    };
    const Case cases[] = {
        {1280, 200, 1060, 768, 512},
        {1366, 0, 1346, 820, 546},  // 819.6 and 546.4
        {1023, 100, 903, 614, 409}, // 613.8 and 409.2
    };
    for (const Case& c : cases) {
        const BandWidths w = DefaultBandWidths(c.screen, c.smallRight);
        EXPECT_EQ(w.menuBar, c.menuBar) << c.screen;
        EXPECT_EQ(w.small, c.screen);
        EXPECT_EQ(w.address, c.address) << c.screen;
        EXPECT_EQ(w.search, c.search) << c.screen;
    }
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(3.5), 4);
    EXPECT_EQ(RoundHalfEven(-0.5), 0);
}

TEST(BarRules, PlaceholderFillsTheBandButNeverBelow30)
{
    EXPECT_EQ(PlaceholderWidth(500, 200, 100), 400);
    EXPECT_EQ(PlaceholderWidth(120, 200, 100), 30);
    EXPECT_EQ(PlaceholderWidth(130, 200, 100), 30);
    EXPECT_EQ(PlaceholderWidth(131, 200, 100), 31);
    // The search box's least width.
    EXPECT_EQ(PlaceholderWidth(131, 200, 100, kSearchPlaceholderLeast), kSearchPlaceholderLeast);
    EXPECT_EQ(PlaceholderWidth(500, 200, 100, kSearchPlaceholderLeast), 400);
}

TEST(BarRules, FirstMenuButtonTheBandHides)
{
    const QVector<int> rights{40, 80, 120, 160};
    EXPECT_EQ(FirstHiddenButton(rights, 200), 4); // all fit: nothing hidden
    EXPECT_EQ(FirstHiddenButton(rights, 160), 4);
    EXPECT_EQ(FirstHiddenButton(rights, 159), 3);
    EXPECT_EQ(FirstHiddenButton(rights, 40), 1);
    EXPECT_EQ(FirstHiddenButton(rights, 39), 0); // none fits: all in the menu
    EXPECT_EQ(FirstHiddenButton({}, 100), 0);
}

// A toolbar with the main toolbar's buttons, arranged by saved values.
struct Arranged {
    CmnToolbar bar;
    cButtonPosList list;
    explicit Arranged(const QList<int32_t>& saved)
    {
        bar.Create(nullptr, false, true, 24, 24, BarStyle::Toolbar, BarStyle::ToolbarEx);
        for (const BarButton& b : kMainToolbarButtons) bar.AddButton(b.id, b.Text(), b.image, b.style);
        list = MakeButtonPositions(QList<BarButton>(kMainToolbarButtons.begin(), kMainToolbarButtons.end()), saved);
        ArrangeButtons(bar, list);
    }
    QList<int> order() const
    {
        QList<int> out;
        for (int i = 0; i < bar.ButtonCount(); ++i) out.append(bar.FindButton(i, false));
        return out;
    }
    bool shown(int id) const { return !(bar.GetButtonState(id) & Tb::TBSTATE_HIDDEN); }
};

TEST(BarRules, SavedButtonPlacesArrangeTheToolbar)
{
    // A missing key reads as every button at the last place: the stable sort
    // keeps the table's order and every button shows.
    Arranged missing({9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    EXPECT_EQ(missing.order(), (QList<int>{102, 103, 104, 119, 105, 110, 121, 122, 123, 124}));
    for (const BarButton& b : kMainToolbarButtons) EXPECT_TRUE(missing.shown(b.id)) << b.id;

    // Forward first, back second; stop hidden at place 2 (-3); the home
    // button hidden at place 0 would be -1.
    Arranged moved({1, 0, -3, 3, 4, 5, 6, 7, 8, 9});
    EXPECT_EQ(moved.order(), (QList<int>{103, 102, 104, 119, 105, 110, 121, 122, 123, 124}));
    EXPECT_FALSE(moved.shown(104));
    EXPECT_TRUE(moved.shown(102));
    // Stored back in creation order, the same values come out.
    EXPECT_EQ(ButtonSaveForms(moved.list),
              (QStringList{"1", "0", "-3", "3", "4", "5", "6", "7", "8", "9"}));
    // A list shorter than the toolbar counts the missing values as the last
    // place.
    Arranged shortList({-1});
    EXPECT_EQ(shortList.order().first(), 102);
    EXPECT_FALSE(shortList.shown(102));
}

// ---- The real window ---------------------------------------------------------

class MainBars : public BarsFixture {
protected:
    CmnRebar& rebar() { return *main->Rebar(); }
    QList<int> bandIds()
    {
        QList<int> out;
        for (int i = 0; i < rebar().BandCount(); ++i)
            for (int id : {200, 104, 101, 102, 105, 103})
                if (rebar().IdToIndex(id) == i) out.append(id);
        return out;
    }
    bool bandShown(int id) { return !(rebar().GetBandStyle(rebar().IdToIndex(id)) & Rb::RBBS_HIDDEN); }
    static bool checked(int item)
    {
        return uikitGlobals().gToolbarsMenu->GetItemState(UINT(item)) & MF_CHECKED;
    }
};

TEST_F(MainBars, EveryBarStandsInItsBand)
{
    writeIni(QStringLiteral("[Visual]\ngUseTheme=0\n"));
    MDIFrmMain& w = openWindow();
    ASSERT_TRUE(w.Rebar());
    EXPECT_EQ(bandIds(), (QList<int>{200, 104, 101, 102, 105, 103}));
    // The search band has a chevron too: the search buttons go behind it
    // before the box gets narrower than its least width.
    const int styles[] = {0x200, 0x200, 1, 1, 0x80 | 0x200, 1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(rebar().GetBandStyle(i), styles[i]) << i;

    // Each band's child is its bar; the boxes and the tab strip were moved,
    // not made again.
    EXPECT_EQ(w.TbrMainMenu()->parentWidget(), w.Rebar());
    EXPECT_EQ(w.TbrSmall()->parentWidget(), w.Rebar());
    EXPECT_EQ(w.TbrMain()->parentWidget(), w.Rebar());
    EXPECT_EQ(w.TbrAddress()->parentWidget(), w.Rebar());
    EXPECT_EQ(w.TbrSearch()->parentWidget(), w.Rebar());
    EXPECT_EQ(w.findChild<QWidget*>(QStringLiteral("pctTabs"))->parentWidget(), w.Rebar());
    EXPECT_EQ(w.cmbAdd()->parentWidget(), w.TbrAddress());
    EXPECT_EQ(w.cmbSearch()->parentWidget(), w.TbrSearch());
    EXPECT_EQ(w.findChildren<QComboBox*>(QStringLiteral("cmbAdd")).size(), 1);
    EXPECT_EQ(w.Rebar()->parentWidget(), w.pctReBar());
    // The holder is as high as the rebar.
    EXPECT_EQ(w.pctReBar()->height(), w.Rebar()->height());
    EXPECT_GT(w.Rebar()->height(), 60);

    // The menu bar has one button per top-level item of the main menu.
    const HMENU mm = uikitGlobals().gMainMenu;
    ASSERT_EQ(w.TbrMainMenu()->ButtonCount(), GetMenuItemCount(mm));
    EXPECT_EQ(w.TbrMainMenu()->FindButton(0, false), 100);
    EXPECT_FALSE(w.TbrMainMenu()->GetButtonText(100).isEmpty());

    EXPECT_EQ(w.TbrSmall()->ButtonCount(), 8);
    EXPECT_EQ(w.TbrMain()->ButtonCount(), 10);
    for (const char* key : {"back", "forward", "desarr"})
        EXPECT_TRUE(w.TbrMain()->Tags().Exists(QString::fromLatin1(key))) << key;
    for (const char* key : {"max", "close", "desarr"})
        EXPECT_TRUE(w.TbrSmall()->Tags().Exists(QString::fromLatin1(key))) << key;
    // The side panel's toggle starts docked.
    EXPECT_TRUE(w.TbrSidebar()->IsButtonChecked(104));
    EXPECT_TRUE(w.TvwFav());

    // The page windows reach the real toolbars.
    ASSERT_TRUE(w.m_cTbrMain());
    w.m_cTbrMain()->EnableButton(119, false);
    EXPECT_FALSE(w.TbrMain()->GetButtonState(119) & Tb::TBSTATE_ENABLED);
    ASSERT_TRUE(w.m_cTbrSmall());
    w.m_cTbrSmall()->SetButtonChecked(108, true);
    EXPECT_TRUE(w.TbrSmall()->IsButtonChecked(108));

    // The address box fills its band beside the go button.
    ASSERT_TRUE(WaitFor([&] { return w.cmbAdd()->width() > 300; }));
    const CmnRect go = w.TbrAddress()->GetButtonRect(102);
    EXPECT_LE(w.cmbAdd()->geometry().right(), go.Left);
}

TEST_F(MainBars, WithoutTheMenusTheBoxesKeepTheirPlace)
{
    // A program folder without the menu resources: the bars cannot be made
    // (the menu bar comes first), the window opens with the boxes usable.
    QDir(dir.filePath(QStringLiteral("menus"))).removeRecursively();
    MDIFrmMain& w = openWindow();
    EXPECT_FALSE(w.TbrMain());
    EXPECT_FALSE(w.m_cTbrMain());
    ASSERT_TRUE(w.Rebar());
    ASSERT_TRUE(WaitFor([&] { return w.cmbAdd()->width() > 100; }));
    EXPECT_TRUE(w.cmbAdd()->isVisible());
    EXPECT_GE(w.cmbAdd()->mapTo(&w, QPoint(0, 0)).y(), w.Rebar()->mapTo(&w, QPoint(0, 0)).y() + w.Rebar()->height());
    // The tab strip stands in its band.
    EXPECT_EQ(w.findChild<QWidget*>(QStringLiteral("pctTabs"))->parentWidget(), w.Rebar());
}

TEST_F(MainBars, SkinOrBuiltInImages)
{
    struct Case {
        const char* ini;
        int cell;       // main toolbar
        int searchCell; // search toolbar
    };
    // vIvori: 24 x 24 cells; small: 16 x 16; no theme: the built-in strips
    // (main toolbar 24 x 24 with its disabled look, search toolbar 16 x 16).
    const Case cases[] = {{"[Visual]\ngUseTheme=1\ngUseThemeName=small\n", 16, 16},
                          {"[Visual]\ngUseTheme=1\ngUseThemeName=vIvori\n", 24, 24},
                          {"[Visual]\ngUseTheme=0\ngUseThemeName=vIvori\n", 24, 16},
                          {"[Visual]\ngUseTheme=1\ngUseThemeName=nosuchtheme\n", 24, 16}};
    for (const Case& c : cases) {
        writeIni(QString::fromUtf8(c.ini));
        MDIFrmMain& w = openWindow();
        const QImage back = w.TbrMain()->GetImage(Tb::ImgNormal, 1);
        EXPECT_EQ(back.size(), QSize(c.cell, c.cell)) << c.ini;
        EXPECT_FALSE(w.TbrMain()->GetImage(Tb::ImgDisabled, 1).isNull()) << c.ini;
        // The picture is drawn, not an empty cell.
        int opaque = 0;
        for (int y = 0; y < back.height(); ++y)
            for (int x = 0; x < back.width(); ++x) opaque += qAlpha(back.pixel(x, y)) > 0;
        EXPECT_GT(opaque, c.cell) << c.ini;
        EXPECT_EQ(w.TbrSearch()->GetImage(Tb::ImgNormal, 0).width(), c.searchCell) << c.ini;
        closeWindow();
    }
}

TEST_F(MainBars, SavedButtonPlacesAndTheirSaveForms)
{
    writeIni(QStringLiteral("[Visual]\ngUseTheme=0\n[ToolbarButton]\nMainTbrButton=1,0,-3,3,4,5,6,7,8,9\n"
                            "SmallTbrButton=7,6,5,4,3,2,1,0\n[Other]\nLockPresentWeb=1\n"));
    MDIFrmMain& w = openWindow();
    EXPECT_EQ(w.TbrMain()->FindButton(0, false), 103);
    EXPECT_EQ(w.TbrMain()->FindButton(1, false), 102);
    EXPECT_TRUE(w.TbrMain()->GetButtonState(104) & Tb::TBSTATE_HIDDEN);
    EXPECT_EQ(w.TbrSmall()->FindButton(0, false), 108);
    EXPECT_EQ(w.TbrSmall()->FindButton(7, false), 101);
    EXPECT_TRUE(w.TbrSmall()->IsButtonChecked(107));
    EXPECT_FALSE(w.TbrSmall()->IsButtonChecked(108));

    const auto save = settingsServices().toolbarSavePositions;
    ASSERT_TRUE(save);
    EXPECT_EQ(save(QStringLiteral("main")).value_or(QStringList()).join(u','), QStringLiteral("1,0,-3,3,4,5,6,7,8,9"));
    EXPECT_EQ(save(QStringLiteral("small")).value_or(QStringList()).join(u','), QStringLiteral("7,6,5,4,3,2,1,0"));
    EXPECT_FALSE(save(QStringLiteral("other")));
    // The small band is fitted to the toolbar's buttons.
    const int index = rebar().IdToIndex(104);
    CmnRect r;
    rebar().SendRebarMessage(Rb::RB_GETRECT, index, reinterpret_cast<qintptr>(&r));
    EXPECT_GE(r.Right - r.Left, w.MeasureToolbar(w.TbrSmall()));
    closeWindow();
    // Once the window is gone there is nothing to save.
    EXPECT_FALSE(save(QStringLiteral("main")));
}

TEST_F(MainBars, CustomisingDialogRearrangesTheToolbars)
{
    writeIni(QStringLiteral("[Visual]\ngUseTheme=0\n"));
    MDIFrmMain& w = openWindow();
    const int before = w.MeasureToolbar(w.TbrSmall());
    answerNextModal<frmCmsToolbar>([](frmCmsToolbar* d) {
        d->lstSmallTbr->item(0)->setCheckState(Qt::Unchecked);
        d->lstMainTbr->setCurrentRow(0);
        d->cmdMoveDown[0]->click();
        d->cmdOk->click();
    });
    w.ShowToolbarCustomizer();
    EXPECT_TRUE(w.TbrSmall()->GetButtonState(101) & Tb::TBSTATE_HIDDEN);
    EXPECT_EQ(w.TbrMain()->FindButton(0, false), 103);
    // The small toolbar is narrower, and its band was fitted again.
    EXPECT_LT(w.MeasureToolbar(w.TbrSmall()), before);
    const auto save = settingsServices().toolbarSavePositions;
    EXPECT_EQ(save(QStringLiteral("small")).value_or(QStringList()).first(), QStringLiteral("-1"));
    EXPECT_EQ(save(QStringLiteral("main")).value_or(QStringList()).mid(0, 2).join(u','), QStringLiteral("1,0"));
}

TEST_F(MainBars, SwitchesMarksAndBands)
{
    writeIni(QStringLiteral("[Visual]\ngUseTheme=0\n[Toolbar]\ngShowSearchbar=0\ngShowSmallToolbar=0\ngLockToolBar=0\n"));
    // The start procedure reads the bar switches before the window exists.
    LoadToolbarSettings();
    MDIFrmMain& w = openWindow();
    // Applied at start from [Toolbar].
    EXPECT_FALSE(bandShown(105));
    EXPECT_FALSE(bandShown(104));
    EXPECT_TRUE(bandShown(101));
    EXPECT_FALSE(checked(16));
    EXPECT_TRUE(checked(14));
    EXPECT_FALSE(w.Rebar()->IsLocked());

    w.ToggleMainToolbar();
    EXPECT_EQ(appGlobals().gShowMainToolbar, 0);
    EXPECT_FALSE(bandShown(101));
    EXPECT_FALSE(checked(14));
    w.ToggleSearchBar();
    EXPECT_EQ(appGlobals().gShowSearchbar, -1);
    EXPECT_TRUE(bandShown(105));
    EXPECT_TRUE(checked(16));

    // Full-screen mode: the band toggles do nothing, the lock still works.
    mainGlobals().gFullScreen = true;
    w.ToggleAddressBar();
    w.ToggleTabBar();
    EXPECT_EQ(appGlobals().gShowAddressbar, -1);
    EXPECT_TRUE(bandShown(102));
    EXPECT_TRUE(bandShown(103));
    w.ToggleLockToolbar();
    EXPECT_TRUE(w.Rebar()->IsLocked());
    EXPECT_TRUE(checked(21));
    mainGlobals().gFullScreen = false;

    // The status bar's holder, found by its name, follows its switch.
    auto* status = w.findChild<QWidget*>(QStringLiteral("pctHoldStatus"));
    if (!status) {
        status = new QWidget(&w);
        status->setObjectName(QStringLiteral("pctHoldStatus"));
    }
    appGlobals().gShowStatusbar = 0;
    w.ApplyBarVisibility();
    EXPECT_FALSE(status->isVisible());
    EXPECT_FALSE(checked(19));
    appGlobals().gShowStatusbar = -1;
    w.ApplyBarVisibility();
    EXPECT_TRUE(status->isVisible());

    // Tab area below the pages: its band stays hidden here.
    appGlobals().gTabDownBar = -1;
    w.ApplyBarVisibility();
    EXPECT_FALSE(bandShown(103));
    EXPECT_TRUE(checked(506));
    // There the tab toggle shows and hides the bottom holder, not the band.
    ASSERT_NE(appGlobals().gShowTabsbar, 0);
    w.pctHoldTabBottom()->show();
    w.ToggleTabBar();
    EXPECT_FALSE(w.pctHoldTabBottom()->isVisible());
    EXPECT_FALSE(checked(17));
    w.ToggleTabBar();
    EXPECT_TRUE(w.pctHoldTabBottom()->isVisible());
    EXPECT_FALSE(bandShown(103));
    w.pctHoldTabBottom()->hide();
    appGlobals().gTabDownBar = 0;
    w.ApplyBarVisibility();
    EXPECT_TRUE(bandShown(103));
}

TEST_F(MainBars, BandLayoutComesBackAfterARestart)
{
    writeIni(QStringLiteral("[Visual]\ngUseTheme=0\n"));
    {
        MDIFrmMain& w = openWindow();
        // Address bar to the first row's front, search bar on a row of its
        // own, the main toolbar hidden, the tab area switched off.
        rebar().SendRebarMessage(Rb::RB_MOVEBAND, rebar().IdToIndex(102), 0);
        rebar().SetBandStyle(rebar().IdToIndex(105), Rb::RBBS_BREAK, true);
        w.ToggleMainToolbar();
        w.ToggleTabBar();
    }
    const QList<int> order = bandIds();
    closeWindow();
    const QString ini = readIni();
    EXPECT_TRUE(ini.contains(QStringLiteral("pDefault=0"))) << ini.toStdString();
    EXPECT_TRUE(ini.contains(QStringLiteral("pAddress=0,"))) << ini.toStdString();

    // The next start reads [Toolbar] (all shown) and then the saved layout.
    resetAppGlobals();
    appGlobals().gAppPath = dir.path() + QLatin1Char('/');
    openWindow();
    EXPECT_EQ(bandIds(), order);
    EXPECT_EQ(bandIds().first(), 102);
    EXPECT_TRUE(rebar().GetBandStyle(rebar().IdToIndex(105)) & Rb::RBBS_BREAK);
    EXPECT_FALSE(bandShown(101));
    EXPECT_FALSE(bandShown(103));
    EXPECT_EQ(appGlobals().gShowMainToolbar, 0);
    EXPECT_EQ(appGlobals().gShowTabsbar, 0);
    EXPECT_FALSE(checked(14));
    EXPECT_FALSE(checked(17));
    EXPECT_TRUE(checked(15));
    EXPECT_TRUE(bandShown(200));
}

// Whether the handler opened a menu: a timer that fires inside the menu's
// loop notices it and closes the menu again.
template <typename F> bool opensMenu(F&& handler)
{
    bool opened = false;
    QTimer::singleShot(0, [&] {
        opened = CurrentMenuOwner() != nullptr;
        EndMenu();
    });
    handler();
    QCoreApplication::processEvents();
    return opened;
}

TEST_F(MainBars, ChevronOnlyForTheMenuBar)
{
    writeIni(QStringLiteral("[Visual]\ngUseTheme=0\n"));
    MDIFrmMain& w = openWindow();
    EXPECT_FALSE(opensMenu([&] { w.m_cRebar_ChevronPushed(104, 1, 0, 0, 10, 10); }));
    // Every menu-bar button fits: no menu.
    EXPECT_FALSE(opensMenu([&] { w.PopChevronMenu(0, 0); }));
    // A menu bar too narrow for its buttons hides the rest in the menu.
    w.TbrMainMenu()->resize(60, w.TbrMainMenu()->height());
    EXPECT_TRUE(opensMenu([&] { w.m_cRebar_ChevronPushed(200, 0, 0, 0, 10, 10); }));
    // The back and forward menus need a page.
    const int active = mainGlobals().gActivePage;
    mainGlobals().gActivePage = 0;
    EXPECT_FALSE(opensMenu([&] { w.m_cTbrMain_DropDown(102, 0, 0, 10, 10); }));
    EXPECT_FALSE(opensMenu([&] { w.m_cTbrMain_DropDown(103, 0, 0, 10, 10); }));
    mainGlobals().gActivePage = active;
    // The site menus open under their buttons.
    EXPECT_TRUE(opensMenu([&] { w.m_cTbrMain_DropDown(121, 0, 0, 10, 10); }));
    // The main menu keeps its sub-menus afterwards.
    const HMENU mm = uikitGlobals().gMainMenu;
    for (int i = 0; i < GetMenuItemCount(mm); ++i) EXPECT_TRUE(IsMenu(GetSubMenu(mm, i))) << i;
}

TEST_F(MainBars, AddressBoxNeverBelowItsMinimum)
{
    writeIni(QStringLiteral("[Visual]\ngUseTheme=0\n"));
    MDIFrmMain& w = openWindow();
    w.m_cTbrAddress_OnSize(10, 24);
    const CmnRect r = w.TbrAddress()->GetButtonRect(101);
    EXPECT_EQ(r.Right - r.Left, 30);
    EXPECT_EQ(w.cmbAdd()->width(), 24);
    EXPECT_EQ(w.cmbAdd()->x(), 5);
}

TEST_F(MainBars, SmallToolbarToggles)
{
    writeIni(QStringLiteral("[Visual]\ngUseTheme=0\n"));
    MDIFrmMain& w = openWindow();
    ASSERT_TRUE(WaitFor([] { return mainGlobals().gActivePage > 0; }));
    w.TbrSmall()->CheckButton(107, true);
    w.m_cTbrSmall_ButtonClick(107);
    EXPECT_EQ(appGlobals().gLockPresentWeb, 1);
    w.TbrSmall()->CheckButton(107, false);
    w.m_cTbrSmall_ButtonClick(107);
    EXPECT_EQ(appGlobals().gLockPresentWeb, 0);

    frmBrowser* page = mainGlobals().gPages[size_t(mainGlobals().gActivePage)]->webForm;
    w.TbrSmall()->CheckButton(108, true);
    w.m_cTbrSmall_ButtonClick(108);
    EXPECT_EQ(page->IsAllOpenNew, 1);
    w.TbrSmall()->CheckButton(108, false);
    w.m_cTbrSmall_ButtonClick(108);
    EXPECT_EQ(page->IsAllOpenNew, 0);

    // Docking toggle of the side panel tracks its button.
    w.TbrSidebar()->CheckButton(104, false);
    w.m_cTbrSidebar_ButtonClick(104);
    EXPECT_EQ(w.gSidebarDocked, 0);
    w.TbrSidebar()->CheckButton(104, true);
    w.m_cTbrSidebar_ButtonClick(104);
    EXPECT_EQ(w.gSidebarDocked, 1);
}

// Chooses the n-th item of the next pop-up menu with the keyboard.
void chooseInNextMenu(int n)
{
    QTimer::singleShot(0, [n] {
        QWidget* menu = QApplication::activePopupWidget();
        if (!menu) return;
        for (int i = 0; i < n; ++i) QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
}

TEST_F(MainBars, SmallToolbarMenusActOnAllPages)
{
    writeIni(QStringLiteral("[Visual]\ngUseTheme=0\n"));
    MDIFrmMain& w = openWindow();
    MainGlobals& g = mainGlobals();
    ASSERT_TRUE(WaitFor([&] { return g.gActivePage > 0; }));
    // "反向" with one page open closes nothing.
    chooseInNextMenu(1);
    w.m_cTbrSmall_DropDown(105, 0, 0, 10, 10);
    EXPECT_EQ(g.gPageCount, 1);

    for (int i = 0; i < 2; ++i) {
        bool back = false;
        ASSERT_GT(w.NewWebbrowser(QStringLiteral("about:blank#%1").arg(i), nullptr, back, false, -1, false), 0);
    }
    ASSERT_EQ(g.gPageCount, 3);
    const auto maximised = [&w] {
        int n = 0;
        for (QMdiSubWindow* sub : w.mdiArea()->subWindowList()) n += sub->isMaximized();
        return n;
    };
    // The page in front: the top of the page windows' stacking order.
    const auto front = [&w]() -> QWidget* {
        const QList<QMdiSubWindow*> stack = w.mdiArea()->subWindowList(QMdiArea::StackingOrder);
        return stack.isEmpty() ? nullptr : stack.last()->widget();
    };
    // The current page is the second of three, not the newest nor the
    // oldest; the third's window is minimised ("all" includes it).
    auto* other = qobject_cast<QMdiSubWindow*>(g.gPages[size_t(w.SlotAtPosition(3))]->webForm->FrameWindow());
    ASSERT_TRUE(other);
    const auto minimiseTheThirdAndChooseTheSecond = [&] {
        other->showMinimized();
        w.SwitchTabs(w.SlotAtPosition(2), g.gActivePage);
        return WaitFor([&] { return g.gActivePage == w.SlotAtPosition(2); }) && other->isMinimized();
    };
    ASSERT_TRUE(minimiseTheThirdAndChooseTheSecond());
    const int current = g.gActivePage;
    ASSERT_EQ(front(), g.gPages[size_t(current)]->webForm.data());
    // "还原所有(&R)": no page window stays maximised or minimised; the
    // current page stays in front and current.
    chooseInNextMenu(1);
    w.m_cTbrSmall_DropDown(104, 0, 0, 10, 10);
    EXPECT_EQ(maximised(), 0);
    EXPECT_FALSE(other->isMinimized());
    EXPECT_EQ(g.gActivePage, current);
    EXPECT_EQ(front(), g.gPages[size_t(current)]->webForm.data());
    // "最大化所有(&X)": every page window is shown maximised, the minimised
    // one too, the current page in front; page activation is ignored only
    // while they change.
    ASSERT_TRUE(minimiseTheThirdAndChooseTheSecond());
    ASSERT_EQ(front(), g.gPages[size_t(current)]->webForm.data());
    chooseInNextMenu(2);
    w.m_cTbrSmall_DropDown(104, 0, 0, 10, 10);
    EXPECT_EQ(maximised(), 3);
    EXPECT_FALSE(other->isMinimized());
    EXPECT_EQ(g.gActivePage, current);
    EXPECT_EQ(front(), g.gPages[size_t(current)]->webForm.data());
    EXPECT_TRUE(w.mdiArea()->activeSubWindow() && w.mdiArea()->activeSubWindow()->isMaximized());
    EXPECT_FALSE(g.gNoPageActivate);

    // "反向": every page but the current one closes.
    chooseInNextMenu(1);
    w.m_cTbrSmall_DropDown(105, 0, 0, 10, 10);
    EXPECT_EQ(g.gPageCount, 1);
    EXPECT_TRUE(g.gPages[size_t(current)]);
}

TEST_F(MainBars, ReopenClosedPagesNewestFirst)
{
    writeIni(QStringLiteral("[Visual]\ngUseTheme=0\n"));
    MDIFrmMain& w = openWindow();
    MainGlobals& g = mainGlobals();
    // Nothing closed yet: nothing opens.
    w.m_cTbrMain_ButtonClick(110);
    EXPECT_EQ(g.gPageCount, 1);

    const QStringList addresses{"about:blank#one", "about:blank#two", "about:blank#three"};
    for (const QString& a : addresses) {
        bool back = false;
        const int slot = w.NewWebbrowser(a, nullptr, back, false, -1, false);
        ASSERT_GT(slot, 0);
        ASSERT_TRUE(WaitFor([&] { return g.gPages[size_t(slot)]->webForm->GetWebUrl() == a; }));
        w.UnloadBrowser(slot);
    }
    ASSERT_EQ(g.gPageCount, 1);
    QStringList reopened;
    for (int i = 0; i < 4; ++i) {
        w.m_cTbrMain_ButtonClick(110);
        ASSERT_EQ(g.gPageCount, 2 + i);
        const int slot = w.SlotAtPosition(g.gPageCount);
        ASSERT_TRUE(WaitFor([&] { return !g.gPages[size_t(slot)]->webForm->GetWebUrl().isEmpty(); }));
        reopened.append(g.gPages[size_t(slot)]->webForm->GetWebUrl());
    }
    EXPECT_EQ(reopened, (QStringList{"about:blank#three", "about:blank#two", "about:blank#one", "about:blank#three"}));
}

} // namespace
