// Small menu functions the menu code shares: the application data word of
// a menu (its mark), type bits of one item, the height of one item, and
// copying a menu with its submenus.
#pragma once
#include "platform/menu.h"

quintptr GetMenuData(HMENU menu);
bool SetMenuData(HMENU menu, quintptr value);
void SetMenuItemTypeBits(HMENU menu, UINT item, bool byPosition, UINT clearBits, UINT setBits);
int GetMenuItemHeight();
// Copies every item of source into destination (emptied first; made new
// and handed back when 0), submenus into new menus, all marked with data.
bool CopyMenuItems(HMENU source, HMENU& destination, quintptr data);
