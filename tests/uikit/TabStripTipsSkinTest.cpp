// Tooltip wrapping and slots, the skin folder, and the memory bitmap the
// buttons draw into.
#include "TabStripFixture.h"
#include "platform/AppError.h"
#include "uikit/cButtonBar.h"
#include "uikit/cImgEx.h"
#include "platform/comctl_tooltip.h"

#include <QApplication>
#include <QMouseEvent>

// --- splitb -------------------------------------------------------------------

namespace {

// One QChar but two bytes in code page 936, so splitb counts it as two units.
const QString kWide = QStringLiteral("汉");
const QString kBreak = QStringLiteral("\r\n");

QString Repeat(const QString& s, int n) { return s.repeated(n); }

} // namespace

struct SplitCase {
    const char* name;
    QString text, expected;
};

class TabTipSplit : public ::testing::TestWithParam<SplitCase> {};

// The limits are in code page 936 units, not characters. A character that would pass unit 50 moves
// whole to the next line: 49 narrow ones plus a wide one make 51, so the break goes before the
// wide one. A line that reaches exactly 50 gets its break at once, even when no text follows.
TEST_P(TabTipSplit, WrapsAtFiftyUnitsAndStopsAtTwoHundred)
{
    EXPECT_EQ(cButtonBar::splitb(GetParam().text), GetParam().expected) << GetParam().name;
}

// Worked sizes: 25 wide characters fill a line, so 150 of them (300 units) are cut to 100 in four
// lines. In the last case 24 letters, CR, LF and 24 more letters make 50, which leaves one letter
// for the next line.
INSTANTIATE_TEST_SUITE_P(Cases, TabTipSplit, ::testing::Values(
    SplitCase{"short", QStringLiteral("abc"), QStringLiteral("abc")},
    SplitCase{"empty", QString(), QString()},
    SplitCase{"wide character would end past the line",
              Repeat("a", 49) + kWide + "ab", Repeat("a", 49) + kBreak + kWide + "ab"},
    SplitCase{"exactly one line", Repeat("a", 50), Repeat("a", 50) + kBreak},
    SplitCase{"wide characters", Repeat(kWide, 150),
              Repeat(Repeat(kWide, 25) + kBreak, 4)},
    SplitCase{"cut after 200", Repeat("b", 250), Repeat(Repeat("b", 50) + kBreak, 4)},
    // A character code page 936 cannot hold becomes one "?" byte: one unit.
    SplitCase{"not in the code page", Repeat(QStringLiteral("\u0e01"), 50),
              Repeat(QStringLiteral("\u0e01"), 50) + kBreak},
    // Line breaks of the text count as characters and do not reset the line.
    SplitCase{"own line breaks", Repeat("a", 24) + "\r\n" + Repeat("a", 25),
              Repeat("a", 24) + "\r\n" + Repeat("a", 24) + kBreak + "a"}));

// --- tip slots ------------------------------------------------------------------


TEST_F(TabStripEnv, TipSlotsFollowPositionsNotButtons)
{
    // Declared before the strip, so the strip is destroyed first and has left its parent by the
    // time the window deletes its children.
    QWidget window;
    cButtonBar strip(&window);
    strip.IniMe();
    for (int i = 1; i <= 3; ++i) {
        // Position 0 appends, so the tabs stand in the order 1, 2, 3; a fresh variable gives each
        // Add the same start.
        long pos = 0;
        const cButtonRef b = strip.Add(QStringLiteral("t"), 1, i, QString(), pos);
        b->settiptext(QStringLiteral("address %1").arg(i));
    }
    // The title takes the place of the text that settiptext gave this slot.
    strip.GetButtonByIndex(1)->setTipTitle(QStringLiteral("标题一"));
    EXPECT_EQ(strip.TipToolText(1), QStringLiteral("标题一"));

    // With the middle tab gone the slots close up to 1 and 2, and the former third tab brings its
    // text and rectangle to slot 2.
    strip.RemoveByIndex(2);
    EXPECT_EQ(strip.TipToolIds(), (QList<long>{1, 2}));
    EXPECT_EQ(strip.TipToolText(2), QStringLiteral("address 3"));
    EXPECT_EQ(strip.TipToolRect(2), strip.GetButtonByIndex(2)->GetButtonLprect());

    strip.SwitchButton(1, 2);
    EXPECT_EQ(strip.TipToolText(1), QStringLiteral("address 3"));
    EXPECT_EQ(strip.TipToolText(2), QStringLiteral("标题一"));
    EXPECT_EQ(strip.TipTextAt(QPoint(10, 10)), QStringLiteral("address 3"));
    EXPECT_EQ(strip.TipTextAt(QPoint(77, 10)), QString());  // the separator gap

    // Switching tips off hides the texts without dropping them: switching on again below needs no
    // new settiptext.
    strip.ActiveTip(0);
    EXPECT_EQ(strip.TipTextAt(QPoint(10, 10)), QString());
    strip.ActiveTip(1);
    EXPECT_EQ(strip.TipTextAt(QPoint(10, 10)), QStringLiteral("address 3"));
}

