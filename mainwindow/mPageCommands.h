// Decisions of the main window's view commands, free of windows: the zoom
// steps of the Page menu and stepping between them, the text size of a
// text-size menu item, and which holders full-screen mode shows. The window
// code (MDIFrmMain_PageCommands.cpp) only carries them out.
#pragma once
#include <QString>
#include <array>

namespace pagecmds {

// One step of the zoom pop-up "页面缩放": its menu id and text, the factor
// given to the page and the percentage stored as [General] PageZoom.
struct ZoomStep {
    int menuId;
    const char* text;
    float factor;
    int stored;
};
inline constexpr int kZoomStepCount = 8;
inline constexpr int kNormalZoomStep = 3; // 100%
extern const std::array<ZoomStep, kZoomStepCount> kZoomSteps;

// The step a stored PageZoom stands at: a value of 0 or less, or above 200,
// counts as 100%; any other value not in the table counts as the first step.
int ZoomStepOfStored(int pageZoom);

// Where a zoom one step in or out goes from the stored PageZoom: the new
// step, or -1 with the message to show at the end of the table.
struct ZoomMove {
    int step = -1;
    QString limitMessage;
};
ZoomMove NextZoomStep(int pageZoom, bool enlarge);

// The text PageZoom is written as for a step (the percentage, shortest form).
QString StoredZoomText(int step);

// The text size (0 smallest to 4 largest) of a text-size menu index 0..4
// (最大 first); -1 for an index outside the menu.
int TextSizeOfMenuIndex(int index);

// What full-screen mode shows: on, the bars and the status bar are hidden;
// off, the bars come back and the status bar follows its switch. The
// caption button is shown outside full-screen mode unless [Visual] IsHideVi
// is 0, which keeps it hidden either way.
struct FullScreenHolders {
    bool titleButton;
    bool rebar;
    bool statusBar;
};
FullScreenHolders FullScreenVisibility(bool on, int isHideVi, bool showStatusbar);

} // namespace pagecmds
