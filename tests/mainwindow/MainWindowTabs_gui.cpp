// The tab area of the main window on a real display: a tab dragged to a new
// place with the mouse, and screenshots of five tabs (one hot, one pressed,
// one with a long Chinese title) with and without the tab skin, above and
// below the pages.
#include "MainWindowTabsFixture.h"

#include <QMdiArea>
#include <QScreen>
#include <QTest>

namespace {

const QStringList kTitles = {
    QStringLiteral("首页"),
    QStringLiteral("新闻中心"),
    QStringLiteral("澜钧浏览器帮助中心——常见问题与使用技巧大全"),
    QStringLiteral("空白页"),
    QStringLiteral("设置"),
};

QString titledPage(const QString& title)
{
    return QStringLiteral("data:text/html;charset=utf-8,<title>") + title +
           QStringLiteral("</title><body style='background:%23fdfdf8'><h3>") + title + QStringLiteral("</h3>");
}

class MainWindowTabsGui : public MainWindowTabsEnv {
protected:
    // Five titled pages; the first is the current one.
    void startTitled()
    {
        main = std::make_unique<MDIFrmMain>();
        main->MDIForm_Load(titledPage(kTitles[0]));
        main->resize(1000, 600);
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
        for (int i = 1; i < kTitles.size(); ++i)
            open(titledPage(kTitles[i]));
        ASSERT_TRUE(WaitFor(
            [&] {
                for (int p = 1; p <= 5; ++p)
                    if (!tab(p) || tab(p)->Caption() != kTitles[p - 1])
                        return false;
                return true;
            },
            30000));
        main->SwitchTabs(slotAt(1), 0);
        ASSERT_TRUE(WaitFor([&] { return mainGlobals().gActivePage == slotAt(1); }));
    }

    QImage grabMain() const
    {
        return main->screen()->grabWindow(main->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }

    // Waits until the screen shows what the strip drew, then saves the shot.
    void shoot(const QString& name)
    {
        QImage shot;
        const QPoint origin = strip()->mapTo(main.get(), QPoint(0, 0));
        ASSERT_TRUE(WaitFor([&] {
            shot = grabMain();
            const qreal ratio = shot.width() / qreal(main->width());
            const QImage surface = strip()->StripImage();
            for (int x = 0; x < surface.width(); x += 4)
                for (int y = 0; y < surface.height(); y += 3) {
                    const QPoint p = (origin + QPoint(x, y)) * ratio;
                    if ((shot.pixel(p) & 0xFFFFFFu) != (surface.pixel(x, y) & 0xFFFFFFu))
                        return false;
                }
            return true;
        }));
        EXPECT_TRUE(shot.save(QStringLiteral(CORVANE_BINARY_DIR "/") + name));
    }
};

TEST_F(MainWindowTabsGui, DraggingATabMovesItWhereItIsDropped)
{
    startTitled();
    MainGlobals& g = mainGlobals();
    const QList<int> before = order();
    const int current = g.gActivePage;

    // The second tab, dragged onto the fourth.
    QTest::mousePress(strip(), Qt::LeftButton, Qt::NoModifier, centreOf(2));
    QTest::mouseMove(strip(), centreOf(2) + QPoint(4, 4)); // 5 pixels or less: no drag yet
    EXPECT_FALSE(strip()->Dragging());
    QTest::mouseMove(strip(), centreOf(2) + QPoint(12, 0));
    ASSERT_TRUE(WaitFor([&] { return strip()->Dragging(); }));
    QTest::mouseMove(strip(), centreOf(4));
    QTest::mouseRelease(strip(), Qt::LeftButton, Qt::NoModifier, centreOf(4));
    ASSERT_TRUE(WaitFor([&] { return !strip()->Dragging(); }));
    EXPECT_EQ(order(), (QList<int>{before[0], before[2], before[3], before[1], before[4]}));
    // The page table is not reordered: each page keeps its slot and its tab.
    for (int slot : before)
        EXPECT_EQ(g.gPages[size_t(slot)]->TabBtn->TagL, slot);
    EXPECT_EQ(tab(4)->Caption(), kTitles[1]);
    EXPECT_EQ(g.gActivePage, current);
    EXPECT_EQ(g.gPageCount, 5);

    // Dropped on itself: nothing moves.
    QTest::mousePress(strip(), Qt::LeftButton, Qt::NoModifier, centreOf(3));
    QTest::mouseMove(strip(), centreOf(3) + QPoint(0, 8));
    ASSERT_TRUE(WaitFor([&] { return strip()->Dragging(); }));
    QTest::mouseRelease(strip(), Qt::LeftButton, Qt::NoModifier, centreOf(3));
    ASSERT_TRUE(WaitFor([&] { return !strip()->Dragging(); }));
    EXPECT_EQ(order(), (QList<int>{before[0], before[2], before[3], before[1], before[4]}));

    shoot(QStringLiteral("mainwindow_tabs_dragged.png"));
}

// Each look in a test of its own (with the skin or without, the tabs above
// or below the pages), so that the four windows start in parallel.
class MainWindowTabsShots : public MainWindowTabsGui, public ::testing::WithParamInterface<std::tuple<bool, bool>> {};

TEST_P(MainWindowTabsShots, ScreenshotsWithAndWithoutTheSkinAboveAndBelowThePages)
{
    const auto [skin, below] = GetParam();
    const QString name = QStringLiteral("mainwindow_tabs_%1_%2.png")
                             .arg(skin ? QStringLiteral("skin") : QStringLiteral("plain"),
                                  below ? QStringLiteral("bottom") : QStringLiteral("top"));
    writeIni(QStringLiteral("tabs/tabs.ini"), QStringLiteral("skin"), QStringLiteral("enabled"),
             skin ? QStringLiteral("1") : QStringLiteral("0"));
    // The saved place of the tabs, as the start procedure read it.
    appGlobals().gTabDownBar = below ? -1 : 0;
    startTitled();
    EXPECT_EQ(strip()->UseSkin(), skin);
    const int stripTop = strip()->mapTo(main.get(), QPoint(0, 0)).y();
    const int pagesTop = main->mdiArea()->mapTo(main.get(), QPoint(0, 0)).y();
    EXPECT_EQ(stripTop > pagesTop, below);
    // Tab 2 hot, tab 4 pressed (the left button held on it).
    QTest::mouseMove(strip(), centreOf(2));
    ASSERT_TRUE(WaitFor([&] { return tab(2)->ButtonState() == cButton::StateHot; }));
    QTest::mousePress(strip(), Qt::LeftButton, Qt::NoModifier, centreOf(4));
    ASSERT_EQ(tab(4)->ButtonState(), cButton::StatePressed);
    EXPECT_TRUE(tab(3)->ShownCaption().endsWith(QStringLiteral("...")));
    shoot(name);
    // Released over another tab: nothing happens.
    QTest::mouseRelease(strip(), Qt::LeftButton, Qt::NoModifier, centreOf(5));
    EXPECT_EQ(mainGlobals().gActivePage, slotAt(1));
}

INSTANTIATE_TEST_SUITE_P(Looks, MainWindowTabsShots, ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<bool, bool>>& info) {
                             return std::string(std::get<0>(info.param) ? "Skin" : "Plain")
                                 + (std::get<1>(info.param) ? "Below" : "Above");
                         });

} // namespace
