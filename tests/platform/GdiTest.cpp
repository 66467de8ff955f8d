// Drawing surfaces: raster operations with their monochrome conversions,
// pattern brushes, edges, text cutting, the Song face and picture loading.
#include "platform/gdi.h"
#include "platform/AppError.h"

#include <QWidget>
#include <QFontMetrics>
#include <QFontDatabase>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace gdi;

namespace {

// A memory DC with a colour bitmap of w x h filled with one colour.
struct Surface {
    std::unique_ptr<DeviceContext> dc;
    // The same bitmap that is selected into dc, so a test can set pixels here and read back what
    // drawing through dc left.
    HBITMAP bmp;
    Surface(int w, int h, QColor fill, bool mono = false)
    {
        dc = CreateCompatibleDC(nullptr);
        bmp = mono ? CreateMonoBitmap(w, h) : CreateColorBitmap(w, h);
        bmp->image.fill(fill.rgb());
        SelectObject(dc.get(), bmp);
    }
    // The alpha byte is masked off so that results compare with plain 0xRRGGBB values. x and y
    // count pixels of the image, not logical ones.
    QRgb at(int x, int y) const { return bmp->image.pixel(x, y) & 0xFFFFFF; }
};

} // namespace

// One raster operation on a single pair of pixels. Colours are 0xRRGGBB without alpha, and the
// name labels a failure.
struct RopCase {
    const char* name;
    RasterOp rop;
    QRgb dest, src, expected;
};

class GdiRasterOp : public ::testing::TestWithParam<RopCase> {};

TEST_P(GdiRasterOp, CombinesColourPixels)
{
    const RopCase& c = GetParam();
    // fromRgb ignores the missing alpha and makes an opaque colour, so both surfaces start at
    // alpha 255.
    Surface dest(2, 2, QColor::fromRgb(c.dest)), src(2, 2, QColor::fromRgb(c.src));
    ASSERT_TRUE(BitBlt(dest.dc.get(), 0, 0, 2, 2, src.dc.get(), 0, 0, c.rop));
    EXPECT_EQ(dest.at(1, 1), c.expected & 0xFFFFFF) << c.name;
    // The result stays an opaque colour.
    EXPECT_EQ(qAlpha(dest.bmp->image.pixel(1, 1)), 255) << c.name;
}

// The operations work bit by bit: 0xF0 and 0x3C give 0x30 in each channel. XOR of two alpha bytes
// of 255 would give 0, which is why the test also checks that the result is opaque. The invert
// case has a black source, and its result comes from the destination alone.
INSTANTIATE_TEST_SUITE_P(Ops, GdiRasterOp, ::testing::Values(
    RopCase{"copy", SRCCOPY, 0x123456, 0xABCDEF, 0xABCDEF},
    RopCase{"and", SRCAND, 0xF0F0F0, 0x3C3C3C, 0x303030},
    RopCase{"xor", SRCINVERT, 0xFF00FF, 0xFF00FF, 0x000000},
    RopCase{"xor keeps", SRCINVERT, 0x123456, 0x000000, 0x123456},
    RopCase{"or", SRCPAINT, 0x0F0000, 0x00F000, 0x0FF000},
    RopCase{"invert", DSTINVERT, 0x00FF00, 0x000000, 0xFF00FF}));

TEST(Gdi, ColourToMonoTurnsTheSourceBackgroundWhite)
{
    Surface colour(3, 1, Qt::black);
    colour.bmp->image.setPixel(0, 0, qRgb(255, 0, 255));
    colour.bmp->image.setPixel(1, 0, qRgb(255, 0, 254));
    colour.bmp->image.setPixel(2, 0, qRgb(255, 0, 255));
    // The key is the background colour of the source DC, so it is set on colour and not on mono.
    // Pixels equal to it become white, the others black.
    SetBkColor(colour.dc.get(), QColor(255, 0, 255));
    Surface mono(3, 1, Qt::black, true);
    BitBlt(mono.dc.get(), 0, 0, 3, 1, colour.dc.get(), 0, 0, SRCCOPY);
    EXPECT_EQ(mono.at(0, 0), 0xFFFFFFu);
    EXPECT_EQ(mono.at(1, 0), 0x000000u);  // a near miss is not the key
    EXPECT_EQ(mono.at(2, 0), 0xFFFFFFu);
}

