// How a new page window is shown beside the current one, free of windows:
// in the current page's window state or at the size a script asked for, in
// front or behind.
#pragma once
#include <QSize>
#include <Qt>

enum class PageShow {
    Maximized, // maximised, like the current page (or the first page)
    Normal,    // in the normal state, like the current page
    OwnSize,   // at the size its script asked for, not moved
};

struct NewPagePlacement {
    PageShow show = PageShow::Maximized;
    bool behind = false; // stays behind the current page
    bool operator==(const NewPagePlacement&) const = default;
};

// firstPage: no page is open yet. currentState: the current page's window
// state, 0 normal, 1 minimised, 2 maximised. behind: the page was asked for
// behind the current one. ownSize: a script of the page asked for its size.
// As in an MDI client, a page beside a maximised current page is maximised
// too, whatever size its script asked for: that size holds among windows in
// the normal state (and in front of a minimised one).
NewPagePlacement PlaceNewPage(bool firstPage, int currentState, bool behind, bool ownSize);

// The outer size a page window asked for by its script gets: at most the
// room of the area that holds the page windows, at least kMinPageWindow in
// each direction (and never more than the room).
inline constexpr QSize kMinPageWindow{100, 100};
QSize ClampedPageWindowSize(QSize asked, QSize room);

// The frame of a page window in a window state: a maximised page shows no
// caption and no frame (it fills the area); a page in the normal state, or
// minimised, has a caption with the page's title and the minimise, maximise
// and close buttons, and can be moved and sized.
bool PageWindowHasCaption(Qt::WindowStates state);
Qt::WindowFlags PageWindowFlags(Qt::WindowStates state);
