// How the menus of platform/menu change over a run, for code that holds
// objects for menu items (an owner-drawn item manager): it needs to look for
// items that are gone only when one of these counts has moved.
#pragma once
#include "platform/menu.h"

// How many items have left the menu (deleted or removed) so far in this run;
// 0 for no menu.
quint64 MenuRemovalCount(HMENU menu);
// How many menus have been destroyed so far in this run.
quint64 DestroyedMenuCount();
