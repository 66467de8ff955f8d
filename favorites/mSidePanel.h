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
