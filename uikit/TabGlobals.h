// Program-wide state of the tab strip that the main window sets and the tab
// buttons read.
#pragma once

struct TabGlobals {
    // The close-box switch for tabs: the main window sets it to 1 when tabs
    // are wide enough for a close box ([Visual] IsTabCloseVi = 1 and a tab
    // width above 35 pixels), else 0. The tab buttons read it at every draw.
    long gIsTabCloseVisible = 0;
};

TabGlobals& tabGlobals();
// Back to the state at program start (tests).
void resetTabGlobals();
