// Bringing a top-level window of the program onto the screen, whatever the
// window manager made of it meanwhile (hidden, minimised, held as an icon).
#pragma once
#include <Qt>

class QWidget;

// Shows the window on the screen in `state` (never minimised), raised, and
// activated unless `activate` is false: a hidden window is mapped in the normal state, not as an icon,
// and a window the window manager holds as an icon (minimised with its
// owner, say) is taken out of it.
void BringWindowForward(QWidget& window, Qt::WindowStates state, bool activate = true);

// The same in the state the window has now, less minimised.
void BringWindowForward(QWidget& window);
