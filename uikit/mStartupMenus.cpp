#include "uikit/mStartupMenus.h"
#include "uikit/UikitGlobals.h"
#include "uikit/cPopMenu.h"
#include "uikit/mMenuResource.h"
#include "app/AppGlobals.h"
#include "app/mSettingIO.h"
#include "platform/menu.h"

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

namespace {
// Makes the menu when it does not exist, then empties it.
cPopMenu& EmptiedMenu(std::unique_ptr<cPopMenu>& menu)
{
    if (!menu)
        menu = std::make_unique<cPopMenu>();
    if (!menu->hwnd())
        menu->Create(0);
    menu->ClearItems();
    return *menu;
}

// Empties the menu if it exists (a failed load leaves an empty menu).
void EmptyMenu(const std::unique_ptr<cPopMenu>& menu)
{
    if (menu)
        menu->ClearItems();
}

// One item per entry, its id the entry's index; an entry without a title
// is a separator.
template <class Entry>
void FillListMenu(std::unique_ptr<cPopMenu>& menu, const QList<Entry>& entries, int32_t count)
{
    cPopMenu& m = EmptiedMenu(menu);
    for (int32_t i = 1; i <= count && i < entries.size(); ++i) {
        const QString& title = entries.at(i).Title;
        if (title.isEmpty())
            m.Add(QString(), MF_SEPARATOR, 0);
        else
            m.Add(title, MF_STRING, quintptr(i));
    }
}
} // namespace

void FillEngineMenu()
{
    const AppGlobals& g = appGlobals();
    FillListMenu(uikitGlobals().gSearchEngineMenu, g.gSearchEngines, g.gSearchEngineCount);
}

void FillMulSearchMenu()
{
    const AppGlobals& g = appGlobals();
    FillListMenu(uikitGlobals().gMulSearchMenu, g.gMulSearches, g.gMulSearchCount);
}

namespace {
// The search menus follow the lists the settings read.
void SyncSearchMenu(SearchMenu menu, bool listRead)
{
    const bool engines = menu == SearchMenu::Engines;
    if (listRead)
        engines ? FillEngineMenu() : FillMulSearchMenu();
    else
        EmptyMenu(engines ? uikitGlobals().gSearchEngineMenu : uikitGlobals().gMulSearchMenu);
}
} // namespace

void ConnectSearchMenus() { SetSearchMenuSync(SyncSearchMenu); }
