#include "mainwindow/mPageTable.h"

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
