// Page capture: a picture of a page (the part it shows, or the whole
// document at full size) saved as a picture file whose format follows the
// file's extension; and the program's side of a page saved as a file.
#pragma once
#include <QString>
#include <functional>

namespace webctl {
class WebBrowserControl;
}

// Captures the page of `browser` and saves it to `file`; `done` runs once,
// later, with 0 when nothing was captured (no control, no picture, or a file
// name without an extension), 1 when the picture could not be saved, 2 when
// it was saved. `visibleOnly` takes what the page shows now, else the whole
// document.
void SavePageAsImage(webctl::WebBrowserControl* browser, const QString& file, bool visibleOnly,
                     std::function<void(int)> done);

// A page save (另存为) that failed is told over the page's window, in a box
// with the program's title that waits without a loop of its own (the
// engine's delivery may be running), and logged in Error.Log. Set once at
// start, before any page.
void InstallPageSaveReport();
