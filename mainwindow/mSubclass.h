// The subclassing of the main window and of its address box. Each window
// procedure of the program's windows is an event filter here: it hands the
// messages the windows' own events do not deliver to the main window's
// members and to the owner-drawn menu manager, and then lets every message
// go on to the window itself.
//
// One main window and one address box at a time: hooking another replaces
// the first.
#pragma once
#include <QRect>
#include <QtGlobal>

class QComboBox;
class QWidget;

// Installs the main window procedure on the window, which must be the main
// window (an IMainForm). Unhooking takes it off again. A hot key of the
// window (hotkey::HotKeyEvent, the WM_HOTKEY message) calls ShowMe(true).
void HookMainWindow(QWidget* window);
void UnhookMainWindow(QWidget* window);

// The address box: its edit field keeps a margin of one menu-button width
// left and right and 3 pixels above and below, and the wheel does not walk
// the addresses while the list is closed.
void HookAddressCombo(QComboBox* combo);
void UnhookAddressCombo(QComboBox* combo);
// The box's container: follows the opening and closing of the list of any
// combo box it holds (gAddrComboDropped). Not undone; it goes with the
// container.
void HookAddressComboParent(QWidget* parent);

// WM_ACTIVATE: the window became the active window (activation, or
// activation by a click) and is not minimised (a minimised window's
// activation sets the high word).
bool IsWindowActivation(quintptr wParam);

// Where the address box's edit field goes inside a box of that client size:
// the margins keep room for the site icon on the left and the list button
// on the right.
QRect AddressEditRect(const QRect& client, int menuButtonWidth);
