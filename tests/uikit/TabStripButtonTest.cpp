// The tab button: layout rectangles, the look of each state, pictures,
// caption cutting, skin composition and centring, the close box and its
// click zone, masked bitmaps.
#include "TabStripFixture.h"
#include "uikit/cButton.h"
#include "uikit/mIconHelpers.h"

#include <QFile>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QProcess>
#include <QRawFont>
#include <QSet>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QtEndian>
#include <cmath>

namespace {

// A button of w x h at (left, 0) drawing onto a surface of its own.
struct ButtonOnSurface {
    // Declared before the button because members are destroyed in reverse order: the surface then
    // outlives the button that draws on it.
    cImgEx target;
    cButton button;
    ButtonOnSurface(int w = 80, int h = 22, int left = 0, bool rightBorder = true)
    {
        // The surface is larger than the face on the right and below, so it has room to spare
        // around the button.
        target.Create(left + w + 10, h + 4, nullptr, QColor(0, 0, 0));
        button.CreateFace(target.hdc(), left, 0, w, h, nullptr);
        button.setRightBorder(rightBorder);
        // Setting a state draws the face, so face() has a finished picture as soon as the object
        // exists.
        button.setButtonState(cButton::StateNormal);
    }
    QImage face() const { return button.FaceDC()->bitmap->image; }
};

QRgb FaceColour() { return Rgb(gdi::GetSysColor(gdi::COLOR_BTNFACE)); }
QRgb Shadow() { return Rgb(gdi::GetSysColor(gdi::COLOR_BTNSHADOW)); }
QRgb Light() { return Rgb(gdi::GetSysColor(gdi::COLOR_BTNHIGHLIGHT)); }

gdi::HBITMAP TabBitmap(const QString& folder, const QString& name)
{
    // The parts are joined without a separator, so folder has to end in a slash.
    return gdi::LoadBitmapFile(folder + "tabs/" + name);
}

} // namespace

// --- layout -----------------------------------------------------------------

struct LayoutCase {
    const char* name;
    int w, h;
    bool rightBorder;
    long hp, vp;
    int iw, ih;  // 0: no picture; 16 x 16 with icon = true
    bool icon;
    // The hit rectangle is in the target's coordinates, so its left is 10. The image and text
    // rectangles count from the button's own corner.
    gdi::Rect hit, image, text;
};

class TabButtonLayout : public ::testing::TestWithParam<LayoutCase> {};

// The hit rectangle ends at 10 + 80 - 1 = 89, or six pixels earlier at 83 when a separator
// follows. A 10 x 8 bitmap with insets 2 and 1 starts at (3 + 2, 3 + 1) and ends at (15, 12). The
// text begins at 15 + 2 + 2 = 19, and its right and bottom edges move in by the insets, from 70 to
// 68 and from 18 to 17.
TEST_P(TabButtonLayout, RectanglesFollowSizeBorderInsetsAndPicture)
{
    const LayoutCase& c = GetParam();
    cImgEx target;
    target.Create(200, 40, nullptr, Qt::black);
    cButton b;
    b.CreateFace(target.hdc(), 10, 0, c.w, c.h, nullptr);
    b.setHPading(c.hp);
    b.setVPading(c.vp);
    b.setRightBorder(c.rightBorder);
    // For a bitmap iw and ih give the size. For an icon iw merely says that there is one: the
    // image made here is 32 x 32, and the layout has to count it as 16 x 16 all the same.
    if (c.iw > 0)
        b.setImageNormal(c.icon ? gdi::PictureFromIcon(QImage(32, 32, QImage::Format_ARGB32))
                                : SolidBitmapPicture(c.iw, c.ih, Qt::red));
    EXPECT_EQ(b.GetButtonLprect(), c.hit) << c.name;
    EXPECT_EQ(b.ImageRect(), c.image) << c.name;
    EXPECT_EQ(b.TextRect(), c.text) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, TabButtonLayout, ::testing::Values(
    // The six-pixel gap of the separator lies outside the hit rectangle.
    LayoutCase{"tab with separator", 80, 22, true, 0, 0, 0, 0, false,
               {10, 0, 83, 21}, {1, 1, 1, 1}, {3, 3, 70, 18}},
    LayoutCase{"no separator", 80, 22, false, 0, 0, 0, 0, false,
               {10, 0, 89, 21}, {1, 1, 1, 1}, {3, 3, 76, 18}},
    // An icon counts 16 x 16 whatever its own size; the image is cut at
    // the inner rectangle's inset.
    LayoutCase{"icon", 80, 22, true, 0, 0, 16, 16, true,
               {10, 0, 83, 21}, {3, 3, 19, 18}, {21, 3, 70, 18}},
    LayoutCase{"bitmap with insets", 80, 22, true, 2, 1, 10, 8, false,
               {10, 0, 83, 21}, {5, 4, 15, 12}, {19, 4, 68, 17}}));

