// Which page windows of a stack nobody can see.
#include "platform/webctl_PageCover.h"

#include <gtest/gtest.h>

using webctl::StackedWindow;

// A window counts as covered when it is hidden, minimised or without a size, or when one single
// shown window above it contains it whole. Equal rectangles count as contained, and windows below
// never matter.
TEST(PageCover, WindowsCoveredByWindowsAboveThem)
{
    const QRect full(0, 0, 800, 600);
    const QRect left(0, 0, 400, 600);
    const QRect right(400, 0, 400, 600);
    // Spans x 200 to 600 across the seam at 400, so `left` and `right` contain it together but
    // neither does alone.
    const QRect middle(200, 100, 400, 400);
    struct Case {
        const char* name;
        // After the rectangle come whether the window is shown and whether it is minimised; left
        // out, they mean shown and not minimised.
        QList<StackedWindow> stack; // bottom first
        QList<bool> covered;
    };
    const Case cases[] = {
        {"one window", {{full}}, {false}},
        {"maximised on top covers all", {{full}, {full}, {full}}, {true, true, false}},
        {"a smaller window on top covers nothing", {{full}, {middle}}, {false, false}},
        {"a window inside a larger one above it", {{middle}, {full}}, {true, false}},
        {"side by side", {{left}, {right}}, {false, false}},
        {"covered only by two windows together stays uncovered", {{middle}, {left}, {right}}, {false, false, false}},
        {"a hidden window above covers nothing", {{full}, {full, false}}, {false, true}},
        {"a minimised window above covers nothing", {{full}, {full, true, true}}, {false, true}},
        {"a minimised window is covered", {{full, true, true}}, {true}},
        {"a window without a size is covered", {{QRect(0, 0, 0, 0)}, {middle}}, {true, false}},
        {"an empty stack", {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(webctl::coveredWindows(c.stack), c.covered) << c.name;
}
