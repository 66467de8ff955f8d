// The side panel and the URL slider as the user works them (Xvfb): the
// panel shown from the View menu, floated and docked with its toolbar's
// toggle, found floating where it was after a restart; the slider stepping
// over three local pages.
#include "mainwindow/BarsFixture.h"

#include "favorites/frmFloatFavorite.h"
#include "favorites/frmSlide.h"
#include "pagehost/cLBrowser.h"
#include "pagehost/frmBrowser.h"
#include "platform/cmnctrl_toolbar.h"
#include "platform/cmnctrl_views.h"
#include "support/HttpTestServer.h"
#include "support/Wait.h"
#include "uikit/UikitGlobals.h"
#include "uikit/cPopMenu.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

namespace {

class SidePanelGui : public BarsFixture {
protected:
    MDIFrmMain& openActiveWindow()
    {
        MDIFrmMain& w = openWindow();
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.windowHandle()));
        return w;
    }
    // A click on the side panel toolbar's button, where it is drawn now.
    void clickSidebarButton(int id)
    {
        CmnToolbar* bar = main->TbrSidebar();
        ASSERT_TRUE(bar && bar->isVisible());
        const CmnRect r = bar->GetButtonRect(id);
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
    }
    bool floating() const
    {
        frmFloatFavorite* f = main->FloatFavorite();
        return f && f->isVisible() && main->pctHoldFavorite()->parentWidget() == f->Client()
            && !main->pctSideBar()->isVisible() && main->gSidebarDocked == 0;
    }
    bool docked() const
    {
        frmFloatFavorite* f = main->FloatFavorite();
        return (!f || !f->isVisible()) && main->pctSideBar()->isVisible()
            && main->pctHoldFavorite()->parentWidget() == main->pctSideBar() && main->gSidebarDocked == 1;
    }
};

} // namespace

TEST_F(SidePanelGui, DockFloatDockWithTheMouseAndFindItAfterARestart)
{
    writeIni(QStringLiteral("[Sidebar]\nState=2\nleft=300\ntop=200\nw=220\nh=420\n"));
    MDIFrmMain& w = openActiveWindow();
    ASSERT_TRUE(WaitFor([&] { return floating(); }));
    EXPECT_EQ(w.FloatFavorite()->pos(), QPoint(300, 200));
    EXPECT_EQ(w.ShowFavorite(), -84);
    EXPECT_TRUE(w.TvwFav()->isVisible());

    clickSidebarButton(104);
    ASSERT_TRUE(WaitFor([&] { return docked(); }));
    EXPECT_GE(w.pctSideBar()->width() * 15, w.gSidebarToolbarWidth);
    EXPECT_LE(w.pctSideBar()->width() * 15, 3 * w.gSidebarToolbarWidth);
    clickSidebarButton(104);
    ASSERT_TRUE(WaitFor([&] { return floating(); }));
    w.FloatFavorite()->move(410, 260);
    ASSERT_TRUE(WaitFor([&] { return w.FloatFavorite()->pos() == QPoint(410, 260); }));
    // The View menu's "收藏夹" shows the favourites band: checked.
    appGlobals().gLastMenuSelect = uikitGlobals().gSidebarMenu->hwnd();
    w.SubCls_WM_COMMAND(84);
    EXPECT_EQ(w.ShowFavorite(), 84);
    EXPECT_TRUE(uikitGlobals().gSidebarMenu->GetItemState(84) & MF_CHECKED);

    closeWindow();
    EXPECT_TRUE(readIni().contains(QStringLiteral("State= 2")));
    EXPECT_TRUE(readIni().contains(QStringLiteral("left= 410")));
    MDIFrmMain& again = openActiveWindow();
    ASSERT_TRUE(WaitFor([&] { return floating(); }));
    EXPECT_EQ(again.FloatFavorite()->pos(), QPoint(410, 260));

    // Closing the floating window hides the panel; the next start has none.
    again.FloatFavorite()->close();
    EXPECT_TRUE(WaitFor([&] { return !again.FloatFavorite()->isVisible(); }));
    EXPECT_EQ(again.ShowFavorite(), 0);
    closeWindow();
    EXPECT_TRUE(readIni().contains(QStringLiteral("State= 0")));
}