// --- the look of the states --------------------------------------------------

TEST_F(TabStripEnv, ButtonEdgesAndSeparatorByState)
{
    // The face is 80 wide, its button part covers x 0 to 73 and the gap 74 to 79. That is why the
    // right edge is read at 73 and the separator at 76 and 77.
    ButtonOnSurface s;
    cButton& b = s.button;
    // Normal: no edge; separator in the gap: shadow then highlight.
    EXPECT_EQ(Rgb(s.face(), 0, 5), FaceColour());
    EXPECT_EQ(Rgb(s.face(), 76, 5), Shadow());
    EXPECT_EQ(Rgb(s.face(), 77, 5), Light());
    EXPECT_EQ(Rgb(s.face(), 79, 5), FaceColour());
    // A pressed button looks sunken, with shadow at the left and top and light at the right and
    // bottom. The hot state swaps the two colours to look raised.
    b.setButtonState(cButton::StatePressed);
    EXPECT_EQ(Rgb(s.face(), 0, 5), Shadow());
    EXPECT_EQ(Rgb(s.face(), 5, 0), Shadow());
    EXPECT_EQ(Rgb(s.face(), 73, 5), Light());
    EXPECT_EQ(Rgb(s.face(), 5, 21), Light());
    b.setButtonState(cButton::StateHot);
    EXPECT_EQ(Rgb(s.face(), 0, 5), Light());
    EXPECT_EQ(Rgb(s.face(), 73, 5), Shadow());
    // The face reached the target at the button's place.
    EXPECT_EQ(Rgb(s.target.hBmp()->image, 0, 5), Light());
}

TEST_F(TabStripEnv, CurrentTabIsDitheredAndSelectionIsFramed)
{
    ButtonOnSurface s;
    // DrawButton paints the given state directly, whatever the button's checked mark says. The
    // pattern alternates by pixel: (1, 1) is light, (1, 2) has the face colour, (2, 2) is light
    // again.
    s.button.DrawButton(cButton::StateCurrent);
    for (int y = 1; y <= 4; ++y)
        for (int x = 1; x <= 4; ++x)
            EXPECT_EQ(Rgb(s.face(), x, y), (x + y) % 2 == 0 ? Light() : FaceColour()) << x << "," << y;
    s.button.setSelected(true);
    // qRgb fills the alpha byte while the Rgb helper returns colour alone, so the alpha is masked
    // off before comparing.
    const QRgb frame = qRgb(90, 117, 231) & 0xFFFFFFu;
    // The frame runs from (1, 1) to (72, 20), one pixel inside the button part, and is one pixel
    // thick, as (2, 2) shows.
    EXPECT_EQ(Rgb(s.face(), 1, 1), frame);
    EXPECT_EQ(Rgb(s.face(), 72, 20), frame);
    EXPECT_NE(Rgb(s.face(), 2, 2), frame);
    // A button that shows just its image has no selection frame, even while it stays selected.
    s.button.setOnlyImg(true);
    s.button.Refresh();
    EXPECT_NE(Rgb(s.face(), 1, 1), frame);
}

// style 1 is a tab and 0 a command button. drawnAs is the state in which the unchecked reference
// button is painted.
struct CheckedCase {
    const char* name;
    long style, state, drawnAs;
};

class TabButtonChecked : public TabStripEnv, public ::testing::WithParamInterface<CheckedCase> {};

