/*
 * Draws fills, frames, edges, text, icons and blits into the QImage of the bitmap that a device
 * context has selected. A drawing call gets that image from surfaceOf, paints it with QPainter or
 * by scan line, and then passes the touched rectangle to DeviceContext::drawn, which asks the
 * window, if there is one, for a repaint. Colours, font and background mode are read from the
 * context during the call, so they have to be set before it. QPainter applies an image's device
 * pixel ratio by itself; BitBlt and GetPixel address device pixels directly and multiply by the
 * ratio themselves.
 */
#include "platform/gdi.h"
#include "platform/plainfile.h"
#include "platform/AppError.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QWidget>

#include <cmath>

namespace gdi {

namespace {

// Also serves as the alpha mask: OR-ing it in sets the top byte to FF, so two pixels compare equal
// when their colours are equal.
constexpr QRgb kBlack = 0xFF000000u;
constexpr QRgb kWhite = 0xFFFFFFFFu;

QImage newSurface(int w, int h, QRgb fill, qreal scale = 1)
{
    // Rounding up keeps the last partly covered row and column: 101 logical pixels at a ratio of
    // 1.25 are 126.25, stored as 127.
    QImage img(int(std::ceil(w * scale)), int(std::ceil(h * scale)), QImage::Format_RGB32);
    img.setDevicePixelRatio(scale);
    img.fill(fill);
    return img;
}

// A surface's size in logical pixels.
QSize logicalSize(const QImage& img) { return img.deviceIndependentSize().toSize(); }

QImage* surfaceOf(HDC dc)
{
    // Null covers a null DC, a DC without a bitmap and a bitmap without pixels; the drawing calls
    // take it as nothing to draw on. The pointer leads into the shared Bitmap, so it must not
    // outlive that bitmap.
    if (!dc || !dc->bitmap || dc->bitmap->image.isNull())
        return nullptr;
    return &dc->bitmap->image;
}

bool isMono(HDC dc) { return dc && dc->bitmap && dc->bitmap->monochrome; }

QColor paletteColor(QPalette::ColorRole role)
{
    // The palette is read at each call, so a changed application palette takes effect with the
    // next drawing. The Active group keeps the colour independent of which window has the focus.
    const QPalette pal = QApplication::palette();
    return pal.color(QPalette::Active, role);
}

} // namespace

void DeviceContext::drawn(const QRect& area)
{
    // Memory DCs stop here. The QPointer becomes null when the widget is destroyed, so a DC that
    // outlives its window can still be drawn on.
    if (!window || !invalidateWindow)
        return;
    if (requestRepaint)
        requestRepaint(area);
    else
        window->update(area);
}

std::unique_ptr<DeviceContext> CreateCompatibleDC(HDC dc)
{
    auto mem = std::make_unique<DeviceContext>();
    // While this placeholder is selected, CreateCompatibleBitmap on the new DC gives a monochrome
    // bitmap. Select a colour bitmap first, or pass the window DC, to get a colour one.
    mem->bitmap = CreateMonoBitmap(1, 1);
    // Font and scale are taken over; colours and background mode start at their defaults.
    if (dc && dc->font)
        mem->font = dc->font;
    if (dc)
        mem->scale = dc->scale;
    return mem;
}

std::unique_ptr<DeviceContext> CreateWindowDC(QWidget* window)
{
    auto wdc = std::make_unique<DeviceContext>();
    wdc->window = window;
    wdc->scale = window ? window->devicePixelRatioF() : 1;
    // At least one pixel each way, because a QImage of zero size is null, and ResizeWindowSurface
    // could then not find a surface to grow.
    const int w = window ? qMax(1, window->width()) : 1;
    const int h = window ? qMax(1, window->height()) : 1;
    wdc->bitmap = std::make_shared<Bitmap>();
    wdc->bitmap->image = newSurface(w, h, GetSysColor(COLOR_BTNFACE).rgb(), wdc->scale);
    return wdc;
}

void ResizeWindowSurface(HDC dc, int width, int height, const QColor& background)
{
    QImage* img = surfaceOf(dc);
    if (!img)
        return;
    const QSize now = logicalSize(*img);
    // Width and height grow independently: a 200 x 100 surface asked for 150 x 120 becomes 200 x
    // 120.
    if (width <= now.width() && height <= now.height())
        return;
    // The new image takes the old one's ratio, so the old pixels are copied one for one without
    // scaling.
    QImage grown = newSurface(qMax(width, now.width()), qMax(height, now.height()), background.rgb(),
                              img->devicePixelRatio());
    QPainter p(&grown);
    p.drawImage(0, 0, *img);
    // Painting on the new image has to end before it is assigned. The assignment replaces the
    // image inside the same Bitmap, so other holders of the handle see the grown surface too.
    p.end();
    *img = grown;
}

void SetWindowSurfaceScale(HDC dc, qreal scale, const QColor& background)
{
    QImage* img = surfaceOf(dc);
    if (!img || scale <= 0)
        return;
    // Kept in step with the image so that bitmaps made compatible from now on get the new ratio.
    dc->scale = scale;
    // Read before the image is replaced, since it depends on the old ratio: 400 x 200 device
    // pixels at 2 are 200 x 100 logical, which at 1.5 become 300 x 150.
    const QSize size = logicalSize(*img);
    *img = newSurface(size.width(), size.height(), background.rgb(), scale);
}

HBITMAP CreateColorBitmap(int width, int height, qreal scale)
{
    if (width < 1 || height < 1)
        return nullptr;
    auto bmp = std::make_shared<Bitmap>();
    bmp->image = newSurface(width, height, kBlack, scale > 0 ? scale : 1);
    return bmp;
}

HBITMAP CreateMonoBitmap(int width, int height, qreal scale)
{
    // Monochrome is just a flag here: the pixels are stored in 32 bits like those of a colour
    // bitmap, and BitBlt looks at the flag to convert them.
    HBITMAP bmp = CreateColorBitmap(width, height, scale);
    if (bmp)
        bmp->monochrome = true;
    return bmp;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height)
{
    HBITMAP bmp = CreateColorBitmap(width, height, dc ? dc->scale : 1);
    // A window DC gives colour bitmaps whatever it has selected.
    if (bmp && isMono(dc) && !dc->window)
        bmp->monochrome = true;
    return bmp;
}

HBITMAP CopyBitmap(const HBITMAP& bmp)
{
    if (!bmp)
        return nullptr;
    // Copying the struct carries over the flag and the ratio but shares the pixels through
    // QImage's implicit sharing; detach gives the copy its own at once.
    auto copy = std::make_shared<Bitmap>(*bmp);
    copy->image.detach();
    return copy;
}

namespace {
// Puts the object into its slot of the DC and hands back the one it replaced.
template <class Handle>
Handle selectInto(HDC dc, Handle DeviceContext::*slot, Handle object)
{
    // With a null DC the object is not stored, and the reference passed in is released on return.
    if (!dc)
        return nullptr;
    // The DC gives up its reference to the old object, so a caller who ignores the result may free
    // it. Selecting a null bitmap leaves the DC without a surface, and drawing on it then does
    // nothing.
    Handle old = std::move(dc->*slot);
    dc->*slot = std::move(object);
    return old;
}
} // namespace

HBITMAP SelectObject(HDC dc, HBITMAP bmp) { return selectInto(dc, &DeviceContext::bitmap, std::move(bmp)); }

HFONT SelectObject(HDC dc, HFONT font) { return selectInto(dc, &DeviceContext::font, std::move(font)); }

bool GetBitmapSize(const HBITMAP& bmp, int* width, int* height)
{
    // On failure the outputs are left untouched; on success either pointer may be null when that
    // measure is not wanted.
    if (!bmp || bmp->image.isNull())
        return false;
    const QSize size = logicalSize(bmp->image);
    if (width)
        *width = size.width();
    if (height)
        *height = size.height();
    return true;
}

void SetTextColor(HDC dc, const QColor& c) { if (dc) dc->textColor = c; }
void SetBkColor(HDC dc, const QColor& c) { if (dc) dc->bkColor = c; }
void SetBkMode(HDC dc, int mode) { if (dc) dc->bkMode = mode; }

QColor GetPixel(HDC dc, int x, int y)
{
    QImage* img = surfaceOf(dc);
    if (!img)
        return QColor();
    const qreal s = img->devicePixelRatio();
    // Takes the top left device pixel of the logical one: at a ratio of 1.5, x = 3 reads column 4.
    const QPoint at(int(std::floor(x * s)), int(std::floor(y * s)));
    if (x < 0 || y < 0 || !img->rect().contains(at))
        return QColor();
    return QColor(img->pixel(at));
}

bool BitBlt(HDC dest, int x, int y, int w, int h, HDC src, int sx, int sy, RasterOp rop)
{
    QImage* d = surfaceOf(dest);
    if (!d)
        return false;
    // DSTINVERT works on the destination alone, so its source DC may be null.
    QImage* s = rop == DSTINVERT ? nullptr : surfaceOf(src);
    if (rop != DSTINVERT && !s)
        return false;
    // An empty area counts as success, but only after both surfaces were found, and asks for no
    // repaint.
    if (w <= 0 || h <= 0)
        return true;

    const bool srcMono = rop != DSTINVERT && isMono(src);
    const bool destMono = isMono(dest);
    // Alpha is forced to FF here and in the source pixels below, so the comparison with the
    // background colour depends on the colour alone.
    const QRgb srcBk = src ? (src->bkColor.rgb() | kBlack) : kWhite;
    const QRgb destText = dest->textColor.rgb() | kBlack;
    const QRgb destBk = dest->bkColor.rgb() | kBlack;

    // Device pixels of the destination, each taking the source pixel that
    // lies under it (the same pixel when both surfaces have the same ratio).
    const qreal ds = d->devicePixelRatio();
    const qreal ss = s ? s->devicePixelRatio() : ds;
    // Both edges are rounded down from absolute positions, so neighbouring blits meet without gap
    // or overlap. At 1.25, x = 0 with w = 3 covers columns 0 to 2, and a blit at x = 3 starts at
    // column 3.
    const int x0 = int(std::floor(x * ds)), x1 = int(std::floor((x + w) * ds));
    const int y0 = int(std::floor(y * ds)), y1 = int(std::floor((y + h) * ds));
    // Source device pixels per destination device pixel. From ratio 1 to ratio 2 the step is 0.5,
    // so offsets 0, 1, 2, 3 read source pixels 0, 0, 1, 1.
    const qreal step = ss / ds;
    auto sourceAt = [step](int origin, qreal scale, int offset) {
        return int(std::floor(origin * scale + offset * step));
    };
    // With equal ratios the step is 1, and with both surfaces in colour no pixel needs converting,
    // so clipping can be done once up front.
    if (rop == SRCCOPY && s && !srcMono && !destMono && ds == ss) {
        // A plain copy between surfaces of one ratio: whole rows at a time,
        // the same pixels the loop below would pick.
        const int sx0 = int(std::floor(sx * ss)), sy0 = int(std::floor(sy * ss));
        // Clips the columns to both surfaces. With x0 = 10, sx0 = -4 and a source 20 wide, lo is
        // 14, which reads source column 0, and hi is at most 34, just past source column 19.
        const int lo = qMax(qMax(x0, 0), x0 - sx0);
        const int hi = qMin(qMin(x1, d->width()), s->width() - sx0 + x0);
        for (int dy = qMax(y0, 0); dy < y1 && dy < d->height() && lo < hi; ++dy) {
            const int syy = sy0 + (dy - y0);
            if (syy < 0)
                continue;
            // Source rows rise with dy, so once past the last one no later row can match; rows
            // above the first are merely skipped.
            if (syy >= s->height())
                break;
            auto* dline = reinterpret_cast<QRgb*>(d->scanLine(dy));
            const auto* sline = reinterpret_cast<const QRgb*>(s->constScanLine(syy));
            for (int dx = lo; dx < hi; ++dx)
                dline[dx] = sline[sx0 + dx - x0] | kBlack;
        }
        // The whole requested rectangle is reported, in logical pixels, even where clipping left
        // parts unchanged.
        dest->drawn(QRect(x, y, w, h));
        return true;
    }
    for (int dy = y0; dy < y1; ++dy) {
        // The offset counts from the unclipped y0, so rows cut off at the top do not shift the
        // rest of the picture.
        const int syy = sourceAt(sy, ss, dy - y0);
        if (dy < 0 || dy >= d->height())
            continue;
        if (s && (syy < 0 || syy >= s->height()))
            continue;
        // scanLine detaches the image from copies that share its pixels, so those keep their old
        // contents.
        auto* dline = reinterpret_cast<QRgb*>(d->scanLine(dy));
        const auto* sline = s ? reinterpret_cast<const QRgb*>(s->constScanLine(syy)) : nullptr;
        for (int dx = x0; dx < x1; ++dx) {
            const int sxx = sourceAt(sx, ss, dx - x0);
            if (dx < 0 || dx >= d->width())
                continue;
            // Destination pixels with no source pixel under them keep their value.
            if (sline && (sxx < 0 || sxx >= s->width()))
                continue;
            QRgb sp = sline ? (sline[sxx] | kBlack) : 0;
            // Pixels are translated just when one side is monochrome and the other is not. With a
            // source background of FF00FF, a colour source gives FFFFFFFF for FFFF00FF and
            // FF000000 for the rest, which makes a mask.
            if (sline && srcMono != destMono) {
                if (destMono)  // colour to mono: the background colour is white
                    sp = (sp == srcBk) ? kWhite : kBlack;
                else           // mono to colour: black = text colour, white = background
                    sp = (sp == kWhite) ? destBk : destText;
            }
            QRgb& dp = dline[dx];
            // XOR of two opaque pixels, and NOT of one, clear the alpha byte (FF ^ FF = 00), so it
            // is set again after each combining operation.
            switch (rop) {
            case SRCCOPY: dp = sp; break;
            case SRCAND: dp = (dp & sp) | kBlack; break;
            case SRCINVERT: dp = (dp ^ sp) | kBlack; break;
            case SRCPAINT: dp = (dp | sp) | kBlack; break;
            case DSTINVERT: dp = (~dp) | kBlack; break;
            }
            // FillRect and DrawText may have left other shades in a monochrome bitmap; whatever is
            // not pure white after the operation becomes black.
            if (destMono)  // a monochrome surface holds black or white only
                dp = (dp == kWhite) ? kWhite : kBlack;
        }
    }
    dest->drawn(QRect(x, y, w, h));
    return true;
}

HBRUSH CreateSolidBrush(const QColor& c)
{
    auto b = std::make_shared<Brush>();
    b->color = c;
    return b;
}

HBRUSH CreatePatternBrush(const HBITMAP& bmp)
{
    auto b = std::make_shared<Brush>();
    if (bmp) {
        // A copy of its own keeps the brush unchanged when the bitmap is drawn on later.
        b->pattern = bmp->image.copy();
        // The flag is kept because the two colours are not known yet: FillRect takes them from the
        // DC it fills.
        b->monoPattern = bmp->monochrome;
    }
    return b;
}

HBITMAP CreateDitherBitmap(const QColor& off, const QColor& on)
{
    HBITMAP bmp = CreateColorBitmap(4, 4);
    // The pattern repeats every two pixels, which divides the size of 4, so tiles join without a
    // visible seam.
    for (int yy = 0; yy < 4; ++yy)
        for (int xx = 0; xx < 4; ++xx)
            bmp->image.setPixel(xx, yy, ((xx + yy) % 2 == 0 ? on : off).rgb());
    return bmp;
}

void FillRect(HDC dc, const Rect& r, const HBRUSH& brush)
{
    QImage* img = surfaceOf(dc);
    if (!img || !brush || r.width() <= 0 || r.height() <= 0)
        return;
    QPainter p(img);
    if (!brush->pattern.isNull()) {
        // The colours go into a local copy; setPixel detaches it, so the same brush can be used
        // again with other DC colours.
        QImage pattern = brush->pattern;
        if (brush->monoPattern && !dc->bitmap->monochrome) {
            // A monochrome pattern takes the DC's colours.
            for (int yy = 0; yy < pattern.height(); ++yy)
                for (int xx = 0; xx < pattern.width(); ++xx)
                    pattern.setPixel(xx, yy, pattern.pixel(xx, yy) == kWhite
                                                 ? dc->bkColor.rgb() : dc->textColor.rgb());
        }
        // Counting tiles from the DC origin instead of the rectangle lets the patterns of adjacent
        // fills line up.
        p.setBrushOrigin(0, 0);
        p.fillRect(r.toQRect(), QBrush(pattern));
    } else {
        p.fillRect(r.toQRect(), brush->color);
    }
    // The painter is closed first, so a requestRepaint callback finds no painter active on the
    // image.
    p.end();
    dc->drawn(r.toQRect());
}

void FrameRect(HDC dc, const Rect& r, const HBRUSH& brush)
{
    if (r.width() <= 0 || r.height() <= 0)
        return;
    // Right and bottom are exclusive, hence the - 1 below: a rectangle of 0, 0, 10, 5 gets its
    // bottom line in row 4 and its right line in column 9. Corners are filled twice.
    FillRect(dc, {r.left, r.top, r.right, r.top + 1}, brush);
    FillRect(dc, {r.left, r.bottom - 1, r.right, r.bottom}, brush);
    FillRect(dc, {r.left, r.top, r.left + 1, r.bottom}, brush);
    FillRect(dc, {r.right - 1, r.top, r.right, r.bottom}, brush);
}

void DrawEdge(HDC dc, const Rect& rect, int edge, int flags)
{
    QImage* img = surfaceOf(dc);
    if (!img)
        return;
    struct Border { int bit; int light; int dark; };
    // Outer border first, then the inner one.
    const Border outer[] = {{BDR_RAISEDOUTER, COLOR_3DLIGHT, COLOR_3DDKSHADOW},
                            {BDR_SUNKENOUTER, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT}};
    const Border inner[] = {{BDR_RAISEDINNER, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW},
                            {BDR_SUNKENINNER, COLOR_3DDKSHADOW, COLOR_3DLIGHT}};
    Rect r = rect;
    QPainter p(img);
    // Lines of no length are skipped, which happens when the outer border has used up a very small
    // rectangle.
    auto hline = [&](int x1, int x2, int yy, const QColor& c) {
        if (x2 > x1) p.fillRect(QRect(x1, yy, x2 - x1, 1), c);
    };
    auto vline = [&](int xx, int y1, int y2, const QColor& c) {
        if (y2 > y1) p.fillRect(QRect(xx, y1, 1, y2 - y1), c);
    };
    for (const auto* set : {outer, inner}) {
        const Border* b = nullptr;
        // If both bits of one border are set, the later entry, the sunken one, wins.
        for (int i = 0; i < 2; ++i)
            if (edge & set[i].bit)
                b = &set[i];
        // Without an outer border r is not shrunk, so the inner border lies on the edge of the
        // rectangle itself.
        if (!b)
            continue;
        const QColor light = GetSysColor(b->light), dark = GetSysColor(b->dark);
        if (flags & BF_LEFT) vline(r.left, r.top, r.bottom, light);
        if (flags & BF_TOP) hline(r.left, r.right, r.top, light);
        // Drawn after the light lines, so the top right and bottom left corners end up dark.
        if (flags & BF_RIGHT) vline(r.right - 1, r.top, r.bottom, dark);
        if (flags & BF_BOTTOM) hline(r.left, r.right, r.bottom - 1, dark);
        // The sides move in after the whole border is drawn; moving them earlier would shorten its
        // remaining lines.
        if (flags & BF_LEFT) ++r.left;
        if (flags & BF_TOP) ++r.top;
        if (flags & BF_RIGHT) --r.right;
        if (flags & BF_BOTTOM) --r.bottom;
    }
    p.end();
    dc->drawn(rect.toQRect());
}

QColor GetSysColor(int index)
{
    switch (index) {
    case COLOR_BTNFACE: return paletteColor(QPalette::Button);
    case COLOR_BTNSHADOW: return paletteColor(QPalette::Dark);
    case COLOR_BTNTEXT: return paletteColor(QPalette::ButtonText);
    case COLOR_BTNHIGHLIGHT: return paletteColor(QPalette::Light);
    case COLOR_3DDKSHADOW: return paletteColor(QPalette::Shadow);
    case COLOR_3DLIGHT: return paletteColor(QPalette::Midlight);
    // Any index without a case above gets the window background colour.
    default: return paletteColor(QPalette::Window);
    }
}

QString ResolveFaceName(const QString& faceName)
{
    const QStringList installed = QFontDatabase::families();
    auto has = [&](const QString& f) { return installed.contains(f, Qt::CaseInsensitive); };
    static const QStringList songFaces = {"宋体", "SimSun", "新宋体", "NSimSun"};
    // Song names are handled before the test for an installed face, so a substitute from the list
    // is preferred even where the named face exists.
    if (songFaces.contains(faceName, Qt::CaseInsensitive)) {
        for (const QString& f : {QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UMing TW"),
                                 QStringLiteral("Noto Serif CJK SC"),
                                 QStringLiteral("WenQuanYi Micro Hei")})
            if (has(f))
                return f;
        // Any installed face that writes simplified Chinese.
        const QStringList cjk = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
        if (!cjk.isEmpty())
            return cjk.first();
    }
    if (has(faceName))
        return faceName;
    // An unknown name ends at the application font's family.
    return QApplication::font().family();
}

QString BoldFaceFamily(const QString& family)
{
    auto hasBold = [](const QString& f) {
        const QStringList styles = QFontDatabase::styles(f);
        // Looks at the styles the font database lists, since asking a QFont for bold would also
        // succeed with a synthesized one.
        for (const QString& style : styles)
            if (QFontDatabase::weight(f, style) >= QFont::DemiBold)
                return true;
        return false;
    };
    if (hasBold(family))
        return family;
    for (const QString& f : {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Serif CJK SC")})
        if (hasBold(f))
            return f;
    for (const QString& f : QFontDatabase::families(QFontDatabase::SimplifiedChinese))
        if (hasBold(f))
            return f;
    return QString();
}

HFONT CreateFont(int height, int weight, int charset, const QString& faceName)
{
    auto f = std::make_shared<Font>();
    // Resolved first, so the search for a bold face starts from the substituted family, not from
    // the requested name.
    const QString family = ResolveFaceName(faceName);
    // Bold only in a face that has a bold of its own; with none installed
    // the text stays in the regular face rather than in bold made up from it.
    const QString boldFamily = weight >= 600 ? BoldFaceFamily(family) : QString();
    const bool bold = !boldFamily.isEmpty();
    QFont font(bold ? boldFamily : family);
    // The sign of the height makes no difference: 16 and -16 both give 16 pixels. Zero becomes 12,
    // because setPixelSize needs a positive value.
    font.setPixelSize(height > 0 ? height : (height < 0 ? -height : 12));
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    // The regular Song face brings bitmaps for these sizes and is drawn
    // without smoothing, as the system draws it; a bold outline face drawn
    // that way runs its strokes together, so it is smoothed.
    font.setStyleStrategy(bold ? QFont::PreferAntialias : QFont::NoAntialias);
    Q_UNUSED(charset);
    f->font = font;
    return f;
}

QString ElidedText(const QFont& font, const QString& text, int width)
{
    QFontMetrics fm(font);
    if (fm.horizontalAdvance(text) <= width)
        return text;
    const QString dots = QStringLiteral("...");
    // With a width of 100 and dots 12 wide, the text may take 88. If even the dots do not fit,
    // room is negative and the result is the dots alone.
    const int room = width - fm.horizontalAdvance(dots);
    QString cut;
    for (const QChar& ch : text) {
        // Measures the whole prefix each time, because kerning can make it differ from the sum of
        // single characters.
        if (fm.horizontalAdvance(cut + ch) > room)
            break;
        cut += ch;
    }
    return cut + dots;
}

int DrawText(HDC dc, const QString& text, const Rect& r, int format)
{
    QImage* img = surfaceOf(dc);
    if (!img || text.isEmpty())
        return 0;
    const QFont font = dc->font ? dc->font->font : QApplication::font();
    QString shown = text;
    if (format & DT_SINGLELINE) {
        // The pair is replaced first so that it gives one space; the single characters after it
        // would give two.
        shown.replace(QLatin1String("\r\n"), QLatin1String(" "));
        shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
        shown.replace(QLatin1Char('\r'), QLatin1Char(' '));
    }
    // Done after the line breaks are gone, so the width measured is that of the text as drawn.
    if (format & DT_END_ELLIPSIS)
        shown = ElidedText(font, shown, r.width());
    int align = (format & DT_CENTER) ? Qt::AlignHCenter
              : (format & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    // Vertical centring takes effect only together with DT_SINGLELINE; other text starts at the
    // top.
    align |= (format & DT_VCENTER) && (format & DT_SINGLELINE) ? Qt::AlignVCenter : Qt::AlignTop;
    QPainter p(img);
    p.setFont(font);
    QFontMetrics fm(font);
    const QRect box = r.toQRect();
    const QRect used = fm.boundingRect(box, align, shown);
    // The background is painted behind the text alone, cut to the box; the rest of the rectangle
    // keeps its pixels.
    if (dc->bkMode == OPAQUE)
        p.fillRect(used.intersected(box), dc->bkColor);
    p.setPen(dc->textColor);
    p.setClipRect(box);
    p.drawText(box, align, shown);
    p.end();
    dc->drawn(box);
    return fm.height();
}

PictureRef PictureFromBitmap(HBITMAP bmp)
{
    // A null bitmap gives a picture of kind None, not a null reference.
    auto pic = std::make_shared<Picture>();
    if (bmp) {
        pic->type = Picture::KindBitmap;
        pic->bitmap = std::move(bmp);
    }
    return pic;
}

bool SamePicture(const PictureRef& a, const PictureRef& b)
{
    // QImage compares contents, so two icons loaded separately from equal files can match.
    return a && b && a->type == Picture::KindIcon && b->type == Picture::KindIcon && a->icon == b->icon;
}

PictureRef PictureFromIcon(const QImage& icon)
{
    auto pic = std::make_shared<Picture>();
    if (!icon.isNull()) {
        pic->type = Picture::KindIcon;
        pic->icon = icon.convertToFormat(QImage::Format_ARGB32);
    }
    return pic;
}

HBITMAP LoadBitmapFile(const QString& path)
{
    // A directory counts as not found too. Testing this before reading keeps a missing file apart
    // from one that cannot be decoded.
    if (plainfile::Refused(path) || !QFileInfo(path).isFile())
        throw AppError(AppError::FileNotFound, QStringLiteral("File not found: ") + path);
    const QImage img = plainfile::ReadImage(path);
    if (img.isNull())
        throw AppError(481, QStringLiteral("Invalid picture: ") + path);
    auto bmp = std::make_shared<Bitmap>();
    // BitBlt reads scan lines as 32-bit pixels, so other depths have to be converted here.
    bmp->image = img.convertToFormat(QImage::Format_RGB32);
    return bmp;
}

PictureRef LoadIconWithMask(const QString& path, const QColor& maskColour)
{
    QImage img = plainfile::ReadImage(path);
    if (img.isNull())
        return nullptr;
    // An image with its own alpha channel is used as it is, and the mask colour is ignored.
    if (!img.hasAlphaChannel()) {
        // Needed before the loop, which writes four-byte pixels and needs an alpha byte to clear.
        img = img.convertToFormat(QImage::Format_ARGB32);
        const QRgb key = maskColour.rgb() | kBlack;
        for (int yy = 0; yy < img.height(); ++yy) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(yy));
            for (int xx = 0; xx < img.width(); ++xx)
                if ((line[xx] | kBlack) == key)
                    line[xx] = 0;
        }
    }
    return PictureFromIcon(img);
}

bool DrawIconEx(HDC dc, int x, int y, const PictureRef& icon, int w, int h)
{
    QImage* img = surfaceOf(dc);
    // Bitmap pictures are refused as well: this draws icons only.
    if (!img || !icon || icon->type != Picture::KindIcon || icon->icon.isNull())
        return false;
    QPainter p(img);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(x, y, w, h), icon->icon);
    p.end();
    dc->drawn(QRect(x, y, w, h));
    return true;
}

QPoint PlaceWithin(const QRect& window, const QRect& area)
{
    int x = window.x(), y = window.y();
    // The far edge is corrected first and the near edge last, so the near one wins. In an area
    // from 0 to 100, a window 50 wide at 90 moves to 50; one 120 wide goes to -20 and then to 0.
    if (x + window.width() > area.x() + area.width())
        x = area.x() + area.width() - window.width();
    if (x < area.x())
        x = area.x();
    if (y + window.height() > area.y() + area.height())
        y = area.y() + area.height() - window.height();
    if (y < area.y())
        y = area.y();
    return {x, y};
}

} // namespace gdi
