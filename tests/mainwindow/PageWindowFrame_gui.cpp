// The frame of a page window, used with the X server's own mouse
// (xdotool): among windows in the normal state a page window shows a caption
// with its page's title, moves by its caption, is sized by its edge, and its
// caption buttons close it as its tab does and maximise it (the caption
// goes, the page fills the area).
#include "CommandsFixture.h"

#include "favorites/cClosedPages.h"
#include "support/QStringPrinter.h"
#include "support/X11Windows.h"
#include "uikit/cButtonBar.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <QStyleOptionTitleBar>

namespace {

class PageWindowFrameGui : public CommandsFixture {
protected:
    void SetUp() override
    {
        if (!X11Windows::onX11() || !X11Windows::xdotool({QStringLiteral("version")}))
            GTEST_SKIP() << "needs the X server and xdotool";
        CommandsFixture::SetUp();
        main->move(0, 0);
        main->resize(1000, 760);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get(), 10000));
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get(), 10000));
        ASSERT_TRUE(WaitFor([] { return mainGlobals().gActivePage > 0; }));
    }
    static QMdiSubWindow* frame(int slot)
    {
        frmBrowser* f = page(slot);
        return f ? qobject_cast<QMdiSubWindow*>(f->FrameWindow()) : nullptr;
    }
    QMdiArea* area() const { return static_cast<QMdiArea*>(main->hMDIClient()); }
    // A place in the window, on the screen.
    static QPoint onScreen(QMdiSubWindow* sub, QPoint at) { return sub->mapToGlobal(at); }
    // Presses the left button at `from`, moves in steps to `to` and lets go.
    static void drag(QPoint from, QPoint to)
    {
        const auto xy = [](QPoint p) { return QStringList{QString::number(p.x()), QString::number(p.y())}; };
        ASSERT_TRUE(X11Windows::xdotool(QStringList{QStringLiteral("mousemove")} + xy(from)
                                        + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")}));
        for (int step = 1; step <= 4; ++step)
            ASSERT_TRUE(X11Windows::xdotool(QStringList{QStringLiteral("mousemove")}
                                            + xy(from + (to - from) * step / 4)));
        ASSERT_TRUE(X11Windows::xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    }
    // Comes to `at` as a hand does, from beside it (a caption button takes
    // a press only where the pointer was seen to move onto it), and clicks.
    static void click(QPoint at)
    {
        ASSERT_TRUE(X11Windows::xdotool({QStringLiteral("mousemove"), QString::number(at.x() - 3),
                                         QString::number(at.y() + 2)}));
        ASSERT_TRUE(X11Windows::xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                         QStringLiteral("click"), QStringLiteral("1")}));
    }
    // A button of the window's caption, where the style draws it.
    static QRect captionButton(QMdiSubWindow* sub, QStyle::SubControl button)
    {
        QStyleOptionTitleBar option;
        option.initFrom(sub);
        option.subControls = QStyle::SC_All;
        option.titleBarFlags = sub->windowFlags();
        option.titleBarState = int(sub->windowState());
        option.text = sub->windowTitle();
        option.icon = sub->windowIcon();
        const int border = sub->widget()->x();
        option.rect = QRect(border, border, sub->width() - 2 * border, sub->widget()->y() - border);
        return sub->style()->subControlRect(QStyle::CC_TitleBar, &option, button, sub);
    }
    // The page's view covers its window whole.
    static bool viewFillsWindow(int slot)
    {
        frmBrowser* f = page(slot);
        return f && f->webMe() && f->webMe()->geometry().contains(f->rect());
    }
};

