// The program-wide pop-up menus made at start-up: the two favourites
// context menus and the empty search-engine and multi-search menus.
#pragma once

void CreateFavoritePopupMenus();
void CreateEngineMenu();
void CreateSearchBarMenu();

// Rebuilds gSearchEngineMenu (made when missing): one item per engine with
// the engine's index as its id, a separator for an engine without a title.
void FillEngineMenu();
// Rebuilds gMulSearchMenu from the groups as FillEngineMenu does.
void FillMulSearchMenu();
// Makes the search menus follow the loads of the search lists (set once,
// with the toolkit's program-wide state).
void ConnectSearchMenus();
