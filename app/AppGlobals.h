// Program-wide state of the application shell: the globals keep their
// names and live in one object, so that a test can start from a fresh state.
#pragma once
#include "app/cErrorLog.h"
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

// One page rule of the stream "pagerule" of Config.dat. The page-property
// fields (DlImage to Force) serve Kind 0, ExePath and Params the other kinds;
// 16-bit flags hold -1 for true.
struct PageRuleEntry {
    QString Title;
    int32_t Enabled = 0;      // 1: the rule is on
    int32_t PatternCount = 0;
    QStringList Patterns;     // 0 to PatternCount - 1, "*" as wildcard
    int32_t Kind = 0;         // 0 page properties, 1 outside program
    int16_t DlImage = 0;
    int16_t DlBgSound = 0;
    int16_t DlVideo = 0;
    int16_t DlScript = 0;
    int16_t DlActiveX = 0;
    int16_t DlJavaApplet = 0;
    int32_t PopupLevel = 0;
    int16_t OpenNew = 0;
    int16_t Inherit = 0;
    int16_t Force = 0;
    QString ExePath;
    QString Params;           // "%url%" stands for the page address
};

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

    // ---- URL filter and page rules (streams "urlfilter" and "pagerule") ----
    // Entries 1 to the count are in use; entry 0 stays empty.
    QStringList gUrlFilters{QString()};
    int32_t gUrlFilterCount = 0;
    QList<PageRuleEntry> gPageRules{PageRuleEntry{}};
    int32_t gPageRuleCount = 0;
    // Set when the list could not be read in this run: its saver then keeps
    // what is stored instead of writing the list over it.
    bool gUrlFilterUnread = false;
    bool gPageRulesUnread = false;
};

AppGlobals& appGlobals();
// Drops all program-wide state of the application shell (tests).
void resetAppGlobals();
