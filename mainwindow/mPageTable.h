// Decisions on tab positions that the page table's operations make, free of
// windows: the page that follows a closed current page, and the previous and
// next tab.
#pragma once
#include <QList>
#include <QRect>
#include <QSize>

// The tab position brought forward when the current page closes, or -1 when
// the program leaves the choice to the window order (the page active before).
// ltype is CloseIndex + 1; n the number of tabs; p the current tab's position.
int NextPagePosition(int ltype, int n, int p);

// The position of the next (movenext) or previous tab, wrapping around.
int NeighbourTabPosition(bool movenext, int p, int n);

// The item of the zoom submenu that a stored page zoom (percent) marks at
// start: 50, 60, 80, 120, 140, 150 and 200 have their own items (0 to 2 and
// 4 to 7); any other value, 0 and 100 included, marks the 100 % item (3).
int ZoomItemPosition(int pageZoom);

// The places of `count` cascaded page windows in an area: each window keeps
// at least two thirds of the area in each direction and stands `step` pixels
// right of and below the one before, starting again at the top left corner
// where the area ends.
QList<QRect> CascadeGeometries(int count, QSize area, int step = 24);

// The places of `count` page windows tiled over an area, in tab order.
// Tiled horizontally, the windows stand one above the other, each as wide
// as the area; tiled vertically, side by side, each as high as the area.
// More than three windows form a grid: the whole part of the square root of
// `count` columns (rows, tiled vertically), the later ones taking one window
// more where the windows do not divide evenly. The windows together cover
// the area without gaps or overlaps; an empty area or count gives no places.
QList<QRect> TileGeometries(bool horizontal, int count, QSize area);

// The places of `count` minimised page windows of size `icon`, arranged in
// a row along the bottom edge of the area from the left, the next row above
// when the area's width is used up.
QList<QRect> IconGeometries(int count, QSize area, QSize icon);