TEST(Gdi, MonoToColourTakesTheDestinationColours)
{
    Surface mono(2, 1, Qt::black, true);
    mono.bmp->image.setPixel(1, 0, qRgb(255, 255, 255));
    // Gray is neither of the two expected colours, so both pixels must have been written by the
    // blit.
    Surface colour(2, 1, Qt::gray);
    // In this direction the destination DC decides: black source pixels take its text colour,
    // white ones its background colour.
    SetTextColor(colour.dc.get(), QColor(10, 20, 30));
    SetBkColor(colour.dc.get(), QColor(200, 100, 50));
    BitBlt(colour.dc.get(), 0, 0, 2, 1, mono.dc.get(), 0, 0, SRCCOPY);
    EXPECT_EQ(colour.at(0, 0), qRgb(10, 20, 30) & 0xFFFFFFu);
    EXPECT_EQ(colour.at(1, 0), qRgb(200, 100, 50) & 0xFFFFFFu);
}

TEST(Gdi, BlitClipsToBothSurfaces)
{
    Surface dest(4, 4, Qt::white), src(2, 2, Qt::red);
    // A 4 x 4 block is asked for at (3, 3), but the destination has one pixel left there and the
    // source only 2 x 2. Just (3, 3) is painted, and a clipped blit still counts as success.
    EXPECT_TRUE(BitBlt(dest.dc.get(), 3, 3, 4, 4, src.dc.get(), 0, 0, SRCCOPY));
    EXPECT_EQ(dest.at(3, 3), 0xFF0000u);
    EXPECT_EQ(dest.at(2, 2), 0xFFFFFFu);
    auto empty = CreateCompatibleDC(nullptr);
    // With a null bitmap selected there is nothing to read from, and that is a failure, unlike
    // clipping.
    SelectObject(empty.get(), HBITMAP());
    EXPECT_FALSE(BitBlt(dest.dc.get(), 0, 0, 1, 1, empty.get(), 0, 0, SRCCOPY));
}

// A copy takes exactly the pixels the general combination takes: OR onto a
// black surface is the same result by another road, for offsets, clipping at
// every edge and surfaces of twice the pixels.
TEST(Gdi, CopyPicksThePixelsOfTheGeneralCombination)
{
    // Destination corner, size and source corner, all in logical pixels. With the corner at (-2,
    // -1) the first visible pixel comes from source (2, 1). With source (-1, -2) and destination
    // (2, 1) the first one written is (3, 3). The last two cases do not overlap a surface at all,
    // yet the blit must still return true.
    struct Case { int x, y, w, h, sx, sy; };
    const Case cases[] = {{0, 0, 5, 4, 0, 0},  {1, 2, 3, 2, 1, 1},   {-2, -1, 6, 6, 0, 0},
                          {2, 1, 9, 9, -1, -2}, {4, 3, 5, 5, 3, 2},   {0, 0, 2, 2, 7, 7},
                          {-9, 0, 3, 3, 0, 0}};
    for (const qreal ratio : {1.0, 2.0}) {
        for (const Case& c : cases) {
            auto surface = [ratio](int w, int h) {
                Surface s(w, h, Qt::black);
                // The image is replaced inside the bitmap that is already selected, so the DC
                // draws on the new one without another SelectObject.
                s.bmp->image = QImage(int(w * ratio), int(h * ratio), QImage::Format_RGB32);
                s.bmp->image.setDevicePixelRatio(ratio);
                s.bmp->image.fill(Qt::black);
                return s;
            };
            Surface src = surface(5, 4), copied = surface(6, 5), combined = surface(6, 5);
            // Red grows with x and green with y, so each source pixel has a colour of its own and
            // a shift by one shows. None is black, so a copied pixel differs from an untouched
            // one.
            for (int y = 0; y < src.bmp->image.height(); ++y)
                for (int x = 0; x < src.bmp->image.width(); ++x)
                    src.bmp->image.setPixel(x, y, qRgb(10 * x + 1, 20 * y + 1, 7));
            const QString what = QStringLiteral("ratio %1 case %2,%3 %4x%5 from %6,%7")
                                     .arg(ratio).arg(c.x).arg(c.y).arg(c.w).arg(c.h).arg(c.sx).arg(c.sy);
            ASSERT_TRUE(BitBlt(copied.dc.get(), c.x, c.y, c.w, c.h, src.dc.get(), c.sx, c.sy, SRCCOPY));
            ASSERT_TRUE(BitBlt(combined.dc.get(), c.x, c.y, c.w, c.h, src.dc.get(), c.sx, c.sy, SRCPAINT));
            EXPECT_EQ(copied.bmp->image, combined.bmp->image) << what.toStdString();
        }
    }
}

