// Program-wide state of the application shell: the globals keep their
// names and live in one object, so that a test can start from a fresh state.
#pragma once
#include "app/cErrorLog.h"
#include <QString>

struct AppGlobals {
    // The program folder, with a trailing "/".
    QString gAppPath;

    // Bar show switches mirroring the [Toolbar] keys of the same names
    // (-1 shown, 0 hidden); the saved band layout may replace them at start.
    int gShowMainToolbar = -1;
    int gShowSmallToolbar = -1;
    int gShowAddressbar = -1;
    int gShowSearchbar = -1;
    int gShowTabsbar = -1;
    // The program-wide error log; the start procedure sets its LogFile.
    cErrorLog gErrorLog;
};

AppGlobals& appGlobals();
// Drops all program-wide state of the application shell (tests).
void resetAppGlobals();
