// Program-wide state of the application shell: the globals keep their
// names and live in one object, so that a test can start from a fresh state.
#pragma once
#include "app/cErrorLog.h"
#include <QString>

struct AppGlobals {
    // The program folder, with a trailing "/".
    QString gAppPath;
    // The executable's file name without extension, as run ("CorvaneIE");
    // empty until start-up sets it (the running file's name is used then).
    QString gAppExeName;
    // The program-wide error log; the start procedure sets its LogFile.
    cErrorLog gErrorLog;
};

AppGlobals& appGlobals();
// Drops all program-wide state of the application shell (tests).
void resetAppGlobals();