// A checked button has one look and ignores hovering: a tab shows as current, a command button as
// pressed. Comparing whole faces with a reference covers edges, background and contents together.
TEST_P(TabButtonChecked, CheckedButtonIsDrawnInItsFixedState)
{
    const CheckedCase& c = GetParam();
    ButtonOnSurface checked, reference;
    for (auto* s : {&checked, &reference}) {
        // Caption and picture are set on both buttons because a pressed button also shifts its
        // picture, which an empty face would not show.
        s->button.setCaption(QStringLiteral("页面"));
        s->button.setImageNormal(SolidBitmapPicture(6, 6, Qt::red));
    }
    checked.button.setStyle(c.style);
    checked.button.setChecked(true);
    checked.button.setButtonState(c.state);
    reference.button.DrawButton(c.drawnAs);
    EXPECT_EQ(checked.face(), reference.face()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, TabButtonChecked, ::testing::Values(
    CheckedCase{"tab, normal", 1, cButton::StateNormal, cButton::StateCurrent},
    CheckedCase{"tab, hot", 1, cButton::StateHot, cButton::StateCurrent},
    CheckedCase{"command button, normal", 0, cButton::StateNormal, cButton::StatePressed},
    CheckedCase{"command button, hot", 0, cButton::StateHot, cButton::StatePressed}));

// --- pictures ---------------------------------------------------------------

struct PictureCase {
    const char* name;
    long state;
    bool withOver;
    QRgb at33, at77;  // colour at (3, 3) and (7, 7) of the face (0 = face colour)
};

class TabButtonPicture : public TabStripEnv, public ::testing::WithParamInterface<PictureCase> {};

// The 5 x 5 picture covers 3 to 7 in both directions, so the two points are its opposite corners.
// Pressed, it covers 4 to 8: (3, 3) falls bare while (7, 7) stays inside.
TEST_P(TabButtonPicture, PictureByStateWithPressOffset)
{
    const PictureCase& c = GetParam();
    ButtonOnSurface s;
    s.button.setImageNormal(SolidBitmapPicture(5, 5, QColor(255, 0, 0)));
    if (c.withOver)
        s.button.setImageOver(SolidBitmapPicture(5, 5, QColor(0, 0, 255)));
    s.button.DrawButton(c.state);
    EXPECT_EQ(Rgb(s.face(), 3, 3), c.at33 ? c.at33 : FaceColour()) << c.name;
    EXPECT_EQ(Rgb(s.face(), 7, 7), c.at77 ? c.at77 : FaceColour()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, TabButtonPicture, ::testing::Values(
    PictureCase{"normal", cButton::StateNormal, true, 0xFF0000, 0xFF0000},
    PictureCase{"pressed moves one pixel", cButton::StatePressed, true, 0, 0xFF0000},
    PictureCase{"hot shows the hot picture", cButton::StateHot, true, 0x0000FF, 0x0000FF},
    PictureCase{"hot without one shows the normal", cButton::StateHot, false, 0xFF0000, 0xFF0000}));

TEST_F(TabStripEnv, MagentaOfAPictureIsTransparent)
{
    ButtonOnSurface s;
    gdi::HBITMAP bmp = gdi::CreateColorBitmap(6, 6);
    bmp->image.fill(qRgb(0, 128, 0));
    // Columns 0 to 2 are magenta and 3 to 5 green. The picture starts at x = 3 of the face, so one
    // drawing shows a transparent and a solid part.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 3; ++x)
            bmp->image.setPixel(x, y, qRgb(255, 0, 255));
    s.button.setImageNormal(gdi::PictureFromBitmap(bmp));
    EXPECT_EQ(Rgb(s.face(), 3, 5), FaceColour());  // picture column 0: magenta
    EXPECT_EQ(Rgb(s.face(), 7, 5), 0x008000u);     // picture column 4
    EXPECT_EQ(Rgb(bmp->image, 0, 0), 0xFF00FFu);   // the caller's bitmap is untouched
}

// A tab given again the picture it shows (a page sets its icon at each load)
// is not drawn again: each drawing composes the main window anew.
TEST_F(TabStripEnv, ThePictureItShowsAgainDrawsNothing)
{
    // Builds a new picture at each call, so two of the same colour are equal in their pixels
    // without being the same object. That is what a page setting its icon again hands over.
    const auto icon = [](QColor colour) {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(colour);
        return gdi::PictureFromIcon(image);
    };
    const gdi::PictureRef red = icon(Qt::red);
    const gdi::PictureRef bitmap = SolidBitmapPicture(5, 5, Qt::red);
    struct Case {
        const char* name;
        gdi::PictureRef before, after;
        bool drawn;
    };
    const Case cases[] = {
        {"an equal icon", red, icon(Qt::red), false},
        {"the same icon", red, red, false},
        {"another icon", red, icon(Qt::blue), true},
        {"an icon after none", nullptr, red, true},
        {"none after an icon", red, nullptr, true},
        {"the same bitmap (it may have been drawn on)", bitmap, bitmap, true},
    };
    for (const Case& c : cases) {
        // A new button for each case, so that no picture from the case before counts as the one
        // already shown.
        ButtonOnSurface s;
        for (const bool over : {false, true}) {
            over ? s.button.setImageOver(c.before) : s.button.setImageNormal(c.before);
            QImage& surface = s.target.hdc()->bitmap->image;
            // The surface is blackened behind the button's back. A pixel in the middle of the
            // face, away from the picture, stays black unless the button draws itself onto the
            // surface again.
            surface.fill(Qt::black);
            over ? s.button.setImageOver(c.after) : s.button.setImageNormal(c.after);
            EXPECT_EQ(Rgb(surface, 40, 11) != 0, c.drawn) << c.name << (over ? " (hot picture)" : "");
        }
    }
}

TEST(TabButtonMask, DrawMaskedBitmapKeepsTheDestinationUnderTheKey)
{
    // The destination has a colour found nowhere in the bitmap and is one pixel wider than it, so
    // untouched pixels can be told from copied ones.
    cImgEx dest;
    dest.Create(4, 1, nullptr, QColor(10, 20, 30));
    gdi::HBITMAP bmp = gdi::CreateColorBitmap(3, 1);
    bmp->image.setPixel(0, 0, qRgb(255, 0, 255));
    // White and black have to arrive exactly as they are: neither may be mixed with the
    // destination or taken for transparent.
    bmp->image.setPixel(1, 0, qRgb(255, 255, 255));
    bmp->image.setPixel(2, 0, qRgb(0, 0, 0));
    ASSERT_TRUE(DrawMaskedBitmap(bmp, dest.hdc(), MaskColour()));
    const QImage& out = dest.hBmp()->image;
    EXPECT_EQ(Rgb(out, 0, 0), qRgb(10, 20, 30) & 0xFFFFFFu);
    EXPECT_EQ(Rgb(out, 1, 0), 0xFFFFFFu);
    EXPECT_EQ(Rgb(out, 2, 0), 0x000000u);
    EXPECT_EQ(Rgb(out, 3, 0), qRgb(10, 20, 30) & 0xFFFFFFu);  // beyond the bitmap
    EXPECT_EQ(Rgb(bmp->image, 0, 0), 0xFF00FFu);
    // Without a bitmap, or with a monochrome one, the function reports false.
    EXPECT_FALSE(DrawMaskedBitmap(nullptr, dest.hdc(), MaskColour()));
    EXPECT_FALSE(DrawMaskedBitmap(gdi::CreateMonoBitmap(2, 2), dest.hdc(), MaskColour()));
}

// --- caption ----------------------------------------------------------------

TEST_F(TabStripEnv, LongCaptionEndsInAnEllipsisInsideTheTextRectangle)
{
    ButtonOnSurface s;
    const QImage blank = s.face();
    s.button.setCaption(QString());
    EXPECT_EQ(s.face(), blank);  // an empty caption draws nothing

    const QString title = QStringLiteral("澜钧浏览器新闻中心今日要闻");
    s.button.setCaption(title);
    const QString shown = s.button.ShownCaption();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("..."))) << shown.toStdString();
    // The title has 13 characters, so fewer than 16 including the three dots means that at least
    // one was cut off.
    EXPECT_LT(shown.size(), title.size() + 3);
    const gdi::Rect text = s.button.TextRect();
    int inside = 0, outside = 0;
    // The scan ends at x = 73, before the gap, so that the separator is not taken for caption
    // pixels.
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 74; ++x)
            if (qGray(s.face().pixel(x, y)) < 128)
                (x >= text.left && x < text.right && y >= text.top && y < text.bottom ? inside : outside)++;
    // Some dark pixels are required inside, since a caption that was not drawn at all would also
    // leave none outside.
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);

    s.button.setCaption(QStringLiteral("短"));
    EXPECT_EQ(s.button.ShownCaption(), QStringLiteral("短"));
}

