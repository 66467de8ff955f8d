// Program-wide state of the UI toolkit: the globals keep their names and
// live in one object, so that a test can start from a fresh state.
#pragma once
#include "platform/menu.h"
#include <memory>

class QObject;

class cODMenus;
class cPopMenu;
class cSmpMenu;

struct UikitGlobals {
    UikitGlobals();
    ~UikitGlobals();

    // The owner-drawn menu manager (created by the start procedure).
    std::unique_ptr<cODMenus> gODMenus;

    // Start-up pop-up menus.
    std::unique_ptr<cPopMenu> gFavFolderMenu;
    std::unique_ptr<cPopMenu> gFavLinkMenu;
    std::unique_ptr<cPopMenu> gSearchEngineMenu;
    std::unique_ptr<cPopMenu> gMulSearchMenu;

    // The main menu and what is wrapped of it.
    HMENU gMainMenu = 0;
    std::unique_ptr<cSmpMenu> gWorkOfflineItem;
    std::unique_ptr<cSmpMenu> gAddFavoriteItem;
    std::unique_ptr<cPopMenu> gToolbarsMenu;
    std::unique_ptr<cPopMenu> gSidebarMenu;
    std::unique_ptr<cPopMenu> gTextSizeMenu;
    std::unique_ptr<cPopMenu> gEncodingMenu;
    std::unique_ptr<cPopMenu> gRecentVisitMenu;
    std::unique_ptr<cPopMenu> gRecentClosedMenu;
    std::unique_ptr<cPopMenu> gProxyMenu;
    std::unique_ptr<cPopMenu> gDlctlMenu;
    std::unique_ptr<cPopMenu> gWindowMenu;
    std::unique_ptr<cPopMenu> gSiteToolsMenu;
    std::unique_ptr<cPopMenu> gSiteMailsMenu;
    std::unique_ptr<cPopMenu> gSiteShopsMenu;
    std::unique_ptr<cPopMenu> gSiteCoolsMenu;

    // The menu message hook: the event filter while installed, and whether
    // the first mouse move of the menu loop is still to come.
    QObject* gMenuMsgHook = nullptr;
    bool gMenuMsgHookFirst = false;
};

UikitGlobals& uikitGlobals();
// Drops all program-wide state of the UI toolkit (tests).
void resetUikitGlobals();