TEST_F(PageWindowFrameGui, CaptionMovesSizesClosesAndMaximises)
{
    HttpTestServer server;
    ASSERT_TRUE(server.start());
    server.setPage("/one", "<html><head><title>第一页</title></head><body style='background:#0c0'>1</body></html>");
    server.setPage("/two", "<html><head><title>第二页</title></head><body style='background:#00c'>2</body></html>");
    const int one = openLoadedFrom(server, "/one");
    const int two = openLoadedFrom(server, "/two");
    ASSERT_TRUE(WaitFor([&] { return mainGlobals().gActivePage == two; }));
    // A caption says what the tab says (the blank start page's own name).
    const int blank = main->SlotAtPosition(1);
    const auto& blankRecord = mainGlobals().gPages[size_t(blank)];
    ASSERT_TRUE(blankRecord && blankRecord->TabBtn);
    EXPECT_TRUE(WaitFor([&] { return !blankRecord->TabBtn->Caption().isEmpty(); }));
    EXPECT_EQ(frame(blank)->windowTitle(), blankRecord->TabBtn->Caption()) << frame(blank)->windowTitle().toStdString();
    // The blank start page goes; the two pages are placed in the normal state.
    main->UnloadBrowser(blank);
    ASSERT_EQ(mainGlobals().gPageCount, 2);
    const QSize room = area()->viewport()->size();
    ASSERT_GE(room.width(), 600);
    ASSERT_GE(room.height(), 400);
    // Cascaded (the Window menu), then placed where the mouse finds room.
    main->ArrangePageWindows(0);
    frame(one)->setGeometry(0, 0, room.width() / 2, room.height() / 2);
    frame(two)->setGeometry(room.width() / 4, room.height() / 4, room.width() / 2, room.height() / 2);
    ASSERT_TRUE(WaitFor([&] { return mainGlobals().gActivePage == two; }));
    ASSERT_EQ(area()->activeSubWindow(), frame(two));
    QMdiSubWindow* sub = frame(two);

    // The caption: above the page, with its title, and what shows of the
    // page fills the rest of the window.
    for (const int slot : {one, two}) {
        QMdiSubWindow* w = frame(slot);
        EXPECT_FALSE(w->isMaximized());
        EXPECT_GE(w->widget()->y(), w->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, w) - 4);
        EXPECT_TRUE(viewFillsWindow(slot));
    }
    EXPECT_TRUE(WaitFor([&] { return frame(one)->windowTitle() == QStringLiteral("第一页"); }));
    EXPECT_TRUE(WaitFor([&] { return sub->windowTitle() == QStringLiteral("第二页"); })) << sub->windowTitle().toStdString();
    // A title that changes changes the caption as it does the tab.
    js(page(two), QStringLiteral("document.title = '第二页 新'; 1"));
    EXPECT_TRUE(WaitFor([&] { return sub->windowTitle() == QStringLiteral("第二页 新"); }))
        << sub->windowTitle().toStdString();

    // Dragged by its caption, it moves as far as the mouse.
    const QPoint before = sub->pos();
    const QPoint grip(sub->width() / 2, sub->widget()->y() / 2);
    drag(onScreen(sub, grip), onScreen(sub, grip) + QPoint(-60, -40));
    EXPECT_TRUE(WaitFor([&] { return sub->pos() == before + QPoint(-60, -40); }))
        << sub->pos().x() << ',' << sub->pos().y() << " from " << before.x() << ',' << before.y();
    EXPECT_EQ(mainGlobals().gActivePage, two);

    // Dragged by its lower right corner, it grows as far as the mouse, and
    // its page with it.
    const QSize size = sub->size();
    const QPoint corner(sub->width() - 2, sub->height() - 2);
    drag(onScreen(sub, corner), onScreen(sub, corner) + QPoint(50, 30));
    EXPECT_TRUE(WaitFor([&] { return sub->size() == size + QSize(50, 30); }))
        << sub->width() << 'x' << sub->height() << " from " << size.width() << 'x' << size.height();
    EXPECT_TRUE(WaitFor([&] { return viewFillsWindow(two); }));

    // Its close button closes it as its tab's does: the tab goes, the page
    // is among the closed pages, the other page comes forward.
    const int tabs = int(main->TabBar()->count());
    const int closedBefore = gClosedPages().count();
    const QRect close = captionButton(sub, QStyle::SC_TitleBarCloseButton);
    ASSERT_TRUE(close.isValid());
    click(onScreen(sub, close.center()));
    ASSERT_TRUE(WaitFor([&] { return mainGlobals().gPages[size_t(two)] == nullptr; }));
    EXPECT_EQ(mainGlobals().gPageCount, 1);
    EXPECT_EQ(int(main->TabBar()->count()), tabs - 1);
    ASSERT_EQ(gClosedPages().count(), closedBefore + 1);
    EXPECT_EQ(gClosedPages().GetTitle(gClosedPages().count()), QStringLiteral("第二页 新"));
    EXPECT_EQ(gClosedPages().GetUrl(gClosedPages().count()), server.url(QStringLiteral("/two")).toString());
    EXPECT_TRUE(WaitFor([&] { return mainGlobals().gActivePage == one; }));
    EXPECT_EQ(area()->subWindowList().size(), 1);

    // Its maximise button maximises the page left: no caption, no frame, the
    // page over the whole area; back in the normal state the caption
    // returns, and the page fills its window each time.
    QMdiSubWindow* left = frame(one);
    ASSERT_FALSE(left->isMaximized());
    const QRect maximise = captionButton(left, QStyle::SC_TitleBarMaxButton);
    ASSERT_TRUE(maximise.isValid());
    click(onScreen(left, maximise.center()));
    ASSERT_TRUE(WaitFor([&] { return left->isMaximized(); }));
    EXPECT_EQ(left->size(), area()->viewport()->size());
    EXPECT_EQ(left->widget()->geometry(), left->rect());
    EXPECT_TRUE(WaitFor([&] { return viewFillsWindow(one); }));
    left->showNormal();
    EXPECT_FALSE(left->isMaximized());
    EXPECT_GT(left->widget()->y(), 0);
    EXPECT_TRUE(WaitFor([&] { return viewFillsWindow(one); }));
    left->showMaximized();
    EXPECT_EQ(left->widget()->geometry(), left->rect());
    EXPECT_TRUE(WaitFor([&] { return viewFillsWindow(one); }));

    // Its minimise button keeps the page and its tab; the minimised window
    // keeps its caption.
    left->showNormal();
    const QRect minimise = captionButton(left, QStyle::SC_TitleBarMinButton);
    ASSERT_TRUE(minimise.isValid());
    click(onScreen(left, minimise.center()));
    ASSERT_TRUE(WaitFor([&] { return left->isMinimized(); }));
    EXPECT_TRUE(mainGlobals().gPages[size_t(one)] != nullptr);
    EXPECT_EQ(mainGlobals().gPageCount, 1);
    EXPECT_EQ(int(main->TabBar()->count()), tabs - 1);
    EXPECT_GT(left->height(), 0);
    EXPECT_FALSE(left->windowFlags() & Qt::FramelessWindowHint);
}

} // namespace