TEST_F(TabStripEnv, TipTextPrefersTheTitle)
{
    cButton b;
    b.settiptext(QStringLiteral("b"));
    EXPECT_EQ(b.GetCombinTipText(), QStringLiteral("b"));
    // The title replaces the tip text; the two are not joined.
    b.setTipTitle(QStringLiteral("a"));
    EXPECT_EQ(b.GetCombinTipText(), QStringLiteral("a"));
}

// --- skin -------------------------------------------------------------------

TEST_F(TabStripEnv, SkinIsComposedFromCapsAndTiledCentreWithMagentaTransparent)
{
    const QString app = programFolder();
    const gdi::HBITMAP l = TabBitmap(app, "tab_L.bmp"), c = TabBitmap(app, "tab_c.bmp"),
                       r = TabBitmap(app, "tab_r.bmp");
    ButtonOnSurface s;
    // The 4 and 5 are the widths of the left and right caps, so on an 80 pixel face the left cap
    // fills x 0 to 3 and the right one 75 to 79.
    s.button.SetSkinImg(l, c, r, 4, 5, cButton::StateNormal, 2, 1);
    s.button.SetSkinImg(l, c, r, 4, 5, cButton::StateCurrent, 0, 0);
    s.button.setUseSkin(true);
    // Turning the skin on switches the separator off, although the button was built with one. The
    // skin can then fill the full width, gap included.
    EXPECT_FALSE(s.button.RightBorder());
    // No edge, no separator: every pixel is the skin's or, under magenta,
    // the face colour.
    const int cw = c->image.width();
    // The centre is tiled from the face's left edge and not from the end of the cap, so x = 4
    // shows column 4 % cw of the centre bitmap.
    for (int y = 0; y < 22; ++y) {
        for (int x = 0; x < 80; ++x) {
            QRgb skin;
            if (x < 4)
                skin = Rgb(l->image, x, y);
            else if (x >= 75)
                skin = Rgb(r->image, x - 75, y);
            else
                skin = Rgb(c->image, x % cw, y);
            const QRgb expected = skin == 0xFF00FFu ? FaceColour() : skin;
            ASSERT_EQ(Rgb(s.face(), x, y), expected) << x << "," << y;
        }
    }
    // Hot and pressed tabs that are not current look like normal ones.
    const QImage normal = s.face();
    s.button.setButtonState(cButton::StatePressed);
    EXPECT_EQ(s.face(), normal);
    s.button.setButtonState(cButton::StateHot);
    EXPECT_EQ(s.face(), normal);
}

