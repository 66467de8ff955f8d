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
#include "support/MenuScript.h"
#include "support/Wait.h"
#include "support/X11Windows.h"
#include "uikit/UikitGlobals.h"
#include "uikit/cButtonBar.h"
#include "uikit/cPopMenu.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>
#include <QtTest/QTest>
#include <functional>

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

namespace {

// Several pages in a real window manager (openbox), worked with the X
// server's own pointer and keys as a user works them.
class SidePanelKeepsThePage : public SidePanelGui {
protected:
    void SetUp() override
    {
        SidePanelGui::SetUp();
        ASSERT_TRUE(X11Windows::onX11()) << "runs on the xcb platform";
        ASSERT_TRUE(x.connected());
        ASSERT_TRUE(x.startWindowManager()) << "openbox (scripts/install-deps) is needed";
        ASSERT_TRUE(server.start());
        // Each page names itself in its title, and names there each key it hears.
        server.setHandler("/p.html", [](const HttpTestServer::Request& r) {
            HttpTestServer::Response resp;
            const QByteArray n = r.path.mid(r.path.indexOf("n=") + 2);
            resp.body = "<html><head><title>P" + n + "</title></head><body>page " + n
                + "<script>document.onkeydown=function(e){document.title='P" + n
                + " key '+e.key;};</script></body></html>";
            return resp;
        });
    }
    // Opens page n of the server in a new tab, loaded; its slot.
    int openPage(int n)
    {
        bool back = false;
        const QString address = server.url(QStringLiteral("/p.html?n=%1").arg(n)).toString();
        const int slot = main->NewWebbrowser(address, nullptr, back, false, -1, false);
        EXPECT_GT(slot, 0);
        if (slot > 0)
            EXPECT_TRUE(WaitFor([&] { return page(slot)->webMe()->LocationName() == QStringLiteral("P%1").arg(n); }, 30000));
        return slot;
    }
    static frmBrowser* page(int slot) { return mainGlobals().gPages[size_t(slot)]->webForm; }
    static bool click(QWidget* w, QPoint at)
    {
        const QPoint global = w->mapToGlobal(at);
        return X11Windows::xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
                                    QStringLiteral("click"), QStringLiteral("1")});
    }
    static bool clickMiddle(QWidget* w) { return click(w, w->rect().center()); }
    bool clickPanelButton(int id)
    {
        CmnToolbar* bar = main->TbrSidebar();
        if (!bar || !bar->isVisible())
            return false;
        const CmnRect r = bar->GetButtonRect(id);
        return click(bar, QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
    }
    // The user, typing in the address box, brings the page to the front
    // with a click on its tab.
    bool toTheFront(int slot)
    {
        QLineEdit* box = main->cmbAdd()->lineEdit();
        if (!clickMiddle(box) || !WaitFor([&] { return box->hasFocus(); }))
            return false;
        const cButtonRef tab = main->TabBar()->GetButtonByIndex(main->PositionOfSlot(slot));
        return tab && click(main->TabBar(), QPoint(tab->left() + tab->width() / 3, tab->height() / 2))
            && WaitFor([&] { return mainGlobals().gActivePage == slot; });
    }
    // 查看 > 侧边栏 > 收藏夹 with the mouse and the menus' keys.
    bool showFromTheViewMenu()
    {
        CmnToolbar* bar = main->TbrMainMenu();
        int view = -1;
        for (int i = 0; i < bar->ButtonCount() && view < 0; ++i) {
            const int id = bar->FindButton(i, false);
            if (bar->GetButtonText(id).startsWith(QStringLiteral("查看")))
                view = id;
        }
        if (view < 0)
            return false;
        const CmnRect r = bar->GetButtonRect(view);
        QWidget* first = nullptr;
        Script script;
        script.add(QStringLiteral("查看"), [] { return true; },
                   [&] { click(bar, QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2)); });
        script.add(QStringLiteral("侧边栏"), [&] { return (first = QApplication::activePopupWidget()) != nullptr; },
                   [] { X11Windows::xdotool({QStringLiteral("key"), QStringLiteral("s")}); });
        script.add(QStringLiteral("收藏夹"),
                   [&] { return QApplication::activePopupWidget() && QApplication::activePopupWidget() != first; },
                   [] { X11Windows::xdotool({QStringLiteral("key"), QStringLiteral("f")}); });
        script.add(QStringLiteral("shown"), [&] {
            return !QApplication::activePopupWidget() && main->ShowFavorite() == 84 && main->TvwFav()->isVisible();
        });
        QString stuck;
        const bool ok = script.run(&stuck);
        EXPECT_TRUE(ok) << stuck.toStdString();
        return ok;
    }
    // A key pressed now reaches the page in the slot.
    bool keyReaches(int slot, const char* key)
    {
        X11Windows::xdotool({QStringLiteral("key"), QString::fromLatin1(key)});
        const QString want = page(slot)->webMe()->LocationName().section(u' ', 0, 0) + QStringLiteral(" key ")
            + QString::fromLatin1(key);
        return WaitFor([&] { return page(slot)->webMe()->LocationName() == want; }, 20000);
    }

    X11Windows x;
    HttpTestServer server;
};

} // namespace

