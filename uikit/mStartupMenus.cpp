#include "uikit/mStartupMenus.h"
#include "uikit/UikitGlobals.h"
#include "uikit/cPopMenu.h"
#include "uikit/mMenuResource.h"

void CreateFavoritePopupMenus()
{
    UikitGlobals& g = uikitGlobals();
    HMENU loaded = LoadMenuFromResource(401);
    g.gFavFolderMenu = std::make_unique<cPopMenu>();
    g.gFavFolderMenu->Create(GetSubMenu(loaded, 0));
    g.gFavLinkMenu = std::make_unique<cPopMenu>();
    g.gFavLinkMenu->Create(GetSubMenu(loaded, 1));
    // Both submenus leave the loaded menu before it goes.
    RemoveMenu(loaded, 0, MF_BYPOSITION);
    RemoveMenu(loaded, 0, MF_BYPOSITION);
    DestroyMenu(loaded);
}

void CreateEngineMenu()
{
    uikitGlobals().gSearchEngineMenu = std::make_unique<cPopMenu>();
    uikitGlobals().gSearchEngineMenu->Create(0);
}

void CreateSearchBarMenu()
{
    uikitGlobals().gMulSearchMenu = std::make_unique<cPopMenu>();
    uikitGlobals().gMulSearchMenu->Create(0);
}
