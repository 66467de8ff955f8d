// What a page window asks of the layers above the page host: the drop
// handling and the drag actions, and the plug-ins' notice of the active
// page. The main window sets them when it is made; while one is unset a
// page does without it (its control's own drop handling, no drag record,
// no drag action, no notice).
#pragma once
#include <functional>
#include <memory>

class cSelfDrag;
namespace webctl {
class IDropTarget;
class WebBrowserControl;
} // namespace webctl

struct PageHooks {
    // The drop target of a page that handles drops itself, around the
    // control's own one.
    std::function<std::shared_ptr<webctl::IDropTarget>(std::shared_ptr<webctl::IDropTarget> own)> dropTarget;
    // The program-wide record of a drag that started inside a page.
    std::function<cSelfDrag*()> selfDrag;
    // Runs the drag action of the kind (0 address, 1 picture, 2 text) in the
    // direction (0 to 3) for the tab at position (-1: none).
    std::function<void(int kind, int direction, int position)> dragAction;
    // The control of the page that became the active one.
    std::function<void(webctl::WebBrowserControl* control)> pageActivated;
};

PageHooks& pageHooks();
