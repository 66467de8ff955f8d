#include "mainwindow/mPageTable.h"

#include <cmath>

int NextPagePosition(int ltype, int n, int p)
{
    switch (ltype) {
    case 2: // the rightmost tab, or the one left of it when that is the current one
        if (n <= 1)
            return -1;
        return p == n ? n - 1 : n;
    case 3: { // the tab left of the current one, or the second when it is first
        if (n <= 1)
            return -1;
        const int t = p == 1 ? 2 : p - 1;
        return (t >= 1 && t <= n) ? t : -1;
    }
    default: // 1: the page active before
        return -1;
    }
}

int NeighbourTabPosition(bool movenext, int p, int n)
{
    if (movenext)
        return p + 1 > n ? 1 : p + 1;
    return p - 1 < 1 ? n : p - 1;
}

int ZoomItemPosition(int pageZoom)
{
    switch (pageZoom) {
    case 50: return 0;
    case 60: return 1;
    case 80: return 2;
    case 120: return 4;
    case 140: return 5;
    case 150: return 6;
    case 200: return 7;
    default: return 3;
    }
}

QList<QRect> CascadeGeometries(int count, QSize area, int step)
{
    QList<QRect> out;
    if (count < 1 || area.isEmpty())
        return out;
    const int w = qMax(area.width() * 2 / 3, area.width() - (count - 1) * step);
    const int h = qMax(area.height() * 2 / 3, area.height() - (count - 1) * step);
    const int roomX = area.width() - w;
    const int roomY = area.height() - h;
    for (int i = 0; i < count; ++i)
        out.append(QRect((i * step) % (roomX + 1), (i * step) % (roomY + 1), w, h));
    return out;
}

QList<QRect> TileGeometries(bool horizontal, int count, QSize area)
{
    QList<QRect> out;
    if (count < 1 || area.isEmpty())
        return out;
    // Worked out for side-by-side columns of stacked windows (tiled
    // horizontally); tiled vertically is the same turned by a quarter.
    const QSize room = horizontal ? area : area.transposed();
    const int columns = count <= 3 ? 1 : int(std::sqrt(double(count)));
    const int base = count / columns;
    const int longer = count % columns; // the last columns hold one more
    for (int c = 0; c < columns; ++c) {
        const int rows = base + (c >= columns - longer ? 1 : 0);
        const int x0 = room.width() * c / columns;
        const int x1 = room.width() * (c + 1) / columns;
        for (int r = 0; r < rows; ++r) {
            const int y0 = room.height() * r / rows;
            const int y1 = room.height() * (r + 1) / rows;
            const QRect cell(x0, y0, x1 - x0, y1 - y0);
            out.append(horizontal ? cell : QRect(cell.y(), cell.x(), cell.height(), cell.width()));
        }
    }
    return out;
}

QList<QRect> IconGeometries(int count, QSize area, QSize icon)
{
    QList<QRect> out;
    if (count < 1 || icon.isEmpty())
        return out;
    const int perRow = qMax(1, area.width() / icon.width());
    for (int i = 0; i < count; ++i) {
        const int row = i / perRow;
        const int column = i % perRow;
        out.append(QRect(column * icon.width(), area.height() - (row + 1) * icon.height(), icon.width(),
                         icon.height()));
    }
    return out;
}
