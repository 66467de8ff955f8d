// Program-wide state of the application shell: the globals keep their
// names and live in one object, so that a test can start from a fresh state.
#pragma once
#include "app/cErrorLog.h"
#include "app/cSaveLineLog.h"
#include <QSet>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <cstdint>

// One engine of search/searchs.ini (one section each).
struct SearchEngineEntry {
    QString Name;        // key Name: the engine's name, used by groups and address modes
    QString Title;       // key Title: menu text; empty makes a separator
    QString Url;         // key Url: address template, "{keyword}" stands for the text
    int32_t Type = 0;    // key type
    QString PostInfo;    // key PostInfo
    QString Description; // key Description
    bool operator==(const SearchEngineEntry&) const = default;
};

// One multi-search group of search/mul.ini (one section each).
struct MulSearchGroup {
    QString Title;          // key Title
    QStringList Searchers;  // key searchers, trimmed and split at ";"
    int32_t SearcherCount = 0;
    bool operator==(const MulSearchGroup&) const = default;
};

// One proxy of the stream "proxy" of Config.dat.
struct ProxyEntry {
    QString Name;
    QString Address;
    QString Port;        // as text
    uint8_t ByPass = 0;  // 1: the bypass list is used
    QString ByPassList;
    bool operator==(const ProxyEntry&) const = default;
};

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

    // The executable's file name without extension, as run ("CorvaneIE");
    // empty until start-up sets it (the running file's name is used then).
    QString gAppExeName;
    // The program-wide error log; the start procedure sets its LogFile.
    cErrorLog gErrorLog;

    // The pictures of the image-only pages' fit button: the natural-size
    // picture (resource 501) and the fit picture (resource 502).
    QImage gScaleImagePic1;
    QImage gScaleImagePic2;

    // ---- Settings variables of tarnwick.ini --------------------------------
    // Each mirrors the INI key named beside it; the loaders of mSettingIO and
    // mMainSettings fill them at start, the savers write them back. Flags
    // named "16-bit boolean" hold -1 for true. The values before loading are
    // the defaults the loaders use for a missing key.

    // [DownloadControl]: the switches every new page starts with.
    int16_t gDlctlImage = -1;      // Image
    int16_t gDlctlBgSound = -1;    // BgSound
    int16_t gDlctlVideo = -1;      // Video
    int16_t gDlctlScript = -1;     // Script
    int16_t gDlctlActiveX = -1;    // ActiveX
    int16_t gDlctlJavaApplet = -1; // JavaApplet
    int16_t gDlctlDlActiveX = 0;   // DlActiveX

    // [General]
    int32_t gIsNew = 0;            // isnew: 1 = typed addresses open a new page
    QString gIndexPage;            // IndexPage: the home page
    int32_t gOnlyOne = 0;          // OnlyOne: 1 = several instances may run

    // The drag cursor of the tab strip (tabs/drag.png in the program folder),
    // loaded at start; null when it could not be read. A picture, not a
    // pixmap: the globals also live in tools that have no window system.
    QImage gTabDragIcon;

    // [WebAutoRun]: page commands run after every page load when 1.
    int32_t gCmdNoFloat = 0;       // Cmd_NoFloat
    int32_t gCmdNoObject = 0;      // Cmd_NoObject
    int32_t gCmdNoMouseLimit = 0;  // Cmd_NoMouseLimit

    // [Toolbar]: bar switches (16-bit booleans, -1 shown, 0 hidden), keys
    // named like the variables; the saved band layout may replace them at start.
    int16_t gShowMainToolbar = -1;
    int16_t gShowAddressbar = -1;
    int16_t gShowSearchbar = -1;
    int16_t gShowTabsbar = -1;
    int16_t gShowSmallToolbar = -1;
    int16_t gShowStatusbar = -1;
    int16_t gLockToolBar = -1;
    int16_t gTabDownBar = 0;

    // [Proxy]
    int16_t gUseProxy = 1;         // UseProxy
    int16_t gProxyIndex = 0;       // UseIndex: index into gProxies

    // [Other]
    int32_t gLockPresentWeb = 0;   // LockPresentWeb
    int32_t gIsLockNew = 0;        // isLockNew
    int32_t gPreventPopWindow = 2; // PreventPopWindow: pop-up filter level 0..3
    int32_t gBlockWebDialog = 1;   // BlockWebDialog
    QString gDragDropSaveImageFolder; // DragDropSaveImageFolder
    QString gDragDropSaveTextFolder;  // DragDropSaveTextFolder
    int32_t gEnableUrlFilter = 1;  // EnableUrlFilter
    int32_t gEnablePageRule = 1;   // EnablePageRule
    int32_t gSaveWhenExit = 1;     // SaveWhenExit
    int32_t gSaveWhenExitLoaded = 1; // SaveWhenExit as loaded at start

    // [Favorite]
    int32_t gFavUseDefaultPath = 1; // UseDefaultPath
    QString gFavCustomPath;         // CustomPath
    int32_t gFavSinglLineMenu = 1;  // SinglLineMenu
    int32_t gFavShowHiddenFile = 0; // ShowHiddenFile

    // [MouseEvent] (the rocker gestures Event_LeftRight / Event_RightLeft
    // live in their command objects of the input subsystem)
    int32_t gScrollRate = 2;       // ScrollRate
    int32_t gScrollRate2 = 4;      // ScrollRate2
    int32_t gRollInvert = 0;       // RollInvert
    int32_t gRollmode = 0;         // Rollmode
    int32_t gEnableDragLink = 1;   // EnableDragLink

    // [Addbar Key]: address-box mode of Enter with each modifier combination.
    int32_t gAddbarKeyEnter = 3;     // Enter
    int32_t gAddbarKeyCtrl = 3;      // Ctrl
    int32_t gAddbarKeyShift = 1;     // Shift
    int32_t gAddbarKeyAlt = 2;       // Alt
    int32_t gAddbarKeyCtrlShift = 4; // CtrlShift
    int32_t gAddbarKeyAltShift = 5;  // AltShift

    // ---- Lists kept in memory: index 0 stays empty, entries 1..count ------
    // search/searchs.ini and [SearchEngine] Default
    QList<SearchEngineEntry> gSearchEngines{SearchEngineEntry{}};
    int32_t gSearchEngineCount = 0;
    int32_t gSearchEngine = 0;     // current engine, 1..count, 0 without engines
    // search/mul.ini and [MulSearch] Default
    QList<MulSearchGroup> gMulSearches{MulSearchGroup{}};
    int32_t gMulSearchCount = 0;
    int32_t gMulSearch = 0;        // current group, 1..count, 0 without groups
    // Stream "proxy" of Config.dat
    QList<ProxyEntry> gProxies{ProxyEntry{}};
    int32_t gProxyCount = 0;

    // ---- Lists and groups that could not be read in this run ---------------
    // A failed load leaves what is stored untouched: its saver writes nothing
    // while the flag is set (the failure was logged when it happened).
    bool gSearchEngineListUnread = false; // search/searchs.ini
    bool gMulSearchListUnread = false;    // search/mul.ini
    bool gProxyListUnread = false;        // stream "proxy"
    // The drag actions have been read whole from tarnwick.ini in this run
    // (or the user set one): until then their save keeps what is stored.
    bool gDragActionsLoaded = false;
    // The toolbars ("main", "small") whose button order has been read whole
    // in this run (or set by the user): only theirs is saved.
    QStringList gToolbarOrderLoaded;
    // tarnwick.ini was there but could not be read when this run read its
    // plain settings (every key that is no list: the main keys, [General],
    // [Addbar Key], [DownloadControl], [WebAutoRun], [Toolbar], the window
    // placement, the current engine and group). They hold their defaults,
    // and no settings save of this run writes them over what is stored.
    bool gSettingsFileUnread = false;
    // The saves that kept what is stored because it was not read
    // (KeepStoredList, KeepStoredSettings): one line in Error.Log when a save
    // first keeps it, one when it is written again; and the labels kept by
    // the save step under way.
    cSaveLineLog gKeptSaveLog{QStringLiteral("kept so at every save, with no further line until it is written"),
                              QStringLiteral("written again after %1 saves that kept what was stored")};
    QSet<QString> gKeptNow;
    // The close of the browser is under way: no box opens any more (what it
    // would have said is logged, and a failed save is told at the next start).
    bool gClosing = false;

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
    // The page lists of Config.dat ("openedpages", "closepages") that the
    // start could not read: nothing writes them for the rest of the run.
    QSet<QString> gPageListsUnread;

    // ---- Saves that found the disk full ------------------------------------
    // Each save (by its label) that failed for want of space and has not
    // written since, with its reason; whether the user has been told. The
    // user is told once, until one of them has written again.
    QList<QPair<QString, QString>> gDiskFullSaves;
    bool gDiskFullTold = false;

    // ---- The main window's subclassing -------------------------------------
    // The menu of the last highlighted menu item (a menu handle); kept when
    // the menus close. The command router takes a menu command as coming
    // from it.
    quint32 gLastMenuSelect = 0;
    // The main window is the active window.
    bool gMainWindowActive = false;
    // The address box's list is open.
    bool gAddrComboDropped = false;
};

AppGlobals& appGlobals();
// A file of the program folder: the folder (with its trailing separator)
// followed by the name.
QString ProgramFilePath(const QString& name);
// The settings file, tarnwick.ini in the program folder.
QString TarnwickIniPath();
// The compound store of lists and rules, Config.dat in the program folder.
QString ConfigDatPath();
// Drops all program-wide state of the application shell (tests).
void resetAppGlobals();
