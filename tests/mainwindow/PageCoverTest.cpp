// Pages covered by the page in front are background pages for the engine
// (their documents "hidden"), and only they: the page brought forward, and
// pages side by side, are "visible". Covered pages keep running.
#include "PageCoverFixture.h"

namespace {

TEST_F(PageCover, OnlyThePageInFrontIsVisibleAndCoveredPagesKeepRunning)
{
    MainGlobals& g = mainGlobals();
    const int first = 1;
    const int second = openSecondPage();
    ASSERT_NE(second, 0);

    EXPECT_TRUE(becomes(second, QStringLiteral("visible")));
    EXPECT_TRUE(becomes(first, QStringLiteral("hidden")));
    EXPECT_TRUE(control(first)->Covered());
    EXPECT_FALSE(control(second)->Covered());
    // The covered page's window itself stays shown; only its view is
    // hidden.
    EXPECT_TRUE(g.gPages[size_t(first)]->webForm->isVisible());
    EXPECT_TRUE(control(first)->isVisible());
    EXPECT_FALSE(control(first)->InputWidget()->isVisible());
    EXPECT_TRUE(control(second)->InputWidget()->isVisible());
    // Its timers go on.
    const int before = eval(first, QStringLiteral("ticks")).toInt();
    EXPECT_TRUE(WaitFor([&] { return eval(first, QStringLiteral("ticks")).toInt() > before + 1; }, 30000));

    // Brought forward, the first page is visible and the second covered;
    // its view shows at once, before the window is painted again.
    main->SwitchTabs(first, second);
    EXPECT_TRUE(control(first)->InputWidget()->isVisible());
    ASSERT_TRUE(WaitFor([&] { return g.gActivePage == first; }));
    EXPECT_TRUE(becomes(first, QStringLiteral("visible")));
    EXPECT_TRUE(becomes(second, QStringLiteral("hidden")));

    // A covered page that goes to another site (a new renderer) stays a
    // background page.
    control(second)->Navigate(other.url(QStringLiteral("/count?3")).toString());
    ASSERT_TRUE(WaitFor([&] { return control(second)->LocationURL().startsWith(other.url().toString()); }, 30000));
    ASSERT_TRUE(counted(second));
    EXPECT_TRUE(becomes(second, QStringLiteral("hidden")));
    EXPECT_TRUE(becomes(first, QStringLiteral("visible")));

    // Side by side, nobody covers anybody.
    auto* area = main->findChild<QMdiArea*>();
    ASSERT_NE(area, nullptr);
    area->tileSubWindows();
    EXPECT_TRUE(becomes(first, QStringLiteral("visible")));
    EXPECT_TRUE(becomes(second, QStringLiteral("visible")));
}

} // namespace
