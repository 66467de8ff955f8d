// The opacity menu of the tool windows ("透明度"): ten items, 100 down to
// 10 per cent; item i makes the window's opacity (11 - i) x 25.5 of 255,
// rounded half to even (255, 230, 204, 178, 153, 128, 102, 76, 51, 26).
// Only the chosen item is checked; item 1 is checked at first. Without a
// compositor the window system may show the window opaque; the value is
// kept and applies as soon as one runs.
#pragma once
#include <QString>

class QMenu;
class QWidget;

// The alpha (0..255) of item 1..10; 255 for any other item.
int OpacityAlpha(int item);
// Makes the menu "透明度" under `parent`; choosing an item sets the
// opacity of `window`.
QMenu* CreateOpacityMenu(QWidget* window, QWidget* parent);
// Checks item `item` of such a menu alone and sets the window's opacity.
void ChooseOpacityItem(QMenu* menu, QWidget* window, int item);
// The item checked now (1..10), 0 when none.
int CheckedOpacityItem(const QMenu* menu);
