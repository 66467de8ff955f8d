// The bars as the user sees them (Xvfb): the window is drawn with the theme
// on and off; each picture is kept under build/screens for a look, and the
// main toolbar's back button must show its picture.
#include "BarsFixture.h"

#include "platform/cmnctrl_rebar.h"
#include "platform/cmnctrl_toolbar.h"
#include "support/Wait.h"

#include <QComboBox>
#include <QDir>
#include <QSet>

namespace {

class BarsGui : public BarsFixture, public ::testing::WithParamInterface<int> {};

// The number of colours in the part of the widget's picture.
int coloursIn(const QImage& img, const QRect& r)
{
    QSet<QRgb> colours;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) colours.insert(img.pixel(x, y));
    return int(colours.size());
}

TEST_P(BarsGui, WindowWithTheBars)
{
    const int useTheme = GetParam();
    writeIni(QStringLiteral("[Visual]\ngUseTheme=%1\ngUseThemeName=vIvori\n").arg(useTheme));
    MDIFrmMain& w = openWindow();
    w.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return w.isVisible() && w.cmbAdd()->width() > 300; }));
    w.cmbAdd()->setEditText(QStringLiteral("http://127.0.0.1/"));
    QTest::qWait(300);

    const QImage shot = w.grab().toImage();
    QDir().mkpath(QStringLiteral(CORVANE_BINARY_DIR "/screens"));
    shot.save(QStringLiteral(CORVANE_BINARY_DIR "/screens/bars_theme_%1.png").arg(useTheme ? "on" : "off"));

    // The back button's picture is drawn: its cell has many colours.
    CmnToolbar* bar = w.TbrMain();
    const CmnRect r = bar->GetButtonRect(102);
    const QImage tb = bar->grab().toImage();
    ASSERT_GT(r.Right - r.Left, 20);
    EXPECT_GT(coloursIn(tb, QRect(r.Left + 2, r.Top + 2, 20, tb.height() - 4)), 8);
    // The bars fill the top of the window: the address box stands in the
    // third row, below the menu bar and the main toolbar.
    const QPoint box = w.cmbAdd()->mapTo(&w, QPoint(0, 0));
    const QPoint tbr = bar->mapTo(&w, QPoint(0, 0));
    EXPECT_GT(box.y(), tbr.y());
    EXPECT_GT(tbr.y(), w.TbrMainMenu()->mapTo(&w, QPoint(0, 0)).y());
}

INSTANTIATE_TEST_SUITE_P(ThemeOnAndOff, BarsGui, ::testing::Values(1, 0));

} // namespace