struct CentreCase {
    long tp, bp;
    int expectedTop;
};

class TabButtonSkinCentre : public TabStripEnv, public ::testing::WithParamInterface<CentreCase> {};

// The picture is 10 high on a face of 22. With insets 2 and 1 the top is (2 + 22 - 1 - 10) / 2 =
// 6.5, which goes to the even 6; with 3 and 0 it is 7.5 and goes to 8. Reading the rows just above
// and below the picture fixes its place exactly.
TEST_P(TabButtonSkinCentre, PictureIsCentredInTheBandHalvesToEven)
{
    const CentreCase& c = GetParam();
    const QString app = programFolder();
    ButtonOnSurface s;
    const gdi::HBITMAP l = TabBitmap(app, "tab_L.bmp"), m = TabBitmap(app, "tab_c.bmp"),
                       r = TabBitmap(app, "tab_r.bmp");
    s.button.SetSkinImg(l, m, r, 4, 5, cButton::StateNormal, c.tp, c.bp);
    s.button.SetSkinImg(l, m, r, 4, 5, cButton::StateCurrent, 0, 0);
    s.button.setUseSkin(true);
    s.button.setImageNormal(SolidBitmapPicture(8, 10, QColor(0, 0, 255)));
    EXPECT_EQ(Rgb(s.face(), 3, c.expectedTop), 0x0000FFu);
    EXPECT_NE(Rgb(s.face(), 3, c.expectedTop - 1), 0x0000FFu);
    EXPECT_EQ(Rgb(s.face(), 3, c.expectedTop + 9), 0x0000FFu);
    EXPECT_NE(Rgb(s.face(), 3, c.expectedTop + 10), 0x0000FFu);
}

// (tp + 22 - bp - 10) / 2
INSTANTIATE_TEST_SUITE_P(Cases, TabButtonSkinCentre, ::testing::Values(
    CentreCase{0, 0, 6}, CentreCase{2, 1, 6} /* 6.5 */, CentreCase{1, 0, 6} /* 6.5 */,
    CentreCase{0, 1, 6} /* 5.5 */, CentreCase{3, 0, 8} /* 7.5 */, CentreCase{4, 0, 8}));

TEST_F(TabStripEnv, CurrentSkinnedTabIsBold)
{
    ButtonOnSurface s;
    const QString app = programFolder();
    const gdi::HBITMAP l = TabBitmap(app, "tab_L.bmp"), m = TabBitmap(app, "tab_c.bmp"),
                       r = TabBitmap(app, "tab_r.bmp");
    s.button.SetSkinImg(l, m, r, 4, 5, cButton::StateNormal, 0, 0);
    s.button.SetSkinImg(l, m, r, 4, 5, cButton::StateCurrent, 0, 0);
    s.button.setUseSkin(true);
    EXPECT_FALSE(s.button.FaceFont()->font.bold());
    s.button.setChecked(true);
    EXPECT_TRUE(s.button.FaceFont()->font.bold());
    s.button.setChecked(false);
    EXPECT_FALSE(s.button.FaceFont()->font.bold());

    // Checking a skinned button before it has a face is kept for its face.
    cButton early;
    // With no face there is no font to change yet. setChecked must store the mark, and CreateFace
    // has to pick the bold font from it.
    early.setUseSkin(true);
    EXPECT_NO_THROW(early.setChecked(true));
    cImgEx target;
    target.Create(100, 30, nullptr, Qt::black);
    early.CreateFace(target.hdc(), 0, 0, 80, 22, nullptr);
    EXPECT_TRUE(early.FaceFont()->font.bold());
}