TEST_F(SidePanelGui, FloatedFromTheToolbarItOpensWhereTheSettingsSay)
{
    // Docked at the start, the floating place and size at their defaults.
    writeIni(QStringLiteral("[Sidebar]\nState=1\n"));
    MDIFrmMain& w = openActiveWindow();
    ASSERT_TRUE(WaitFor([&] { return docked(); }));
    clickSidebarButton(104);
    ASSERT_TRUE(WaitFor([&] { return floating(); }));
    frmFloatFavorite* f = w.FloatFavorite();
    EXPECT_TRUE(WaitFor([&] { return f->pos() == QPoint(10, 100) && f->size() == QSize(200, 400); }))
        << f->pos().x() << "," << f->pos().y() << " " << f->width() << "x" << f->height();
    // Floated again later, it comes back where the user left it.
    f->move(150, 120);
    ASSERT_TRUE(WaitFor([&] { return f->pos() == QPoint(150, 120); }));
    clickSidebarButton(104);
    ASSERT_TRUE(WaitFor([&] { return docked(); }));
    clickSidebarButton(104);
    ASSERT_TRUE(WaitFor([&] { return floating(); }));
    EXPECT_EQ(f->pos(), QPoint(150, 120));
    closeWindow();
    EXPECT_TRUE(readIni().contains(QStringLiteral("left= 150")));
}

TEST_F(SidePanelGui, DockedPanelComesBackDockedWithItsWidthClamped)
{
    writeIni(QStringLiteral("[Sidebar]\nState=1\nWidth=99999\n"));
    MDIFrmMain& w = openActiveWindow();
    ASSERT_TRUE(WaitFor([&] { return docked(); }));
    EXPECT_EQ(w.pctSideBar()->width() * 15, 3 * w.gSidebarToolbarWidth);
    // The toolbar's last buttons stand at its right edge, inside the panel.
    CmnToolbar* bar = w.TbrSidebar();
    EXPECT_LE(bar->GetButtonRect(105).Right, bar->width()) << bar->width() << " " << w.gSidebarToolbarWidth;
    EXPECT_GE(bar->GetButtonRect(105).Right, bar->width() - 12) << bar->width();
    EXPECT_GT(bar->GetButtonRect(104).Left, bar->GetButtonRect(102).Right);
    // The panel toolbar's close button hides it.
    clickSidebarButton(105);
    EXPECT_TRUE(WaitFor([&] { return !w.pctSideBar()->isVisible(); }));
    EXPECT_EQ(w.ShowFavorite(), 0);
}

TEST_F(SidePanelGui, SliderStepsOverThreeLocalPages)
{
    HttpTestServer server;
    ASSERT_TRUE(server.start());
    for (int i = 1; i <= 3; ++i)
        server.setPage(QStringLiteral("/p%1.htm").arg(i).toLatin1(), "<title>p</title>page");
    MDIFrmMain& w = openActiveWindow();
    w.ShowUrlSlider();
    frmSlide* slide = w.UrlSlider();
    ASSERT_TRUE(slide && slide->isVisible());
    QTest::mouseClick(slide->txtSlideUrl(), Qt::LeftButton);
    QTest::keyClicks(slide->txtSlideUrl(), server.url(QStringLiteral("/p(*).htm")).toString());
    slide->txtPos()->setText(QStringLiteral("1"));
    // Letters do not go into a number box.
    slide->txtGap()->setFocus();
    slide->txtGap()->selectAll();
    QTest::keyClicks(slide->txtGap(), QStringLiteral("x1y"));
    EXPECT_EQ(slide->txtGap()->text(), QStringLiteral("1"));
    auto* next = slide->findChild<QPushButton*>(QStringLiteral("cmdNext"));
    auto* pre = slide->findChild<QPushButton*>(QStringLiteral("cmdPre"));
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return server.wasRequested("/p2.htm"); }, 20000));
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return server.wasRequested("/p3.htm"); }, 20000));
    EXPECT_EQ(slide->txtPos()->text(), QStringLiteral("3"));
    QTest::mouseClick(pre, Qt::LeftButton);
    EXPECT_EQ(slide->txtPos()->text(), QStringLiteral("2"));
    EXPECT_TRUE(WaitFor([&] { return server.requestsFor("/p2.htm").size() >= 2; }, 20000));
    // The compact form keeps the two step buttons.
    QTest::mouseClick(slide->findChild<QPushButton*>(QStringLiteral("cmdHideSetup")), Qt::LeftButton);
    EXPECT_TRUE(slide->Compact());
    EXPECT_TRUE(next->isVisible());
    EXPECT_FALSE(slide->txtSlideUrl()->isVisible());
    EXPECT_LT(slide->width(), 120);
}
