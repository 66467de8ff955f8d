/*
 * Steps the page zoom along a fixed table and turns menu choices and the full-screen switch into
 * plain values. The stored percentage is the only zoom state: NextZoomStep finds its row again
 * through ZoomStepOfStored on each call, and StoredZoomText gives the text to save for the row
 * reached.
 */
#include "mainwindow/mPageCommands.h"

namespace pagecmds {

// Rows must stay in ascending order, since a zoom move is index plus or minus one and the two end
// rows are the limits.
const std::array<ZoomStep, kZoomStepCount> kZoomSteps = {{
    {61, "50%", 0.5f, 50},
    {62, "60%", 0.6f, 60},
    {63, "80%", 0.8f, 80},
    {64, "100%", 1.0f, 100},
    {65, "120%", 1.2f, 120},
    {66, "140%", 1.4f, 140},
    {67, "150%", 1.5f, 150},
    {68, "200%", 2.0f, 200},
}};

int ZoomStepOfStored(int pageZoom)
{
    if (pageZoom <= 0 || pageZoom > 200)
        pageZoom = 100;
    for (int i = 0; i < kZoomStepCount; ++i)
        if (kZoomSteps[size_t(i)].stored == pageZoom)
            return i;
    // 90 has no row and lands on 50%, so enlarging from it gives 60%.
    return 0;
}

ZoomMove NextZoomStep(int pageZoom, bool enlarge)
{
    const int step = ZoomStepOfStored(pageZoom);
    ZoomMove move;
    if (enlarge) {
        if (step == kZoomStepCount - 1)
            move.limitMessage = QStringLiteral("当前已经缩放为最大尺寸 \"%1\"")
                                    .arg(QLatin1String(kZoomSteps.back().text));
        else
            move.step = step + 1;
    } else {
        if (step == 0)
            move.limitMessage = QStringLiteral("当前已经缩放为最小尺寸 \"%1\"")
                                    .arg(QLatin1String(kZoomSteps.front().text));
        else
            move.step = step - 1;
    }
    return move;
}

QString StoredZoomText(int step)
{
    if (step < 0 || step >= kZoomStepCount)
        return QString();
    return QString::number(kZoomSteps[size_t(step)].stored);
}

int TextSizeOfMenuIndex(int index)
{
    if (index < 0 || index > 4)
        return -1;
    // The menu starts with the largest size: index 0 gives 4, index 4 gives 0.
    return 4 - index;
}

FullScreenHolders FullScreenVisibility(bool on, int isHideVi, bool showStatusbar)
{
    FullScreenHolders h{};
    h.titleButton = isHideVi != 0 && !on;
    h.rebar = !on;
    h.statusBar = !on && showStatusbar;
    return h;
}

} // namespace pagecmds
