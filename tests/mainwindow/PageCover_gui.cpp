// A page brought forward shows what it became while it was covered.
#include "PageCoverFixture.h"

#include <QImage>

namespace {

// Adds nothing to the fixture; TEST_F takes the suite name from the class, so these tests get a
// suite of their own.
class PageCoverGui : public PageCover {};

TEST_F(PageCoverGui, APageBroughtForwardShowsItsCurrentState)
{
    MainGlobals& g = mainGlobals();
    const int first = 1;
    const int second = openSecondPage();
    ASSERT_NE(second, 0);
    // The page must be hidden before it is recoloured; otherwise green could be painted while it
    // was still in front and the test would prove nothing.
    ASSERT_TRUE(becomes(first, QStringLiteral("hidden")));

    // While covered, the first page turns green.
    eval(first, QStringLiteral("document.body.innerHTML = ''; document.documentElement.style.background = 'rgb(0, 160, 0)'; 1"));
    main->SwitchTabs(first, second);
    // Being the active page does not mean being painted yet, so the colour is polled for
    // separately below.
    ASSERT_TRUE(WaitFor([&] { return g.gActivePage == first; }));
    QWidget* view = control(first)->InputWidget();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(WaitFor([&] {
        const QImage shot = view->grab().toImage();
        // The null check comes first because a view without a size yields no image to take a pixel
        // from. The centre pixel must match exactly; the body was emptied, so no text can cover
        // it.
        return !shot.isNull() && shot.pixelColor(shot.width() / 2, shot.height() / 2) == QColor(0, 160, 0);
    }));
}

TEST_F(PageCoverGui, APageOpenedBehindShowsWhenBroughtForward)
{
    MainGlobals& g = mainGlobals();
    const int first = 1;
    ASSERT_TRUE(counted(first));
    // The page declares ticks without a timer, which is enough for counted() to tell that its
    // script has run.
    server.setPage("/green", "<html style='background: rgb(0, 160, 0)'><head><title>green</title></head>"
                             "<body><script>var ticks = 0;</script></body></html>");
    // Here both flags are true, where the fixture's open() passes false for both; that is what
    // puts the page behind the current one.
    bool back = true;
    const int behind = main->NewWebbrowser(server.url(QStringLiteral("/green")).toString(), nullptr, back, true, -1, false);
    ASSERT_NE(behind, 0);
    ASSERT_TRUE(counted(behind));
    // Behind the current page from the start: a background page whose view
    // was never shown.
    EXPECT_EQ(g.gActivePage, first);
    EXPECT_TRUE(control(behind)->Covered());
    // The view already exists although it was never shown; the assertion also guards the
    // dereference that follows.
    ASSERT_NE(control(behind)->InputWidget(), nullptr);
    EXPECT_FALSE(control(behind)->InputWidget()->isVisible());
    EXPECT_TRUE(becomes(behind, QStringLiteral("hidden")));

    // The page to bring forward is the first argument, the page in front until now the second.
    main->SwitchTabs(behind, first);
    ASSERT_TRUE(WaitFor([&] { return g.gActivePage == behind; }));
    EXPECT_TRUE(becomes(behind, QStringLiteral("visible")));
    QWidget* view = control(behind)->InputWidget();
    EXPECT_TRUE(WaitFor([&] {
        const QImage shot = view->grab().toImage();
        return !shot.isNull() && shot.pixelColor(shot.width() / 2, shot.height() / 2) == QColor(0, 160, 0);
    }));
}

} // namespace
