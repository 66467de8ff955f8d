// The side panel's settings (section Sidebar of tarnwick.ini) and the
// arithmetic of its floating window.
#pragma once
#include "platform/SaveResult.h"

#include <QList>
#include <QRect>
#include <QString>

struct SidebarSettings {
    int gSidebarState = 0;   // 0 hidden, 1 docked, 2 floating
    int gSidebarWidth = 200; // the docked panel's width, pixels
    int gSidebarLeft = 10;   // the floating window, screen pixels
    int gSidebarTop = 100;
    int gSidebarW = 200;
    int gSidebarH = 400;
    bool operator==(const SidebarSettings&) const = default;
};

// Reads the six keys (non-numbers read as 0, missing keys as the defaults).
SidebarSettings LoadSidebarSettings(const QString& iniFile);
// Writes them, each number with one blank in front when it is 0 or more.
SaveResult SaveSidebarSettings(const QString& iniFile, const SidebarSettings& s);

// The floating window's width after the user sized it: at least the
// panel toolbar's width plus 20 pixels and one border, at most three
// toolbar widths (all pixels).
int ClampFloatWidth(int width, int border, int toolbarPx);

// Where a floating window asked for at `wanted` goes so that the user can
// reach it: sizes at least 50 x 50 and at most the screen's; a window of
// which less than 40 x 20 pixels would show on any screen goes to the top
// left corner of the first screen, and one partly off its screen is moved
// onto it.
QRect PlaceOnScreen(const QRect& wanted, const QList<QRect>& screens);

// Where the program's keyboard is when the side panel goes out of sight:
// inside the panel (its tree, a band, or the floating window while that is
// the active window), elsewhere in the main window (the address box, a
// page), or in no window of the program.
enum class PanelKeyboard { InPanel, InMainWindow, Outside };

// What goes with hiding the panel. The page in front stays in front
// whatever the answer; these are the keyboard's moves around it.
struct PanelHideSteps {
    bool focusPage = false;    // the page in front gets the keyboard
    bool activateMain = false; // the main window becomes the active window
    bool operator==(const PanelHideSteps&) const = default;
};

// The keyboard that the panel held goes to the page in front (to the main
// window when no page is open); a floating window that was active hands
// the activation back to the main window. A keyboard held anywhere else
// stays where it is.
PanelHideSteps StepsWhenPanelHides(PanelKeyboard keyboard, bool floating, bool pageOpen);
