// The bars as the user sees them (Xvfb): the window is drawn with the theme
// on and off; each picture is kept under build/screens for a look, and the
// main toolbar's back button must show its picture.
#include "BarsFixture.h"

#include "platform/cmnctrl_rebar.h"
#include "platform/cmnctrl_toolbar.h"
#include "mainwindow/mBarTables.h"
#include "support/Wait.h"

#include <QComboBox>
#include <QLineEdit>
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

    // The back button's picture is drawn: its cell has many colours.
    CmnToolbar* bar = w.TbrMain();
    const CmnRect r = bar->GetButtonRect(102);
    ASSERT_GT(r.Right - r.Left, 20);
    int colours = 0;
    EXPECT_TRUE(WaitFor([&] {
        const QImage tb = bar->grab().toImage();
        colours = coloursIn(tb, QRect(r.Left + 2, r.Top + 2, 20, tb.height() - 4));
        return colours > 8;
    })) << colours;

    const QImage shot = w.grab().toImage();
    QDir().mkpath(QStringLiteral(CORVANE_BINARY_DIR "/screens"));
    shot.save(QStringLiteral(CORVANE_BINARY_DIR "/screens/bars_theme_%1.png").arg(useTheme ? "on" : "off"));
    // The bars fill the top of the window: the address box stands in the
    // third row, below the menu bar and the main toolbar.
    const QPoint box = w.cmbAdd()->mapTo(&w, QPoint(0, 0));
    const QPoint tbr = bar->mapTo(&w, QPoint(0, 0));
    EXPECT_GT(box.y(), tbr.y());
    EXPECT_GT(tbr.y(), w.TbrMainMenu()->mapTo(&w, QPoint(0, 0)).y());
}

INSTANTIATE_TEST_SUITE_P(ThemeOnAndOff, BarsGui, ::testing::Values(1, 0));

// At the first start's size (742 x 572) the search box keeps a width that
// shows typed words; the search buttons that no longer fit stand behind the
// band's chevron.
TEST_F(BarsFixture, SearchBoxKeepsAUsableWidthInANarrowWindow)
{
    writeIni(QStringLiteral("[Visual]\ngUseTheme=1\ngUseThemeName=vIvori\n"));
    MDIFrmMain& w = openWindow();
    w.resize(742, 572);
    w.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return w.isVisible() && w.width() == 742; }));
    QComboBox* box = w.cmbSearch();
    CmnToolbar* bar = w.TbrSearch();
    ASSERT_TRUE(bar);
    EXPECT_TRUE(WaitFor([&] { return box->width() >= kSearchPlaceholderLeast - 6; })) << box->width();
    // The box is wholly inside what the band shows of its toolbar, and the
    // toolbar inside the window.
    EXPECT_LE(box->geometry().right(), bar->width());
    EXPECT_LE(bar->mapTo(&w, QPoint(bar->width(), 0)).x(), w.width());
    // Typed words show in it.
    box->setEditText(QStringLiteral("搜索的词"));
    EXPECT_GE(box->lineEdit()->width(), 100);
    EXPECT_GT(box->lineEdit()->fontMetrics().horizontalAdvance(QStringLiteral("搜索的词")), 0);
    EXPECT_LE(box->lineEdit()->fontMetrics().horizontalAdvance(QStringLiteral("搜索的词")), box->lineEdit()->width());
    QDir().mkpath(QStringLiteral(CORVANE_BINARY_DIR "/screens"));
    w.grab().save(QStringLiteral(CORVANE_BINARY_DIR "/screens/bars_742.png"));
}

} // namespace
