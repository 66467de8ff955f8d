/*
 * Paints a strip of 16 x 16 icons, one drawing callback per cell, chosen by the strip id. A
 * callback draws with antialiasing into its own transparent image, and that image is then copied
 * into the strip with its pixels forced to either an opaque colour or magenta. Callbacks that use
 * two shape helpers share one painter between them, so the later shape lies over the earlier one
 * and the order of the calls matters. Coordinates are local to the cell; the shift to the cell's
 * place in the strip happens during the copy.
 */
#include "MenuIconArt.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

// The alpha byte is FF, so an exact comparison with pixels of an RGB32 image, which also read back
// as opaque, works.
constexpr QRgb kMagenta = 0xFFFF00FF;
const QColor kBackdrop(0xF4, 0xF4, 0xF4); // what half-covered edge pixels blend with

// Walks ten points, 36 degrees apart, alternating between the outer and inner radius. The walk
// starts at -90 degrees, which is up because y grows downwards: with centre (7.5, 8.2) and radii
// 7.2 and 3.1 the first point is (7.5, 1.0), and the sixth, an inner one, is (7.5, 11.3).
QPainterPath starPath(QPointF c, double outer, double inner)
{
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const double r = (i % 2 == 0) ? outer : inner;
        const double a = -M_PI / 2 + i * M_PI / 5;
        const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    path.closeSubpath();
    return path;
}

void star(QPainter& p, bool grey)
{
    QLinearGradient g(0, 1, 0, 15);
    g.setColorAt(0, grey ? QColor(0xD8, 0xD8, 0xD8) : QColor(0xFF, 0xE8, 0x6B));
    g.setColorAt(1, grey ? QColor(0x9A, 0x9A, 0x9A) : QColor(0xF2, 0xA9, 0x10));
    p.setPen(QPen(grey ? QColor(0x70, 0x70, 0x70) : QColor(0xB0, 0x6C, 0x00), 1));
    p.setBrush(g);
    p.drawPath(starPath(QPointF(7.5, 8.2), 7.2, 3.1));
}

void plus(QPainter& p, bool grey)
{
    // A bold cross with a dark rim, on whole pixels.
    p.setRenderHint(QPainter::Antialiasing, false);
    // The rim bars reach one pixel further than the fill bars on each side: x 9 to 13 against 10
    // to 12 for the upright one. Both rims must be painted before both fills, or a rim would cut
    // through the middle of the cross.
    const QColor rim = grey ? QColor(0x78, 0x78, 0x78) : QColor(0x1A, 0x6B, 0x1A);
    const QColor fill = grey ? QColor(0xC4, 0xC4, 0xC4) : QColor(0x46, 0xC0, 0x46);
    p.fillRect(QRect(9, 7, 5, 9), rim);
    p.fillRect(QRect(7, 9, 9, 5), rim);
    p.fillRect(QRect(10, 8, 3, 7), fill);
    p.fillRect(QRect(8, 10, 7, 3), fill);
    // The painter belongs to the whole cell, so smoothing is put back for whatever is drawn next.
    p.setRenderHint(QPainter::Antialiasing, true);
}