// --- the current tab's bold caption ------------------------------------------

namespace {

// The weight class a font file gives its face (OS/2 table): 700 for a bold
// face, 400 or less for a regular one, whatever weight was asked for.
int FaceWeightClass(const QRawFont& face)
{
    const QByteArray os2 = face.fontTable("OS/2");
    // The weight is a big-endian 16-bit number at offset 4, so the table needs at least 6 bytes. A
    // face without a usable table gives -1.
    if (os2.size() < 6)
        return -1;
    return qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(os2.constData()) + 4);
}

// The ink of the text rectangle: how dark it is against the tab's face.
double Ink(const QImage& face, const gdi::Rect& r)
{
    // Adds up darkness in units of one black pixel: black counts 1, white 0 and a middle grey
    // about a half. The rectangle is clipped to the image first, so that no pixel outside it is
    // read.
    double ink = 0;
    for (int y = qMax(0, r.top); y < qMin(face.height(), r.bottom); ++y)
        for (int x = qMax(0, r.left); x < qMin(face.width(), r.right); ++x)
            ink += 255 - qGray(face.pixel(x, y));
    return ink / 255;
}

// Chinese and Latin text together, so the glyphs may come from more than one face and each of them
// gets checked.
const QString kCaption = QStringLiteral("百度一下，你就知道 www");

struct CaptionFaces {
    QImage normal, current, blank; // blank: the current tab without a caption
    QFont currentFont;
    gdi::Rect text;
};

// Draws the same button three times: in the back, current, and current without a caption. Each
// picture is copied before the next setter draws over the face.
CaptionFaces DrawCaption(const QString& app)
{
    ButtonOnSurface s(220, 22);
    const gdi::HBITMAP l = TabBitmap(app, "tab_L.bmp"), m = TabBitmap(app, "tab_c.bmp"), r = TabBitmap(app, "tab_r.bmp");
    // Normal and current get the same bitmaps, so the two pictures differ by their captions and
    // not by their backgrounds.
    s.button.SetSkinImg(l, m, r, 4, 5, cButton::StateNormal, 0, 0);
    s.button.SetSkinImg(l, m, r, 4, 5, cButton::StateCurrent, 0, 0);
    s.button.setUseSkin(true);
    s.button.setCaption(kCaption);
    CaptionFaces out;
    out.normal = s.face().copy();
    s.button.setChecked(true);
    out.current = s.face().copy();
    out.currentFont = s.button.FaceFont()->font;
    out.text = s.button.TextRect();
    s.button.setCaption(QString());
    out.blank = s.face().copy();
    return out;
}

// The faces the caption's glyphs come from at a pixel size.
QList<QRawFont> GlyphFaces(QFont font, int pixelSize)
{
    // The font came in by value, so the caller's size stays as it is.
    font.setPixelSize(pixelSize);
    QTextLayout layout(kCaption, font);
    layout.beginLayout();
    // Glyph runs exist once a line has been laid out. They name the faces really used after font
    // substitution, which may differ from the family asked for.
    layout.createLine();
    layout.endLayout();
    QList<QRawFont> faces;
    for (const QGlyphRun& run : layout.glyphRuns())
        faces.append(run.rawFont());
    return faces;
}

} // namespace

// The current tab's caption is bold in a face with a bold of its own at the
// strip's size and at the sizes of screens with more device pixels, drawn
// smooth (an outline bold drawn without smoothing runs its strokes together),
// and clearly bolder than the caption of a tab in the back.
TEST_F(TabStripEnv, CurrentCaptionIsInARealBoldFace)
{
    const CaptionFaces c = DrawCaption(programFolder());
    ASSERT_TRUE(c.currentFont.bold());
    for (const int px : {12, 18, 24}) {
        const QList<QRawFont> faces = GlyphFaces(c.currentFont, px);
        ASSERT_FALSE(faces.isEmpty());
        for (const QRawFont& face : faces)
            EXPECT_GE(FaceWeightClass(face), 600) << px << " px: " << face.familyName().toStdString() << " "
                                                  << face.styleName().toStdString();
    }
    // The background adds the same share to both sums, so the margin of a fifth has to come from
    // the strokes.
    EXPECT_GT(Ink(c.current, c.text), 1.2 * Ink(c.normal, c.text));
    // Smooth: the text's pixels come in shades between the text and the
    // tab's face, not in one colour.
    QSet<QRgb> shades;
    // A pixel that differs from the captionless picture belongs to the text, which keeps the
    // shades of the skin itself out of the count.
    for (int y = c.text.top; y < c.text.bottom; ++y)
        for (int x = c.text.left; x < c.text.right; ++x)
            if (c.current.pixel(x, y) != c.blank.pixel(x, y))
                shades.insert(c.current.pixel(x, y));
    EXPECT_GT(shades.size(), 8);
}

