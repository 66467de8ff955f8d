// How a main window starts.
#pragma once

// On the normal road, or made by the page manager after the user chose there
// (pagesFollow: the page manager opens the pages chosen, so the window opens
// none of its own).
enum class MainWindowStart { Normal, ByPageManager, ByPageManagerPagesFollow };