// The tip of the tab under a resting pointer goes to the project's balloon,
// the one the other tips of the program use: its tool is the slot under the
// pointer with that slot's text, and switched off no balloon is pending.
TEST_F(TabStripEnv, TipsGoToTheBalloon)
{
    QWidget window;
    window.resize(400, 40);
    cButtonBar strip(&window);
    strip.IniMe();
    strip.resize(400, 40);
    for (int i = 1; i <= 2; ++i) {
        long pos = 0;
        const cButtonRef b = strip.Add(QStringLiteral("t"), 1, i, QString(), pos);
        b->settiptext(QStringLiteral("address %1").arg(i));
    }
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Sends the move straight to the strip, so the handler has run when the call returns and the
    // real pointer plays no part.
    const auto move = [&](QPoint at) {
        QMouseEvent e(QEvent::MouseMove, at, strip.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&strip, &e);
    };
    const auto balloon = [&] { return strip.findChild<ToolTipControl*>(); };
    // QRect built from two points counts both corners as inside: left 0 and right 79 give a width
    // of 80. Building it from right minus left would be one pixel short and fail the comparison
    // with ToolRect.
    const auto rectOf = [&](long slot) {
        const gdi::Rect r = strip.TipToolRect(slot);
        return QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom));
    };
    ASSERT_TRUE(balloon());
    for (long slot : {1L, 2L}) {
        SCOPED_TRACE(slot);
        move(rectOf(slot).center());
        // A repeated move inside the same slot must leave the tool, its text and the pending state
        // in place.
        move(rectOf(slot).center());
        EXPECT_EQ(balloon()->ToolRect(), rectOf(slot));
        EXPECT_EQ(balloon()->Text(), QStringLiteral("address %1").arg(slot));
        EXPECT_TRUE(balloon()->Pending());
    }
    // The loop ends with a balloon pending, so this covers both dropping that one and starting no
    // other on later moves.
    strip.ActiveTip(0);
    move(rectOf(1).center());
    move(rectOf(1).center());
    EXPECT_FALSE(balloon()->Pending());
    EXPECT_FALSE(balloon()->isVisible());
}

// --- skin folder ----------------------------------------------------------------

TEST_F(TabStripEnv, LoadSkinReadsBothSetsFromTheFolder)
{
    cButtonBar strip;
    // The folder needs its closing slash, because the picture names are appended to it directly; 0
    // is the result of a successful load.
    EXPECT_EQ(strip.LoadSkin(programFolder() + "tabs/"), 0);
    const auto& n = strip.NormalSkin();
    const auto& a = strip.ActiveSkin();
    EXPECT_TRUE(n.complete());
    EXPECT_TRUE(a.complete());
    EXPECT_EQ(n.lw, 4);
    EXPECT_EQ(n.rw, 5);
    EXPECT_EQ(n.tp, 1);
    EXPECT_EQ(n.bp, 0);
    EXPECT_EQ(a.tp, 0);
    int w = 0, h = 0;
    ASSERT_TRUE(gdi::GetBitmapSize(n.left, &w, &h));
    EXPECT_EQ(h, 22);
    // Tabs below the pages: the same tabs upside down.
    cButtonBar below;
    below.LoadSkin(programFolder() + "tabs/tabsDown/");
    EXPECT_EQ(below.NormalSkin().left->image, n.left->image.mirrored(false, true));
    EXPECT_EQ(below.NormalSkin().tp, 0);
    EXPECT_EQ(below.NormalSkin().bp, 1);
}

TEST_F(TabStripEnv, LoadSkinWithoutIniFailsAtTheFirstPicture)
{
    QTemporaryDir empty;
    cButtonBar strip;
    try {
        strip.LoadSkin(empty.path() + "/");
        // Without this line a load that returned normally would skip the checks in the handler
        // unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const AppError& e) {
        EXPECT_EQ(e.Number, AppError::FileNotFound);
        EXPECT_TRUE(e.Description.endsWith(empty.path() + "/_L.bmp")) << e.what();
    }
    // A failed load must leave the strip's skin empty, not half filled.
    EXPECT_EQ(strip.NormalSkin().lw, 0);
    EXPECT_EQ(strip.NormalSkin().bp, 0);
    EXPECT_FALSE(strip.NormalSkin().left);
}

