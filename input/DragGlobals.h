// The program-wide drag objects: the drag record, the twelve drag-action
// slots by kind and direction (0 right, 1 up, 2 left, 3 down) and the action
// menu with its search sub-menu.
#pragma once
#include "input/cDragDropEvent.h"
#include "pagehost/cSelfDrag.h"

#include <array>
#include <memory>

class cPopMenu;

struct DragGlobals {
    cSelfDrag gSelfDrag;
    std::array<std::unique_ptr<cDragDropEvent>, 4> gDragLinkEvents;
    std::array<std::unique_ptr<cDragDropEvent>, 4> gDragTextEvents;
    std::array<std::unique_ptr<cDragDropEvent>, 4> gDragImageEvents;
    std::unique_ptr<cPopMenu> gDragActionMenu;
    std::unique_ptr<cPopMenu> gDragSearchMenu;

    DragGlobals();
    ~DragGlobals();
};

DragGlobals& dragGlobals();
// Drops the slots and menus and empties the record (tests, end of the run).
void resetDragGlobals();

// Start-up: the twelve slots (each kind set once), the action menu built
// from the action texts, and the settings load's way to the slots.
void CreateDragActionObjects();

// The slot of a kind and a direction; null outside 0..3 or before start-up.
cDragDropEvent* DragEvent(int dragType, int direction);
