// The arithmetic of the main window's frame around the pages: the panes of
// the status bar, the place of the progress box, the limits of the side
// bar's width, the gap button of the side-bar toolbar and the caption
// button beside the title bar's own buttons. Lengths of the main window's
// own controls are twips (kPanelTwipsPerPixel to a pixel); the controls of
// the control library take pixels.
#pragma once
#include <QRect>
#include <QVector>
#include <optional>

inline constexpr int kPanelTwipsPerPixel = 15;
// Height of the status bar's holder, and the width of its right pane, which
// the progress box takes (twips).
inline constexpr int kStatusHolderTwips = 270;
inline constexpr int kStatusRightPaneTwips = 1875;
// The status bar's minimum height passed right after its creation (pixels).
inline constexpr int kStatusMinHeight = 16;

// Whole number nearest to v, halves to the even neighbour.
int RoundHalfEven(double v);

// Right edge (pixels) of the text pane of a status bar widthPx wide: the
// right pane keeps rightPaneTwips; a bar too narrow for that is split into
// two equal panes.
int StatusTextPaneRightEdge(int widthPx, int twipsPerPixel = kPanelTwipsPerPixel,
                            int rightPaneTwips = kStatusRightPaneTwips);
// The right edges SetParts takes for the two panes: the text pane's edge,
// then -1 (to the end of the bar).
QVector<int> StatusBarPaneEdges(int widthPx, int twipsPerPixel = kPanelTwipsPerPixel);

// Place of the progress box inside the status bar's holder (pixels), for a
// main window whose outer width is mainWidthPx. paneLeftPx, when not
// negative, is the left edge of the status bar's right pane: the box never
// starts left of it (on a desktop whose window frame is narrower than the
// one the formula counts on, the box would otherwise cover the pane's
// border).
QRect ProgressBoxRect(int mainWidthPx, int paneLeftPx = -1, int twipsPerPixel = kPanelTwipsPerPixel);

// The side bar's width after a change of its size while docked (twips):
// never narrower than its toolbar, never wider than three toolbar widths,
// the splitter's width counted in.
struct SidebarSize {
    int widthTwips = 0;     // the side bar's width to set
    int widthPixels = 0;    // what gSidebarWidth keeps
    bool changed = false;   // the width had to be set again
};
SidebarSize ClampSidebarWidth(int sidebarTwips, int splitterTwips, int toolbarTwips,
                              int twipsPerPixel = kPanelTwipsPerPixel);

// Width (pixels) of the side-bar toolbar's stretchable gap button 103, which
// pushes "float" and "关闭" to the toolbar's right end.
int SidebarGapButtonWidth(double sidebarTwips, double splitterTwips, double toolbarTwips,
                          double twipsPerPixel = kPanelTwipsPerPixel);

// The caption button's frame (screen pixels): a fourth caption button left
// of minimise, maximise and close on a title bar titleBar, whose caption
// buttons are cx by cy.
QRect TitleButtonRect(const QRect& titleBar, int cx, int cy);

// Where the caption button goes for a main window whose frame (title bar
// included) is outer and whose client area is client, in screen pixels:
// nowhere in full-screen mode, nor when the window has no title bar to sit
// on (no window manager, or a frameless window). The title bar's caption
// buttons are taken as square and as high as the title bar.
std::optional<QRect> CaptionButtonPlace(bool fullScreen, const QRect& outer, const QRect& client);
