/*
 * Checks the arithmetic behind switching, closing, zooming and arranging pages, with plain numbers
 * and rectangles and no window created. Most tests walk a table of inputs and wanted results, and
 * stream the inputs or a label so that a failure names its row. Tab and page positions count from
 * 1, zoom items from 0. The tests share no state, so their order does not matter.
 */
#include "mainwindow/mPageTable.h"
#include "support/QStringPrinter.h"
#include <gtest/gtest.h>

#include <QDebug>
#include <QSet>

namespace {

// Positions still count the page being closed: with ltype 2, closing 3 of 5 gives 5, while closing
// 5 itself gives 4. -1 means that no position is given, as when the only page closes.
TEST(GetNextPage, PositionByCloseIndex)
{
    const struct {
        int ltype, n, p, want;
    } cases[] = {
        {1, 5, 3, -1}, // the page active before
        {2, 1, 1, -1},
        {2, 5, 3, 5},
        {2, 5, 5, 4},
        {3, 1, 1, -1},
        {3, 5, 3, 2},
        {3, 5, 1, 2},
        {3, 2, 1, 2},
        {4, 5, 3, -1}, // "right of the current" is read back as 0 at start
        {0, 5, 3, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NextPagePosition(c.ltype, c.n, c.p), c.want) << c.ltype << " " << c.n << " " << c.p;
}

// The arguments are direction (true is forward), position and count. Forward from 3 of 3 wraps to
// 1, and a single tab is its own neighbour.
TEST(NextLastTab, WrapsAround)
{
    EXPECT_EQ(NeighbourTabPosition(true, 3, 3), 1);
    EXPECT_EQ(NeighbourTabPosition(false, 1, 3), 3);
    EXPECT_EQ(NeighbourTabPosition(true, 1, 3), 2);
    EXPECT_EQ(NeighbourTabPosition(false, 2, 3), 1);
    EXPECT_EQ(NeighbourTabPosition(true, 1, 1), 1);
    EXPECT_EQ(NeighbourTabPosition(false, 1, 1), 1);
}

// A zoom without an item of its own, such as 0, 110 or -5, falls back to item 3, the one for 100.
TEST(OpenStartPages, ZoomItemMarkedForTheStoredZoom)
{
    const struct {
        int zoom, item;
    } cases[] = {{50, 0}, {60, 1}, {80, 2}, {100, 3}, {0, 3}, {110, 3}, {120, 4}, {140, 5}, {150, 6}, {200, 7}, {-5, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(ZoomItemPosition(c.zoom), c.item) << c.zoom;
}

// Window > 层叠窗口, 水平平铺, 垂直平铺 and 排列图标 with three pages in an
// area of 900 x 600: three different layouts.
TEST(ArrangePageWindows, ThreePagesPlacedByTheArrangement)
{
    // Cascaded windows step by 24, so three leave 900 - 2 * 24 = 852 of the width and the last one
    // ends at the area's edge.
    const QSize area(900, 600);
    const struct {
        const char* what;
        QList<QRect> got;
        QList<QRect> want;
    } cases[] = {
        {"cascade", CascadeGeometries(3, area),
         {QRect(0, 0, 852, 552), QRect(24, 24, 852, 552), QRect(48, 48, 852, 552)}},
        {"tile horizontally", TileGeometries(true, 3, area),
         {QRect(0, 0, 900, 200), QRect(0, 200, 900, 200), QRect(0, 400, 900, 200)}},
        {"tile vertically", TileGeometries(false, 3, area),
         {QRect(0, 0, 300, 600), QRect(300, 0, 300, 600), QRect(600, 0, 300, 600)}},
        {"arrange icons", IconGeometries(3, area, QSize(160, 30)),
         {QRect(0, 570, 160, 30), QRect(160, 570, 160, 30), QRect(320, 570, 160, 30)}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
}

// Tiles cover the area exactly, also where the sizes do not divide evenly
// and where many pages form a grid; icons wrap upwards when a row is full.
TEST(ArrangePageWindows, TilesCoverTheAreaAndIconsWrap)
{
    const struct {
        bool horizontal;
        int count;
        QSize area;
        int columns; // distinct left edges (tiled horizontally) or top edges
    } cases[] = {
        {true, 1, {901, 601}, 1}, {true, 2, {901, 601}, 1},  {false, 3, {901, 601}, 1},
        {true, 4, {900, 600}, 2}, {false, 5, {900, 601}, 2}, {true, 60, {1277, 703}, 7},
    };
    for (const auto& c : cases) {
        const QList<QRect> tiles = TileGeometries(c.horizontal, c.count, c.area);
        ASSERT_EQ(tiles.size(), c.count);
        long long covered = 0;
        QSet<int> edges;
        for (qsizetype i = 0; i < tiles.size(); ++i) {
            EXPECT_FALSE(tiles.at(i).isEmpty());
            EXPECT_TRUE(QRect(QPoint(0, 0), c.area).contains(tiles.at(i))) << c.count << " " << i;
            // Tiles that lie inside the area without overlapping leave no gap exactly when their
            // sizes add up to it, so the sum completes the proof.
            covered += (long long)tiles.at(i).width() * tiles.at(i).height();
            for (qsizetype j = 0; j < i; ++j)
                EXPECT_FALSE(tiles.at(i).intersects(tiles.at(j))) << c.count << " " << i << " " << j;
            // Tiles in one column share a left edge and the set keeps it once, so its size is the
            // number of columns, or of rows when tiled vertically.
            edges.insert(c.horizontal ? tiles.at(i).left() : tiles.at(i).top());
        }
        EXPECT_EQ(covered, (long long)c.area.width() * c.area.height()) << c.count;
        EXPECT_EQ(edges.size(), c.columns) << c.count;
    }
    EXPECT_TRUE(TileGeometries(true, 0, {900, 600}).isEmpty());
    EXPECT_TRUE(TileGeometries(false, 3, {0, 600}).isEmpty());
    // Two icons of 160 fit into 350, so the third starts a row 30 higher, at 540.
    const QList<QRect> icons = IconGeometries(3, QSize(350, 600), QSize(160, 30));
    EXPECT_EQ(icons, (QList<QRect>{QRect(0, 570, 160, 30), QRect(160, 570, 160, 30), QRect(0, 540, 160, 30)}));
}

} // namespace
