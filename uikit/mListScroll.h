// A horizontal scroll bar for a list box as wide as its widest entry.
#pragma once
#include <QtGlobal>

class QListWidget;

// Width in pixels of the widest entry in the list's font, plus 4; 0 for an
// empty list.
qint32 GetListMaxItemWidth(QListWidget* list);
// Makes the list scroll horizontally as far as GetListMaxItemWidth.
void UpdateListHScroll(QListWidget* list);
