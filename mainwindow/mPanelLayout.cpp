#include "mainwindow/mPanelLayout.h"

#include <cfenv>
#include <climits>
#include <cmath>

int RoundHalfEven(double v)
{
    // nearbyint follows the current rounding mode, which is to nearest,
    // halves to even, unless a caller changed it.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(v);
    std::fesetround(saved);
    if (r >= double(INT_MAX)) return INT_MAX;
    if (r <= double(INT_MIN)) return INT_MIN;
    return int(r);
}

int StatusTextPaneRightEdge(int widthPx, int twipsPerPixel, int rightPaneTwips)
{
    const int edge = RoundHalfEven(widthPx - double(rightPaneTwips) / twipsPerPixel);
    return edge < 0 ? RoundHalfEven(widthPx / 2.0) : edge;
}

QVector<int> StatusBarPaneEdges(int widthPx, int twipsPerPixel)
{
    return {StatusTextPaneRightEdge(widthPx, twipsPerPixel), -1};
}

QRect ProgressBoxRect(int mainWidthPx, int paneLeftPx, int twipsPerPixel)
{
    // In twips: width 20925 / t, left the window's width - 1950, top 375 / t,
    // height 3150 / t; one more division by t gives pixels.
    const double t = twipsPerPixel;
    const int width = RoundHalfEven(20925.0 / t / t);
    int left = RoundHalfEven((mainWidthPx * t - 1950.0) / t);
    const int top = RoundHalfEven(375.0 / t / t);
    const int height = RoundHalfEven(3150.0 / t / t);
    if (paneLeftPx >= 0 && left < paneLeftPx + 1)
        left = paneLeftPx + 1;
    return QRect(left, top, width, height);
}

SidebarSize ClampSidebarWidth(int sidebarTwips, int splitterTwips, int toolbarTwips, int twipsPerPixel)
{
    SidebarSize s;
    s.widthTwips = sidebarTwips;
    if (toolbarTwips >= splitterTwips + s.widthTwips)
        s.widthTwips = toolbarTwips;
    if (3 * toolbarTwips <= splitterTwips + s.widthTwips)
        s.widthTwips = 3 * toolbarTwips;
    s.changed = s.widthTwips != sidebarTwips;
    s.widthPixels = RoundHalfEven(double(s.widthTwips) / twipsPerPixel);
    return s;
}

int SidebarGapButtonWidth(double sidebarTwips, double splitterTwips, double toolbarTwips, double twipsPerPixel)
{
    const int gap = RoundHalfEven(sidebarTwips + splitterTwips - toolbarTwips);
    const int perPixel = RoundHalfEven(twipsPerPixel);
    // Integer division: the remainder is dropped.
    return (perPixel == 0 ? 0 : gap / perPixel) + 2;
}

QRect TitleButtonRect(const QRect& titleBar, int cx, int cy)
{
    // titleBar.right() is the last pixel; the title bar's right edge as a
    // rectangle edge lies one further.
    const int right = titleBar.x() + titleBar.width();
    return QRect(right - 4 * cx + 1, titleBar.y() + 2, cx - 2, cy - 4);
}

std::optional<QRect> CaptionButtonPlace(bool fullScreen, const QRect& outer, const QRect& client)
{
    const int titleHeight = client.top() - outer.top();
    if (fullScreen || titleHeight < 8)
        return std::nullopt;
    const QRect titleBar(outer.left(), outer.top(), outer.width(), titleHeight);
    return TitleButtonRect(titleBar, titleHeight, titleHeight);
}