TEST_F(TabStripEnv, SkinnedAddWithoutASkinLeavesTheStripAsItWas)
{
    QWidget window;
    cButtonBar strip(&window);
    strip.IniMe();
    long pos = 0;
    // Added before the skin is switched on, so this first tab is a classic one.
    strip.Add(QStringLiteral("a"), 1, 1, QString(), pos);
    strip.setUseSkin(true);
    pos = 1;
    // Position 1 would put the new tab ahead of the first. The error must leave no trace of that:
    // still one tab, not shifted from x 0, and one tip slot.
    EXPECT_THROW(strip.Add(QStringLiteral("b"), 1, 2, QString(), pos), AppError);
    EXPECT_EQ(strip.count(), 1);
    EXPECT_EQ(strip.GetButtonByIndex(1)->TagL, 1);
    EXPECT_EQ(strip.GetButtonByIndex(1)->left(), 0);
    EXPECT_EQ(strip.TipToolIds().size(), 1);

    // The same strip is used again: once a skin is loaded, the Add that failed succeeds and the
    // new tab takes slot 1.
    strip.LoadSkin(programFolder() + "tabs/");
    pos = 1;
    const cButtonRef b = strip.Add(QStringLiteral("b"), 1, 2, QString(), pos);
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->UseSkin());
    EXPECT_FALSE(b->RightBorder());
    EXPECT_EQ(strip.TipToolRect(1), b->GetButtonLprect());
    // Tabs are 80 pixels apart, so the one at x 0 ends at 79.
    EXPECT_EQ(b->GetButtonLprect().right, 79);
}

// --- memory bitmap -------------------------------------------------------------

TEST(TabStripImgEx, CellsOfAStripBecomePicturesOfTheirColumns)
{
    // Five cells of 11 columns. Red holds the column and green the row, so a cell cut at the wrong
    // place differs: cell 2 must begin with red 22.
    gdi::HBITMAP strip = gdi::CreateColorBitmap(55, 16);
    for (int x = 0; x < 55; ++x)
        for (int y = 0; y < 16; ++y)
            strip->image.setPixel(x, y, qRgb(x, y, 200));
    cImgEx img;
    img.Create(55, 16, nullptr, QColor(0, 0, 0));
    img.CopyByBmp(strip);
    for (int i = 0; i < 5; ++i) {
        const gdi::PictureRef cell = img.ExtractImg2(11, 16, i);
        ASSERT_TRUE(cell);
        // Asserted, not just expected, because the next line reads the bitmap member.
        ASSERT_EQ(cell->type, gdi::Picture::KindBitmap);
        EXPECT_EQ(cell->bitmap->image, strip->image.copy(11 * i, 0, 11, 16)) << "cell " << i;
    }
}

TEST(TabStripImgEx, RecreateKeepsTheContextAndReplacesTheBitmap)
{
    cImgEx img;
    EXPECT_EQ(img.hdc(), nullptr);
    EXPECT_EQ(img.ExtractImg(0, 0, 2, 2), nullptr);
    img.CopyByDc(nullptr);  // nothing before Create
    img.Create(10, 10, nullptr, QColor(1, 2, 3));
    const gdi::HDC dc = img.hdc();
    const gdi::HBITMAP first = img.hBmp();
    img.Create(20, 5, nullptr, QColor(4, 5, 6));
    EXPECT_EQ(img.hdc(), dc);
    EXPECT_NE(img.hBmp(), first);
    EXPECT_EQ(img.width(), 20);
    EXPECT_EQ(img.height(), 5);
    // Column 19 lies outside the first 10 x 10 bitmap, so the fill must have covered the new size.
    // The mask drops the alpha that qRgb sets, as the Rgb helper does.
    EXPECT_EQ(Rgb(img.hBmp()->image, 19, 4), qRgb(4, 5, 6) & 0xFFFFFFu);

    // A picture handed out outlives the memory bitmap.
    img.SetColor(QColor(7, 8, 9));
    // Taken before Destroy; its last pixel (2, 2) comes from (4, 3) of the memory bitmap.
    const gdi::PictureRef pic = img.ExtractImg(2, 1, 3, 3);
    img.Destroy();
    EXPECT_EQ(img.hdc(), nullptr);
    EXPECT_EQ(img.width(), 0);
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->bitmap->image.size(), QSize(3, 3));
    EXPECT_EQ(Rgb(pic->bitmap->image, 2, 2), qRgb(7, 8, 9) & 0xFFFFFFu);
}

TEST(TabStripImgEx, CopyByDcTakesTheTopLeftOfTheSource)
{
    cImgEx src, dst;
    src.Create(8, 8, nullptr, QColor(50, 60, 70));
    dst.Create(4, 4, nullptr, QColor(0, 0, 0));
    dst.CopyByDc(src.hdc());
    // The last pixel of the 4 x 4 target: the copy fills the target although the source is larger.
    EXPECT_EQ(Rgb(dst.hBmp()->image, 3, 3), qRgb(50, 60, 70) & 0xFFFFFFu);
}
