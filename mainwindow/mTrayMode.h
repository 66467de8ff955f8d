// The decisions of tray mode, the main window's hiding in the tray and its
// coming back, as plain functions.
#pragma once

namespace tray {

// The hot key that brings the hidden window back: id 1, Ctrl+F12.
inline constexpr int kHotKeyId = 1;

// The tray balloon on hiding: IsMsgVi and isIconVi of [Visual] both 1 and
// a tray icon object exists.
bool ShowHideBalloon(int isMsgVi, int isIconVi, bool trayExists);

// How the window goes away. It is hidden when something can bring it back:
// an icon that stands in a tray, or the hot key. With neither it is only
// minimised, so that it stays in the task bar and cannot be lost.
enum class HideMode { Hide, MinimiseOnly };
HideMode HideModeFor(bool trayIconShown, bool hotKeyRegistered);

// A click on the tray icon (the double-click flag does not count).
enum class ClickAction { None, Show, Hide, PopMenu };
ClickAction ClickActionFor(int button, bool windowMinimised);

// The choice in the tray menu: 101 show, 102 exit; anything else nothing.
enum class MenuAction { None, Show, Exit };
MenuAction MenuActionFor(int id);

} // namespace tray