// With no bold face installed (only the Song face and a regular sans), the
// current caption keeps the regular face: it is drawn exactly as in a tab in
// the back, never in bold made up from the regular face.
TEST_F(TabStripEnv, CurrentCaptionStaysRegularWithoutABoldFace)
{
    // The test runs itself a second time. The variable marks the child process, which skips this
    // block and does the real checks, so the restart happens once.
    if (!qEnvironmentVariableIsSet("CORVANE_NO_BOLD_FONTS")) {
        // Again in a process that sees only those fonts.
        QTemporaryDir fonts;
        ASSERT_TRUE(fonts.isValid());
        QFile conf(fonts.filePath(QStringLiteral("fonts.conf")));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        // Fontconfig reads its settings when a process first uses it, hence the new process. The
        // cache goes into the temporary folder, so the child leaves the user's font cache alone.
        conf.write("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                   "<dir>/usr/share/fonts/truetype/arphic</dir>\n<dir>/usr/share/fonts/truetype/wqy</dir>\n"
                   "<cachedir>" + QFile::encodeName(fonts.filePath(QStringLiteral("cache"))) + "</cachedir>\n"
                   "<include ignore_missing=\"yes\">/etc/fonts/conf.d/90-arphic-uming-embolden.conf</include>\n"
                   "</fontconfig>\n");
        conf.close();
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FONTCONFIG_FILE"), conf.fileName());
        env.insert(QStringLiteral("CORVANE_NO_BOLD_FONTS"), QStringLiteral("1"));
        run.setProcessEnvironment(env);
        // Both output streams are merged so that the messages below show everything the child
        // printed.
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=TabStripEnv.CurrentCaptionStaysRegularWithoutABoldFace")});
        ASSERT_TRUE(run.waitForFinished(120000));
        const QByteArray output = run.readAll();
        EXPECT_EQ(run.exitCode(), 0) << output.constData();
        // An exit code of 0 is also what a run gives whose filter matched no test, so the line of
        // a passed test is required as well.
        EXPECT_TRUE(output.contains("[       OK ]")) << output.constData();
        return;
    }
    // From here on this is the child. It first makes sure that the reduced font list took effect,
    // since with a bold face present the checks below would test something else.
    ASSERT_TRUE(QFontDatabase::families().contains(QStringLiteral("AR PL UMing CN")));
    ASSERT_FALSE(QFontDatabase::families().contains(QStringLiteral("Noto Sans CJK SC")));
    const CaptionFaces c = DrawCaption(programFolder());
    EXPECT_FALSE(c.currentFont.bold());
    for (const QRawFont& face : GlyphFaces(c.currentFont, 12))
        EXPECT_LT(FaceWeightClass(face), 600) << face.familyName().toStdString();
    // Equal pixels in the text rectangle also rule out a bold imitated by drawing the regular
    // glyphs thicker.
    EXPECT_EQ(c.current.copy(c.text.toQRect()), c.normal.copy(c.text.toQRect()));
}

// --- close box ----------------------------------------------------------------

namespace {

// A current tab in a skin, the one kind that can show a close box. Both states wear the active
// skin, so a case that unchecks the tab changes no background.
struct SkinnedTab : ButtonOnSurface {
    SkinnedTab(const QString& app, int left) : ButtonOnSurface(80, 22, left)
    {
        const gdi::HBITMAP l = TabBitmap(app, "tabActive_L.bmp"), m = TabBitmap(app, "tabActive_c.bmp"),
                           r = TabBitmap(app, "tabActive_r.bmp");
        button.SetSkinImg(l, m, r, 4, 5, cButton::StateNormal, 0, 0);
        button.SetSkinImg(l, m, r, 4, 5, cButton::StateCurrent, 0, 0);
        button.setUseSkin(true);
        button.setStyle(1);
        button.setChecked(true);
    }
};

// True when the face shows the fully opaque pixels of the program's icon
// resource `id` at (59, 5).
bool ShowsIcon(const QImage& face, int id)
{
    const QImage icon = LoadResourceIconPicture(id, QString()).pixmap(16, 16).toImage().convertToFormat(
        QImage::Format_ARGB32);
    int opaque = 0;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x) {
            // Partly transparent pixels are blended with the tab behind them and so have no fixed
            // colour to compare.
            if (qAlpha(icon.pixel(x, y)) < 255)
                continue;
            ++opaque;
            if (Rgb(face, 59 + x, 5 + y) != (icon.pixel(x, y) & 0xFFFFFFu))
                return false;
        }
    // An icon without one opaque pixel counts as not shown, so an icon that failed to load cannot
    // pass as drawn.
    return opaque > 0;
}

} // namespace