TEST(Gdi, PatternBrushTilesFromTheSurfaceOrigin)
{
    Surface s(9, 9, Qt::black);
    const HBITMAP dither = CreateDitherBitmap(QColor(1, 1, 1), QColor(250, 250, 250));
    // Right and bottom are exclusive: the rectangle covers columns and rows 1 to 8. Where x + y is
    // even the dither's second colour appears, as at (1, 1), and at (2, 1) the first.
    FillRect(s.dc.get(), {1, 1, 9, 9}, CreatePatternBrush(dither));
    // The pattern follows the surface's own coordinates, not the rectangle's.
    for (int y = 1; y < 9; ++y)
        for (int x = 1; x < 9; ++x)
            EXPECT_EQ(s.at(x, y), (x + y) % 2 == 0 ? 0xFAFAFAu : 0x010101u) << x << "," << y;
    EXPECT_EQ(s.at(0, 0), 0x000000u);  // outside the rectangle
}

TEST(Gdi, EtchedRightEdgeIsShadowThenHighlight)
{
    Surface s(10, 6, Qt::black);
    DrawEdge(s.dc.get(), {0, 0, 10, 6}, EDGE_ETCHED, BF_RIGHT);
    // The colours are asked for rather than written out, so the test follows whatever GetSysColor
    // returns. The mask drops the alpha byte, as at() does.
    const QRgb shadow = GetSysColor(COLOR_BTNSHADOW).rgb() & 0xFFFFFF;
    const QRgb light = GetSysColor(COLOR_BTNHIGHLIGHT).rgb() & 0xFFFFFF;
    for (int y = 0; y < 6; ++y) {
        EXPECT_EQ(s.at(9, y), light);
        EXPECT_EQ(s.at(8, y), shadow);
        // The edge is two pixels wide and only the right side is asked for, so column 7 keeps the
        // black fill.
        EXPECT_EQ(s.at(7, y), 0u);
    }
}

TEST(Gdi, SunkenAndRaisedBordersSwapTheirColours)
{
    const QRgb shadow = GetSysColor(COLOR_BTNSHADOW).rgb() & 0xFFFFFF;
    const QRgb light = GetSysColor(COLOR_BTNHIGHLIGHT).rgb() & 0xFFFFFF;
    Surface sunken(8, 8, Qt::black), raised(8, 8, Qt::black);
    DrawEdge(sunken.dc.get(), {0, 0, 8, 8}, BDR_SUNKENOUTER, BF_RECT);
    DrawEdge(raised.dc.get(), {0, 0, 8, 8}, BDR_RAISEDINNER, BF_RECT);
    // Samples are taken along the sides and not at the corners, where two sides of different
    // colour meet.
    EXPECT_EQ(sunken.at(0, 3), shadow);
    EXPECT_EQ(sunken.at(3, 0), shadow);
    EXPECT_EQ(sunken.at(7, 3), light);
    EXPECT_EQ(sunken.at(3, 7), light);
    EXPECT_EQ(raised.at(0, 3), light);
    EXPECT_EQ(raised.at(7, 3), shadow);
    EXPECT_EQ(raised.at(3, 3), 0u);  // one pixel wide
}

