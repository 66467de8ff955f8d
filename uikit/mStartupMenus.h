// The program-wide pop-up menus made at start-up: the two favourites
// context menus and the empty search-engine and multi-search menus.
#pragma once

void CreateFavoritePopupMenus();
void CreateEngineMenu();
void CreateSearchBarMenu();
