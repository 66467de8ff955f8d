#include "mainwindow/mPagePlacement.h"

#include <gtest/gtest.h>

namespace {

TEST(NewPagePlacement, FollowsTheCurrentPagesStateOrItsOwnSize)
{
    using S = PageShow;
    struct Case {
        bool first;
        int state; // current page: 0 normal, 1 minimised, 2 maximised
        bool behind;
        bool ownSize;
        NewPagePlacement expected;
    };
    const Case cases[] = {
        // The first page is maximised and in front, whatever was asked.
        {true, 0, true, true, {S::Maximized, false}},
        {true, 2, false, false, {S::Maximized, false}},
        // In the current page's state.
        {false, 0, false, false, {S::Normal, false}},
        {false, 0, true, false, {S::Normal, true}},
        {false, 2, false, false, {S::Maximized, false}},
        {false, 2, true, false, {S::Maximized, true}},
        // Beside a minimised page: maximised and in front.
        {false, 1, true, false, {S::Maximized, false}},
        {false, 1, false, false, {S::Maximized, false}},
        // A size of its own holds among normal windows (and in front of a
        // minimised one); beside a maximised page the new one is maximised
        // too, in front or behind.
        {false, 0, false, true, {S::OwnSize, false}},
        {false, 0, true, true, {S::OwnSize, true}},
        {false, 1, true, true, {S::OwnSize, false}},
        {false, 2, false, true, {S::Maximized, false}},
        {false, 2, true, true, {S::Maximized, true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaceNewPage(c.first, c.state, c.behind, c.ownSize), c.expected)
            << c.first << ' ' << c.state << ' ' << c.behind << ' ' << c.ownSize;
}

TEST(NewPagePlacement, AskedSizeStaysInsideTheArea)
{
    struct Case {
        QSize asked, room, expected;
    };
    const Case cases[] = {
        {{304, 236}, {1000, 700}, {304, 236}},
        {{100004, 100004}, {1000, 700}, {1000, 700}},
        {{100004, 50}, {1000, 700}, {1000, 100}},
        {{4, 4}, {1000, 700}, {100, 100}},
        {{-5, 0}, {1000, 700}, {100, 100}},
        // An area smaller than the least window: the area.
        {{300, 300}, {80, 60}, {80, 60}},
        {{300, 300}, {0, 0}, {1, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClampedPageWindowSize(c.asked, c.room), c.expected) << c.asked.width() << 'x' << c.asked.height();
}

// A caption (with its buttons and a frame to size by) in every state but
// maximised; a page minimised from the maximised state keeps its caption.
TEST(NewPagePlacement, CaptionInEveryStateButMaximised)
{
    const Qt::WindowFlags captioned =
        Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
    struct Case {
        Qt::WindowStates state;
        bool caption;
    };
    const Case cases[] = {
        {Qt::WindowNoState, true},
        {Qt::WindowActive, true},
        {Qt::WindowMinimized, true},
        {Qt::WindowMinimized | Qt::WindowActive, true},
        {Qt::WindowMinimized | Qt::WindowMaximized, true},
        {Qt::WindowMaximized, false},
        {Qt::WindowMaximized | Qt::WindowActive, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PageWindowHasCaption(c.state), c.caption) << int(c.state);
        EXPECT_EQ(PageWindowFlags(c.state), c.caption ? captioned : Qt::WindowFlags(Qt::FramelessWindowHint))
            << int(c.state);
    }
}

} // namespace
