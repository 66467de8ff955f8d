// Page and window commands of a real main window as a user meets them:
// cascaded pages stay visible and a tab click shows its page, File > 打开
// brings the file to the front, the progress box follows a stopped page, and
// 全部开启 / 全部关闭 set the current page and the pages opened after.
#include "CommandsFixture.h"

#include "support/DialogDriver.h"
#include "support/HttpTestServer.h"
#include "support/QStringPrinter.h"
#include "mainwindow/mPageTable.h"
#include "uikit/cButtonBar.h"

#include <QCursor>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSet>
#include <QTest>

namespace {

class PageCommandsGui : public CommandsFixture {
protected:
    void SetUp() override
    {
        CommandsFixture::SetUp();
        copyShippedResources(dir.path(), QStringLiteral("inc"));
        main->move(20, 20);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get(), 10000));
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get(), 10000));
    }
    static QMdiSubWindow* frameOf(int slot)
    {
        frmBrowser* f = page(slot);
        return f ? qobject_cast<QMdiSubWindow*>(f->FrameWindow()) : nullptr;
    }
    // The page window drawn on top at the middle of the page area.
    QMdiSubWindow* topAtCentre() const
    {
        QMdiArea* area = qobject_cast<QMdiArea*>(main->hMDIClient());
        const QPoint centre = area->viewport()->rect().center();
        const QList<QMdiSubWindow*> stack = area->subWindowList(QMdiArea::StackingOrder);
        for (qsizetype i = stack.size() - 1; i >= 0; --i)
            if (stack.at(i)->isVisible() && stack.at(i)->geometry().contains(centre))
                return stack.at(i);
        return nullptr;
    }
};