void cross(QPainter& p)
{
    QPen pen(QColor(0xD0, 0x20, 0x20), 2.2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.drawLine(QPointF(9.5, 9.5), QPointF(14.5, 14.5));
    p.drawLine(QPointF(14.5, 9.5), QPointF(9.5, 14.5));
}

void folder(QPainter& p, bool open)
{
    const QColor edge(0xA8, 0x78, 0x14);
    p.setPen(QPen(edge, 1));
    p.setBrush(QColor(0xE8, 0xB8, 0x40));
    QPainterPath back;
    back.moveTo(1.5, 3.5);
    back.lineTo(6.5, 3.5);
    back.lineTo(8.0, 5.0);
    back.lineTo(14.5, 5.0);
    back.lineTo(14.5, 13.5);
    back.lineTo(1.5, 13.5);
    back.closeSubpath();
    p.drawPath(back);
    QLinearGradient g(0, 6, 0, 14);
    g.setColorAt(0, QColor(0xFF, 0xDC, 0x78));
    g.setColorAt(1, QColor(0xF0, 0xB8, 0x38));
    p.setBrush(g);
    QPainterPath front;
    // The open flap is slanted and reaches past the back on both sides; the closed one is a plain
    // rectangle that leaves the tab and a strip of the back showing.
    if (open) {
        front.moveTo(3.5, 7.5);
        front.lineTo(15.5, 7.5);
        front.lineTo(13.0, 13.5);
        front.lineTo(1.0, 13.5);
    } else {
        front.moveTo(1.5, 6.5);
        front.lineTo(14.5, 6.5);
        front.lineTo(14.5, 13.5);
        front.lineTo(1.5, 13.5);
    }
    front.closeSubpath();
    p.drawPath(front);
}

void page(QPainter& p)
{
    p.setPen(QPen(QColor(0x60, 0x70, 0x88), 1));
    p.setBrush(Qt::white);
    QPainterPath sheet;
    sheet.moveTo(2.5, 0.5);
    sheet.lineTo(10.0, 0.5);
    sheet.lineTo(13.5, 4.0);
    sheet.lineTo(13.5, 15.5);
    sheet.lineTo(2.5, 15.5);
    sheet.closeSubpath();
    p.drawPath(sheet);
    p.setBrush(QColor(0xDD, 0xE4, 0xEE));
    QPainterPath fold;
    fold.moveTo(9.5, 0.5);
    fold.lineTo(9.5, 4.5);
    fold.lineTo(13.5, 4.5);
    p.drawPath(fold);
    p.setPen(QPen(QColor(0x3A, 0x7B, 0xD5), 1));
    // Four text lines at y 7, 9, 11 and 13; the last stops at x 9.5 instead of 11.5, like the end
    // of a paragraph.
    for (int y = 7; y <= 13; y += 2)
        p.drawLine(QPointF(4.5, y + 0.5), QPointF(y == 13 ? 9.5 : 11.5, y + 0.5));
}

void puzzle(QPainter& p)
{
    p.setPen(QPen(QColor(0x1F, 0x5F, 0x9F), 1));
    QLinearGradient g(0, 2, 0, 15);
    g.setColorAt(0, QColor(0x7F, 0xC4, 0xFF));
    g.setColorAt(1, QColor(0x2F, 0x82, 0xD8));
    p.setBrush(g);
    QPainterPath piece;
    piece.addRect(QRectF(2.5, 4.5, 10, 10));
    QPainterPath knobTop;
    knobTop.addEllipse(QRectF(5.5, 1.0, 4, 4.5));
    QPainterPath knobRight;
    knobRight.addEllipse(QRectF(11.0, 7.5, 4.5, 4));
    // The three outlines are merged first, since drawing them one by one would stroke the borders
    // where the knobs meet the body.
    p.drawPath(piece.united(knobTop).united(knobRight));
}

// Draws one cell at full quality, then settles every pixel to opaque or
// magenta so that the strip has a clean one-bit mask.
void cell(QImage& strip, int index, const std::function<void(QPainter&)>& draw)
{
    QImage art(16, 16, QImage::Format_ARGB32);
    art.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter p(&art);
        p.setRenderHint(QPainter::Antialiasing, true);
        draw(p);
    }
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const QColor c = QColor::fromRgba(art.pixel(x, y));
            QRgb out = kMagenta;
            // Coverage below 96 of 255 becomes magenta. From 96 up the colour is blended with the
            // backdrop: black at alpha 128 gives 244 * (1 - 128/255), rounded to 122 in each
            // channel.
            if (c.alpha() >= 96) {
                const double a = c.alphaF();
                out = qRgb(int(std::lround(c.red() * a + kBackdrop.red() * (1 - a))),
                           int(std::lround(c.green() * a + kBackdrop.green() * (1 - a))),
                           int(std::lround(c.blue() * a + kBackdrop.blue() * (1 - a))));
            }
            strip.setPixel(index * 16 + x, y, out);
        }
}

} // namespace

QImage DrawMenuIconStrip(int id)
{
    std::vector<std::function<void(QPainter&)>> cells;
    if (id == 108) {
        cells = {
            [](QPainter& p) { star(p, false); plus(p, false); },
            [](QPainter& p) { star(p, true); plus(p, true); },
            [](QPainter& p) { star(p, false); },
            [](QPainter& p) { star(p, false); cross(p); },
            [](QPainter& p) { folder(p, false); },
            [](QPainter& p) { folder(p, true); },
            [](QPainter& p) { page(p); },
        };
    } else if (id == 109) {
        cells = {[](QPainter& p) { puzzle(p); }};
    }
    // An id other than 108 or 109 leaves the cell list empty, so the width is 0 and the result is
    // a null image.
    QImage strip(int(cells.size()) * 16, 16, QImage::Format_RGB32);
    strip.fill(kMagenta);
    for (size_t i = 0; i < cells.size(); ++i)
        cell(strip, int(i), cells[i]);
    return strip;
}
