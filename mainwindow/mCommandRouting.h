// Where a command of the main window goes. Every command (menu bar, pop-up
// menus under toolbar arrows, site menus, accelerator keys) is one numeric
// id; commands that came from a menu are routed by that menu, so that one
// handler serves a pop-up wherever it is shown and menus may reuse small ids
// (1 to 19 in the site menus, 200 and up in several lists).
#pragma once
#include "platform/menu.h"

// Menu marks: the application data word of a pop-up menu.
inline constexpr quintptr kMarkMainMenu = 1;     // a top-level pop-up of the main menu
inline constexpr quintptr kMarkFavFolder = 2;    // a favourites folder pop-up
inline constexpr quintptr kMarkFavorites = 3;    // the Favourites pop-up of the main menu
inline constexpr quintptr kMarkEncoding = 101;   // the encoding menu and its submenus

// The command id "添加到收藏夹" keeps its table entry in the favourites menus.
inline constexpr int kAddToFavoritesId = 34;

enum class CommandTarget {
    Favorites,       // the favourites command handler, with the menu
    Encoding,        // the current page's encoding command
    DownloadControl, // ToggleDownloadControl
    Toolbars,        // ToggleBarMenuItem
    Sidebar,         // ShowSidebarItem
    TextSize,        // DoTextSizeCommand
    RecentVisit,     // DoRecentVisitCommand
    RecentClosed,    // DoRecentClosedCommand
    Proxy,           // DoProxyMenuCommand
    Window,          // DoWindowMenuCommand
    SiteTools,       // OpenToolSiteItem
    SiteMails,       // OpenMailSiteItem
    SiteShops,       // OpenShopSiteItem
    SiteCools,       // OpenCoolSiteItem
    PluginMenu,      // the plug-ins' menu commands
    MainMenu,        // DoMainMenuCommand
};

// The program-wide pop-up menus, compared in this order; 0 for a menu that
// does not exist.
struct PopupMenuHandles {
    HMENU dlctl = 0;
    HMENU toolbars = 0;
    HMENU sidebar = 0;
    HMENU textSize = 0;
    HMENU recentVisit = 0;
    HMENU recentClosed = 0;
    HMENU proxy = 0;
    HMENU window = 0;
    HMENU siteTools = 0;
    HMENU siteMails = 0;
    HMENU siteShops = 0;
    HMENU siteCools = 0;
    HMENU plugins = 0;
};

struct CommandRoute {
    CommandTarget target = CommandTarget::MainMenu;
    int id = 0;
    HMENU menu = 0; // the menu the command came from, 0 for none
    bool operator==(const CommandRoute&) const = default;
};

// Routes a WM_COMMAND. wParam's low word is the id; a high word of 0 marks
// a menu command, which came from lastMenuSelect (the menu of the last
// highlighted item, whose mark is menuMark); any other high word (the
// accelerator keys) marks one that came from no menu. pageCount: the pages
// open now.
CommandRoute RouteCommand(quintptr wParam, HMENU lastMenuSelect, quintptr menuMark, int pageCount,
                          const PopupMenuHandles& menus);

// The main-menu command table: what an id does when it reaches it.
enum class MainCommand {
    None,
    NewBlankPage,       // 1
    NewCurrentPage,     // 2
    OpenClipboardUrl,   // 3
    OpenLocalFile,      // 4
    SavePage,           // 5
    SavePageAsPicture,  // 90
    ClosePage,          // 6
    CloseAllTabs,       // 7
    PageSetup,          // 86
    Print,              // 87
    PrintPreview,       // 88
    ImportFavorites,    // 8
    ExportFavorites,    // 9
    SavePageGroupTmp,   // 10
    OpenPageGroupTmp,   // 11
    WorkOffline,        // 12
    Exit,               // 13
    ToolbarsMenu,       // 14-21, 506
    SidebarMenu,        // 84
    TextSizeMenu,       // 22-26
    ViewSource,         // 29
    Hide,               // 31
    FullScreen,         // 32
    PageManager,        // 33
    FindInPage,         // 406
    AddToFavorites,     // 34
    RecentVisitMenu,    // 35, 36
    RecentClosedMenu,   // 37, 38
    OrganizeFavorites,  // 43
    ProxyMenu,          // 40-42
    SetDefaultBrowser,  // 404
    Options,            // 44
    InternetOptions,    // 45
    CollectBoard,       // 46
    DownloadControlMenu,// 48-55, 85
    NoShowObject,       // 56
    NoShowFloat,        // 57
    ClearMouseLimit,    // 58
    AddToUrlFilter,     // 59
    PageZoom,           // 61-68
    WindowMenu,         // 72-76
    OnlineHelp,         // 402
    Update,             // 403
    HomeSite,           // 78
    NavigationSite,     // 408
    Feedback,           // 83
    About,              // 79
    ErrorLog,           // 80
    PreviousTab,        // 211
    NextTab,            // 212
    OpenRecentVisit,    // 200-210, 213-299
    OpenRecentClosed,   // 300-349
    ZoomOut,            // 5001
    ZoomIn,             // 5002
};

struct MainMenuEntry {
    MainCommand command = MainCommand::None;
    bool needsPage = false; // does nothing while no page is open
    bool operator==(const MainMenuEntry&) const = default;
};

MainMenuEntry MainMenuCommandFor(int id);
