// The browser's accelerator table: the keys that run main-menu commands
// from anywhere in the main window.
#pragma once
#include "platform/hook.h"

#include <array>

// The 18 entries in table order; entry 16 is all zero.
inline constexpr int kBrowserAcceleratorCount = 18;
const std::array<hook::ACCEL, kBrowserAcceleratorCount>& BrowserAcceleratorEntries();

// A new accelerator table made of the entries above (0 on failure).
hook::HACCEL CreateBrowserAccelerators();