TEST(Gdi, FrameRectDrawsOnePixelInside)
{
    Surface s(6, 5, Qt::black);
    // The rectangle ends before column 5 and row 4, so the frame runs over columns 1 to 4 and rows
    // 1 to 3. (4, 3) is its last corner, while (5, 1) and (1, 4) lie just outside.
    FrameRect(s.dc.get(), {1, 1, 5, 4}, CreateSolidBrush(QColor(90, 117, 231)));
    const QRgb blue = qRgb(90, 117, 231) & 0xFFFFFF;
    EXPECT_EQ(s.at(1, 1), blue);
    EXPECT_EQ(s.at(4, 3), blue);
    EXPECT_EQ(s.at(2, 2), 0u);
    EXPECT_EQ(s.at(5, 1), 0u);
    EXPECT_EQ(s.at(1, 4), 0u);
}

TEST(Gdi, SongFaceResolvesToAnInstalledCjkFace)
{
    const QString family = ResolveFaceName(QStringLiteral("宋体"));
    EXPECT_TRUE(QFontDatabase::families().contains(family)) << family.toStdString();
    // The result depends on the fonts of the machine, so this face is demanded only where it is
    // installed. Elsewhere any installed family will do.
    if (QFontDatabase::families().contains(QStringLiteral("AR PL UMing CN")))
        EXPECT_EQ(family, QStringLiteral("AR PL UMing CN"));
    const HFONT bold = CreateFont(12, FW_BOLD, GB2312_CHARSET, QStringLiteral("宋体"));
    // The height passed to CreateFont is a size in pixels, not points.
    EXPECT_EQ(bold->font.pixelSize(), 12);
    EXPECT_TRUE(bold->font.bold());
    EXPECT_FALSE(CreateFont(12, 0, GB2312_CHARSET, QStringLiteral("宋体"))->font.bold());
}

TEST(Gdi, EndEllipsisCutsToTheWidth)
{
    const QFont font = CreateFont(12, 0, GB2312_CHARSET, QStringLiteral("宋体"))->font;
    const QString title = QStringLiteral("澜钧浏览器的一个很长很长的页面标题");
    EXPECT_EQ(ElidedText(font, QStringLiteral("ab"), 200), QStringLiteral("ab"));
    const QString cut = ElidedText(font, title, 60);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("..."))) << cut.toStdString();
    // Without the three dots, what is left must be an unchanged beginning of the title. The width
    // check below includes the dots.
    EXPECT_TRUE(title.startsWith(cut.chopped(3)));
    EXPECT_LE(QFontMetrics(font).horizontalAdvance(cut), 60);
}

TEST(Gdi, TextIsDrawnInTheTextColourOnlyInsideItsRectangle)
{
    Surface s(60, 20, Qt::white);
    SelectObject(s.dc.get(), CreateFont(12, 0, GB2312_CHARSET, QStringLiteral("宋体")));
    SetBkMode(s.dc.get(), TRANSPARENT);
    SetTextColor(s.dc.get(), QColor(0, 0, 0));
    // Ten full-width characters at 12 pixels need about 120 pixels and the rectangle has 35, so
    // the text must be cut to stay inside.
    DrawText(s.dc.get(), QStringLiteral("澜钧浏览器澜钧浏览器"), {5, 2, 40, 18},
             DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    // Only pixels darker than mid-gray count, so faint smoothing at the edge of a glyph is
    // ignored.
    int inside = 0, outside = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x)
            if (qGray(s.bmp->image.pixel(x, y)) < 128)
                (x >= 5 && x < 40 && y >= 2 && y < 18 ? inside : outside)++;
    EXPECT_GT(inside, 10);
    EXPECT_EQ(outside, 0);
}

