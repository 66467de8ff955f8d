#include "mainwindow/mPageTable.h"
#include <gtest/gtest.h>

namespace {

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

TEST(NextLastTab, WrapsAround)
{
    EXPECT_EQ(NeighbourTabPosition(true, 3, 3), 1);
    EXPECT_EQ(NeighbourTabPosition(false, 1, 3), 3);
    EXPECT_EQ(NeighbourTabPosition(true, 1, 3), 2);
    EXPECT_EQ(NeighbourTabPosition(false, 2, 3), 1);
    EXPECT_EQ(NeighbourTabPosition(true, 1, 1), 1);
    EXPECT_EQ(NeighbourTabPosition(false, 1, 1), 1);
}

TEST(OpenStartPages, ZoomItemMarkedForTheStoredZoom)
{
    const struct {
        int zoom, item;
    } cases[] = {{50, 0}, {60, 1}, {80, 2}, {100, 3}, {0, 3}, {110, 3}, {120, 4}, {140, 5}, {150, 6}, {200, 7}, {-5, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(ZoomItemPosition(c.zoom), c.item) << c.zoom;
}

} // namespace