TEST_F(SidePanelKeepsThePage, EveryWayOfHidingThePanelKeepsThePageInFrontWithTheKeyboard)
{
    MDIFrmMain& w = openActiveWindow();
    // A blank first page, then three of the server.
    const int second = openPage(1);
    const int third = openPage(2);
    openPage(3);
    ASSERT_GT(third, 0);
    auto treeHasTheKeyboard = [&] {
        const QWidget* f = QApplication::focusWidget();
        return docked() && f && (f == w.TvwFav() || w.TvwFav()->isAncestorOf(f));
    };
    auto floatingActive = [&] { return floating() && w.FloatFavorite()->isActiveWindow(); };
    // The user works in the floating panel: a click into its tree.
    auto intoTheFloatingTree = [&] { return clickMiddle(w.TvwFav()) && WaitFor(floatingActive); };
    struct Road {
        const char* name;
        int slot;
        std::function<bool()> inPanel; // the keyboard in the panel once it shows
        std::function<bool()> hide;
        std::function<bool()> after;
        const char* key;
    };
    const Road roads[] = {
        {"the docked panel's ×", second, treeHasTheKeyboard, [&] { return clickPanelButton(105); },
         [&] { return !w.pctSideBar()->isVisible() && w.ShowFavorite() == 0; }, "a"},
        {"floating it", third, treeHasTheKeyboard, [&] { return clickPanelButton(104); }, [&] { return floating(); },
         "b"},
        {"the floating panel's ×", second, intoTheFloatingTree, [&] { return clickPanelButton(105); },
         [&] { return !w.FloatFavorite()->isVisible() && w.ShowFavorite() == 0; }, "c"},
        {"closing the floating window", third, intoTheFloatingTree,
         [&] { return X11Windows::xdotool({QStringLiteral("key"), QStringLiteral("alt+F4")}); },
         [&] { return !w.FloatFavorite()->isVisible() && w.ShowFavorite() == 0; }, "d"},
        {"docking it", second, intoTheFloatingTree, [&] { return clickPanelButton(104); }, [&] { return docked(); }, "e"},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        ASSERT_TRUE(toTheFront(road.slot));
        ASSERT_TRUE(showFromTheViewMenu());
        ASSERT_TRUE(WaitFor(road.inPanel));
        // The panel has the keyboard; the page stays in front.
        EXPECT_EQ(mainGlobals().gActivePage, road.slot);
        ASSERT_TRUE(road.hide());
        ASSERT_TRUE(WaitFor(road.after));
        ASSERT_TRUE(WaitFor([&] { return w.isActiveWindow(); }));
        EXPECT_EQ(mainGlobals().gActivePage, road.slot);
        EXPECT_EQ(w.mdiArea()->activeSubWindow(), page(road.slot)->FrameWindow());
        EXPECT_TRUE(keyReaches(road.slot, road.key));
    }

    // Typing in the address box, the user closes the panel: the page stays
    // in front and the box keeps the keyboard.
    ASSERT_TRUE(toTheFront(third));
    ASSERT_TRUE(showFromTheViewMenu());
    QLineEdit* box = w.cmbAdd()->lineEdit();
    ASSERT_TRUE(clickMiddle(box) && WaitFor([&] { return box->hasFocus(); }));
    ASSERT_TRUE(clickPanelButton(105));
    ASSERT_TRUE(WaitFor([&] { return !w.pctSideBar()->isVisible(); }));
    EXPECT_EQ(mainGlobals().gActivePage, third);
    X11Windows::xdotool({QStringLiteral("key"), QStringLiteral("z")});
    EXPECT_TRUE(WaitFor([&] { return box->text().contains(u'z'); }, 20000)) << box->text().toStdString();
}