TEST(Gdi, LoadingPictures)
{
    QTemporaryDir dir;
    // BMP stores colours without loss, so the mask colour used further down still matches exactly
    // after loading.
    const QString bmpPath = dir.filePath("p.bmp");
    QImage img(4, 2, QImage::Format_RGB32);
    img.fill(qRgb(255, 0, 255));
    img.setPixel(1, 1, qRgb(0, 128, 0));
    ASSERT_TRUE(img.save(bmpPath));

    const HBITMAP bmp = LoadBitmapFile(bmpPath);
    int w = 0, h = 0;
    ASSERT_TRUE(GetBitmapSize(bmp, &w, &h));
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 2);

    try {
        // A missing file is reported by an exception. The line after the call is reached only when
        // none was thrown.
        LoadBitmapFile(dir.filePath("missing.bmp"));
        ADD_FAILURE() << "no error for a missing file";
    } catch (const AppError& e) {
        EXPECT_EQ(e.Number, AppError::FileNotFound);
    }
    QFile junk(dir.filePath("junk.bmp"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    junk.close();
    try {
        LoadBitmapFile(junk.fileName());
        ADD_FAILURE() << "no error for a file that is no picture";
    } catch (const AppError& e) {
        // The file exists and can be opened, but its content is no picture, which is reported with
        // this number.
        EXPECT_EQ(e.Number, 481);
    }

    // An icon with a mask colour: the key is transparent, the rest opaque,
    // and drawing it blends only the opaque pixels.
    const PictureRef icon = LoadIconWithMask(bmpPath, QColor(255, 0, 255));
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->type, Picture::KindIcon);
    EXPECT_EQ(qAlpha(icon->icon.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(icon->icon.pixel(1, 1)), 255);
    Surface s(4, 2, Qt::white);
    ASSERT_TRUE(DrawIconEx(s.dc.get(), 0, 0, icon, 4, 2));
    // The transparent pixel leaves the white of the surface in place.
    EXPECT_EQ(s.at(0, 0), 0xFFFFFFu);
    EXPECT_EQ(s.at(1, 1), qRgb(0, 128, 0) & 0xFFFFFFu);
    // For a missing file this function returns an empty reference, where LoadBitmapFile throws.
    EXPECT_FALSE(LoadIconWithMask(dir.filePath("missing.bmp"), Qt::magenta));
}

TEST(Gdi, WindowSurfaceGrowsAndKeepsWhatIsDrawn)
{
    QWidget w;
    w.resize(10, 10);
    auto dc = CreateWindowDC(&w);
    FillRect(dc.get(), {0, 0, 10, 10}, CreateSolidBrush(Qt::red));
    // The colour fills only the area gained: (5, 5) keeps its red and (15, 11), outside the old 10
    // x 10, is blue.
    ResizeWindowSurface(dc.get(), 20, 12, Qt::blue);
    EXPECT_EQ(GetPixel(dc.get(), 5, 5), QColor(Qt::red));
    EXPECT_EQ(GetPixel(dc.get(), 15, 11), QColor(Qt::blue));
    // Column 20 is one past the last of the 20, and reading outside the surface gives an invalid
    // colour.
    EXPECT_FALSE(GetPixel(dc.get(), 20, 0).isValid());
}

// Surfaces with two device pixels to the logical one: sizes and coordinates
// stay logical, bitmaps made compatible take the DC's ratio, a blit between
// equal ratios copies device pixels one to one and a blit from a one-to-one
// surface spreads each pixel over 2 x 2; the dither pattern keeps its
// logical cells; a window DC's surface takes a new ratio when told.
TEST(Gdi, SurfacesAtTwiceThePixels)
{
    auto dc = CreateCompatibleDC(nullptr);
    // The scale is set by hand, as a DC made from nullptr has no other DC to take it from.
    dc->scale = 2;
    HBITMAP twice = CreateColorBitmap(4, 3, 2);
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->image.size(), QSize(8, 6));
    EXPECT_EQ(twice->image.devicePixelRatio(), 2.0);
    int w = 0, h = 0;
    ASSERT_TRUE(GetBitmapSize(twice, &w, &h));
    EXPECT_EQ(QSize(w, h), QSize(4, 3));
    SelectObject(dc.get(), twice);
    EXPECT_EQ(CreateCompatibleDC(dc.get())->scale, 2.0);

    // A device pixel of detail survives a blit between surfaces of ratio 2.
    auto srcDc = CreateCompatibleDC(dc.get());
    // The size is logical, so 2 x 2 becomes 4 x 4 in the image. dc holds a colour bitmap by now,
    // and the new one must be colour too.
    HBITMAP src = CreateCompatibleBitmap(dc.get(), 2, 2);
    ASSERT_TRUE(src && !src->monochrome);
    EXPECT_EQ(src->image.size(), QSize(4, 4));
    src->image.fill(Qt::white);
    // setPixel counts device pixels, so this marks a quarter of the logical pixel (0, 0).
    src->image.setPixel(1, 0, qRgb(255, 0, 0));
    SelectObject(srcDc.get(), src);
    twice->image.fill(Qt::black);
    ASSERT_TRUE(BitBlt(dc.get(), 1, 1, 2, 2, srcDc.get(), 0, 0, SRCCOPY));
    // Logical (1, 1) starts at device pixel (2, 2), so the red one at source (1, 0) lands on (3,
    // 2). Device pixel (1, 1) lies before the target and stays black.
    EXPECT_EQ(twice->image.pixel(3, 2) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(twice->image.pixel(2, 2) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(twice->image.pixel(1, 1) & 0xFFFFFF, 0x000000u);
    // GetPixel takes logical coordinates and reads the white at device pixel (2, 2), not the red
    // one beside it.
    EXPECT_EQ(GetPixel(dc.get(), 1, 1), QColor(Qt::white));

    // From one-to-one: each pixel covers 2 x 2.
    Surface one(2, 1, Qt::white);
    one.bmp->image.setPixel(1, 0, qRgb(0, 0, 255));
    ASSERT_TRUE(BitBlt(dc.get(), 0, 0, 2, 1, one.dc.get(), 0, 0, SRCCOPY));
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 2; ++y)
            EXPECT_EQ(twice->image.pixel(x, y) & 0xFFFFFF, x < 2 ? 0xFFFFFFu : 0x0000FFu) << x << "," << y;

    FillRect(dc.get(), {0, 0, 4, 3}, CreatePatternBrush(CreateDitherBitmap(QColor(1, 1, 1), QColor(250, 250, 250))));
    // Halving turns a device pixel into its logical cell: (3, 1) is in cell (1, 0), whose sum is
    // odd, so it has the first colour.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(twice->image.pixel(x, y) & 0xFFFFFF, (x / 2 + y / 2) % 2 == 0 ? 0xFAFAFAu : 0x010101u)
                << x << "," << y;

    QWidget window;
    window.resize(10, 6);
    auto wdc = CreateWindowDC(&window);
    // The ratio of the screen may differ between machines, so it is compared with the widget's own
    // and not with a fixed number.
    EXPECT_EQ(wdc->scale, window.devicePixelRatioF());
    SetWindowSurfaceScale(wdc.get(), 2, Qt::blue);
    EXPECT_EQ(wdc->scale, 2.0);
    EXPECT_EQ(wdc->bitmap->image.size(), QSize(20, 12));
    EXPECT_EQ(GetPixel(wdc.get(), 9, 5), QColor(Qt::blue));
    // The size is logical and the ratio of 2 is kept, so 12 x 6 gives 24 x 12. Column 11 is new
    // and takes the red.
    ResizeWindowSurface(wdc.get(), 12, 6, Qt::red);
    EXPECT_EQ(wdc->bitmap->image.size(), QSize(24, 12));
    EXPECT_EQ(GetPixel(wdc.get(), 11, 5), QColor(Qt::red));
}