// Window > 层叠窗口 (73): every page keeps a size that shows it, each at a
// place of its own, and the current page (here the oldest) stays current and
// on top; a tab click brings its page on top.
TEST_F(PageCommandsGui, CascadedPagesStayVisibleAndATabClickShowsItsPage)
{
    MainGlobals& g = mainGlobals();
    const int first = g.gActivePage;
    const int second = open(QStringLiteral("about:blank#second"));
    const int third = open(QStringLiteral("about:blank#third"));
    ASSERT_TRUE(WaitFor([&] { return g.gActivePage == third; }));
    main->SwitchTabs(first, 0);
    ASSERT_TRUE(WaitFor([&] { return g.gActivePage == first && topAtCentre() == frameOf(first); }));
    fromMenu(popup(uikitGlobals().gWindowMenu), 73);
    QMdiArea* area = qobject_cast<QMdiArea*>(main->hMDIClient());
    const QSize room = area->viewport()->size();
    QSet<QPoint> places;
    for (int slot : {first, second, third}) {
        QMdiSubWindow* frame = frameOf(slot);
        ASSERT_TRUE(frame);
        EXPECT_TRUE(frame->isVisible());
        EXPECT_FALSE(frame->isMaximized());
        EXPECT_GE(frame->width(), room.width() / 2) << slot;
        EXPECT_GE(frame->height(), room.height() / 2) << slot;
        EXPECT_TRUE(QRect(QPoint(0, 0), room).contains(frame->geometry())) << slot;
        places.insert(frame->pos());
    }
    EXPECT_EQ(places.size(), 3);
    EXPECT_EQ(g.gActivePage, first);
    EXPECT_EQ(topAtCentre(), frameOf(first));
    EXPECT_EQ(area->activeSubWindow(), frameOf(first));

    // A click on the last tab: its page is current and drawn on top.
    const cButtonRef tab = main->TabBar()->GetButtonByIndex(main->PositionOfSlot(third));
    ASSERT_TRUE(tab);
    const QPoint at(tab->left() + tab->width() / 3, tab->height() / 2);
    QTest::mouseClick(main->TabBar(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(WaitFor([&] { return g.gActivePage == third; }));
    EXPECT_TRUE(WaitFor([&] { return topAtCentre() == frameOf(third); }));
    EXPECT_GE(frameOf(third)->width(), room.width() / 2);
}

// Window > 水平平铺 (74), 垂直平铺 (75) and 排列图标 (76) with three pages:
// the pages in tab order stand where the layout puts them; arranging icons
// moves only the minimised pages, along the bottom edge.
TEST_F(PageCommandsGui, TilingAndArrangingIconsPlaceThePagesInTabOrder)
{
    MainGlobals& g = mainGlobals();
    const int first = g.gActivePage;
    const int second = open(QStringLiteral("about:blank#second"));
    const int third = open(QStringLiteral("about:blank#third"));
    ASSERT_TRUE(WaitFor([&] { return g.gActivePage == third; }));
    QMdiArea* area = qobject_cast<QMdiArea*>(main->hMDIClient());
    const QSize room = area->viewport()->size();
    const QList<int> order{first, second, third};
    for (const auto& [id, horizontal] : {std::pair{74, true}, std::pair{75, false}}) {
        fromMenu(popup(uikitGlobals().gWindowMenu), id);
        const QList<QRect> want = TileGeometries(horizontal, 3, room);
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(frameOf(order[i]));
            EXPECT_EQ(frameOf(order[i])->geometry(), want[i]) << id << " " << i;
            EXPECT_TRUE(frameOf(order[i])->isVisible());
        }
        EXPECT_EQ(g.gActivePage, third);
    }
    const QRect tiled = frameOf(first)->geometry();
    frameOf(second)->showMinimized();
    frameOf(third)->showMinimized();
    fromMenu(popup(uikitGlobals().gWindowMenu), 76);
    const QRect a = frameOf(second)->geometry(), b = frameOf(third)->geometry();
    EXPECT_EQ(a.bottom(), room.height() - 1);
    EXPECT_EQ(a.left(), 0);
    EXPECT_EQ(b.top(), a.top());
    EXPECT_EQ(b.left(), a.right() + 1);
    EXPECT_EQ(frameOf(first)->geometry(), tiled);
}

// File > 打开 with LockPresentWeb 0: the file opens in a new page in front.
TEST_F(PageCommandsGui, OpenedFileComesToTheFront)
{
    MainGlobals& g = mainGlobals();
    appGlobals().gLockPresentWeb = 0;
    const QString file = dir.filePath(QStringLiteral("opened.html"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<html><head><title>Opened</title></head><body>x</body></html>");
    }
    const int before = g.gActivePage;
    // The pointer away from the main window: with no window manager, the
    // focus would otherwise follow the pointer back to it by chance.
    const QRect frame = main->frameGeometry();
    QCursor::setPos(frame.right() + 40, frame.bottom() + 40);
    answerNextModal<QFileDialog>([&](QFileDialog* d) {
        d->selectFile(file);
        if (auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(file);
        static_cast<QDialog*>(d)->accept();
    });
    fromKey(4);
    ASSERT_TRUE(WaitFor([&] { return g.gPageCount == 2; }));
    const int opened = main->SlotAtPosition(2);
    EXPECT_TRUE(WaitFor([&] { return pageUrl(opened).endsWith(QStringLiteral("opened.html")); }));
    // The main window has its activation back, and the page is still in
    // front.
    ASSERT_TRUE(WaitFor([&] { return main->isActiveWindow(); }));
    EXPECT_TRUE(WaitFor([&] { return g.gActivePage == opened; }));
    EXPECT_NE(g.gActivePage, before);
    EXPECT_EQ(topAtCentre(), frameOf(opened));
    // A window manager hands the activation elsewhere and back: the opened
    // page stays in front.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, 10000));
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get(), 10000));
    EXPECT_EQ(g.gActivePage, opened);
    EXPECT_EQ(topAtCentre(), frameOf(opened));
}

// Stop on a page that never finishes: the progress box goes with the load.
TEST_F(PageCommandsGui, ProgressBoxGoesWhenThePageIsStopped)
{
    HttpTestServer server;
    ASSERT_TRUE(server.start());
    MainGlobals& g = mainGlobals();
    QWidget* box = main->Pct_progress();
    ASSERT_TRUE(box);
    const int slot = open(server.url(QStringLiteral("/never")).toString());
    ASSERT_TRUE(WaitFor([&] { return g.gActivePage == slot && server.wasRequested("/never"); }));
    ASSERT_TRUE(WaitFor([&] { return box->isVisible(); }, 20000));
    ASSERT_TRUE(page(slot)->webMe());
    page(slot)->webMe()->Stop();
    EXPECT_TRUE(WaitFor([&] { return !page(slot)->webMe()->Busy(); }, 20000));
    EXPECT_TRUE(WaitFor([&] { return !box->isVisible(); }, 20000));
}

// 全部开启 and 全部关闭 of the download-control menu: the current page's seven
// switches and the program's, which new pages start from: after 全部关闭 a new
// page loads no picture, after 全部开启 it does.
TEST_F(PageCommandsGui, EnableAllSetsThePageAndNewPages)
{
    HttpTestServer server;
    ASSERT_TRUE(server.start());
    server.setPage("/pictured", "<html><body><img src=\"/pic.png\"></body></html>");
    AppGlobals& a = appGlobals();
    a.gDlctlDlActiveX = 0;
    frmBrowser* current = page(mainGlobals().gActivePage);
    ASSERT_TRUE(current);
    const HMENU dlctl = popup(uikitGlobals().gDlctlMenu);
    fromMenu(dlctl, 55);
    EXPECT_FALSE(current->DL_Image());
    EXPECT_FALSE(current->Dl_DlActiveX());
    EXPECT_EQ(a.gDlctlImage, 0);
    EXPECT_EQ(a.gDlctlScript, 0);
    const QString pictured = server.url(QStringLiteral("/pictured")).toString();
    const int dark = open(pictured);
    ASSERT_TRUE(WaitFor([&] { return pageUrl(dark) == pictured && !page(dark)->webMe()->Busy(); }, 20000));
    EXPECT_EQ(page(dark)->DownloadWord(), 0x780);
    EXPECT_FALSE(server.wasRequested("/pic.png"));

    fromMenu(popup(uikitGlobals().gDlctlMenu), 54);
    EXPECT_TRUE(page(dark)->DL_Image());
    EXPECT_EQ(a.gDlctlDlActiveX, -1);
    const int lit = open(pictured + QStringLiteral("?again"));
    ASSERT_TRUE(WaitFor([&] { return server.wasRequested("/pic.png"); }, 20000));
    EXPECT_EQ(page(lit)->DownloadWord(), 0x70);
}

} // namespace
