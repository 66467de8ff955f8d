// Menus and menu icon strips of the program's resources (the folder
// "menus" of the program folder).
#pragma once
#include "platform/menu.h"
#include <QImage>
#include <QString>

// A new menu made from menu resource `id` (menus/<id>.menu); the caller
// owns it. Throws AppError when the resource is missing or malformed.
HMENU LoadMenuFromResource(int id);
// The caption of an item as the menu holds it ("&" and the shortcut text
// after a tab included); "" when there is no such item.
QString GetMenuItemText(HMENU menu, int item, bool byPosition);
// The icon strip resource `id` (menus/<id>.png: 16 x 16 cells, magenta for
// transparent). Throws AppError when it is missing or unreadable.
QImage LoadMenuIconStrip(int id);
