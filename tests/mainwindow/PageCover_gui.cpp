// A page brought forward shows what it became while it was covered.
#include "PageCoverFixture.h"

#include <QImage>

namespace {

class PageCoverGui : public PageCover {};

TEST_F(PageCoverGui, APageBroughtForwardShowsItsCurrentState)
{
    MainGlobals& g = mainGlobals();
    const int first = 1;
    const int second = openSecondPage();
    ASSERT_NE(second, 0);
    ASSERT_TRUE(becomes(first, QStringLiteral("hidden")));

    // While covered, the first page turns green.
    eval(first, QStringLiteral("document.body.innerHTML = ''; document.documentElement.style.background = 'rgb(0, 160, 0)'; 1"));
    main->SwitchTabs(first, second);
    ASSERT_TRUE(WaitFor([&] { return g.gActivePage == first; }));
    QWidget* view = control(first)->InputWidget();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(WaitFor([&] {
        const QImage shot = view->grab().toImage();
        return !shot.isNull() && shot.pixelColor(shot.width() / 2, shot.height() / 2) == QColor(0, 160, 0);
    }));
}

} // namespace