struct CloseCase {
    const char* name;
    // closeVi is the setting and closeVisible the flag for tabs that are wide enough. The box
    // needs both to be 1.
    int closeVi;
    long closeVisible;
    bool checked, skin;
    bool shown;
};

class TabButtonCloseBox : public TabStripEnv, public ::testing::WithParamInterface<CloseCase> {};

// The tab stands at 80 so that strip and face coordinates differ: the box drawn at x 59 of the
// face is clicked at 139 of the strip. Whatever hides the box also has to switch its click zone
// off, or a click on a bare tab would close it.
TEST_P(TabButtonCloseBox, DrawnAndClickableOnlyWhereDrawn)
{
    const CloseCase& c = GetParam();
    // Both values are global and outlast the tab, so they are set for every case before the tab is
    // built and drawn.
    setTabCloseVi(c.closeVi);
    mainGlobals().gIsTabCloseVisible = c.closeVisible;
    SkinnedTab s(programFolder(), 80);
    s.button.setChecked(c.checked);
    s.button.setUseSkin(c.skin);
    s.button.Refresh();
    EXPECT_EQ(ShowsIcon(s.face(), 513), c.shown) << c.name;
    // The click zone is the drawn square, strip x 139..154, y 5..20.
    EXPECT_EQ(s.button.InMeClose(80 + 59, 5), c.shown) << c.name;
    EXPECT_EQ(s.button.InMeClose(80 + 74, 20), c.shown) << c.name;
    EXPECT_EQ(s.button.InMeClose(80 + 66, 12), c.shown) << c.name;
    // The zone takes in both its edges, 139 and 154, which makes 16 pixels. The points tested here
    // lie one pixel outside on each side and must miss in all cases.
    EXPECT_FALSE(s.button.InMeClose(80 + 58, 12)) << c.name;
    EXPECT_FALSE(s.button.InMeClose(80 + 75, 12)) << c.name;
    EXPECT_FALSE(s.button.InMeClose(80 + 66, 4)) << c.name;
    EXPECT_FALSE(s.button.InMeClose(80 + 66, 21)) << c.name;
    EXPECT_FALSE(s.button.InMeClose(59, 5)) << c.name;  // the same spot of another tab
}

INSTANTIATE_TEST_SUITE_P(Cases, TabButtonCloseBox, ::testing::Values(
    CloseCase{"current skinned tab", 1, 1, true, true, true},
    CloseCase{"switched off in the settings", 0, 1, true, true, false},
    CloseCase{"tabs too narrow", 1, 0, true, true, false},
    CloseCase{"not the current tab", 1, 1, false, true, false},
    CloseCase{"no skin", 1, 1, true, false, false}));

TEST_F(TabStripEnv, HotCloseBoxWhenThePointerIsOverIt)
{
    setTabCloseVi(1);
    mainGlobals().gIsTabCloseVisible = 1;
    SkinnedTab s(programFolder(), 0);
    EXPECT_TRUE(ShowsIcon(s.face(), 513));
    // Icon 513 is the plain box and 512 the lit one. Changing the flag draws the tab again by
    // itself, without a Refresh.
    s.button.setbActive(true);
    EXPECT_TRUE(ShowsIcon(s.face(), 512));
    // The setting is read again at every draw.
    setTabCloseVi(0);
    s.button.Refresh();
    EXPECT_FALSE(ShowsIcon(s.face(), 512));
}

// Setters have to work before CreateFace and after Destory: they keep the value and leave out the
// drawing. Destory also sets the state back to StateNone, so a button without a face does not
// count as hot or pressed.
TEST_F(TabStripEnv, NothingIsDrawnWithoutAFace)
{
    cButton b;
    b.setCaption(QStringLiteral("x"));
    b.setButtonState(cButton::StateHot);
    EXPECT_FALSE(b.FaceCreated());
    EXPECT_EQ(b.Caption(), QStringLiteral("x"));
    ButtonOnSurface s;
    s.button.Destory();
    EXPECT_FALSE(s.button.FaceCreated());
    EXPECT_EQ(s.button.ButtonState(), cButton::StateNone);
    s.button.setCaption(QStringLiteral("after"));  // stored, not drawn
    EXPECT_EQ(s.button.Caption(), QStringLiteral("after"));
}
