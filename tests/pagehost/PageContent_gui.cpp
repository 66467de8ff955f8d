// Highlighted keywords as the user sees them: the page is drawn with the
// marks' yellow background.
#include "PageHostFixture.h"
#include "support/Wait.h"
#include "support/AgentReady.h"

#include <QImage>

namespace {

// Grabs the page's widget before, during and after highlighting and counts pure yellow pixels, so
// it checks what is painted and not what the document says. The count must start at 0, since the
// later checks rest on the page having no yellow of its own.
class PageContentGui : public PageHostTest {};

int yellowPixels(const QImage& image)
{
    int n = 0;
    // The mask drops the alpha byte, so 0xFFFF00 matches whatever the grabbed image holds there.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == 0xFFFF00)
                ++n;
    return n;
}

} // namespace

TEST_F(PageContentGui, HighlightedKeywordsAreDrawnYellow)
{
    server->setPage("/shot", "<html><head><title>Shot</title></head><body style=\"font-size:28px\">"
                             "<p>CorvaneIE finds every web word: WEB and web pages.</p>"
                             "<p>Nothing else here is marked.</p></body></html>");
    frmBrowser* page = main->page(open("/shot"));
    ASSERT_TRUE(WaitFor([&] { return AgentReady(page->webMe()->Agent()); }, kWait));
    QWidget* view = page->webMe()->InputWidget();
    const QImage before = view->grab().toImage();
    EXPECT_EQ(yellowPixels(before), 0);

    page->HightLight(QStringLiteral("web"), true);
    QImage after;
    // Painting follows the call with a delay, so each try grabs a fresh image.
    EXPECT_TRUE(WaitFor(
        [&] {
            after = view->grab().toImage();
            return yellowPixels(after) > 500;
        },
        kWait));
    if (const QByteArray out = qgetenv("CORVANE_SHOT"); !out.isEmpty())
        after.save(QString::fromLocal8Bit(out));

    page->HightLight(QStringLiteral("web"), false);
    EXPECT_TRUE(WaitFor([&] { return yellowPixels(view->grab().toImage()) == 0; }, kWait));
}
