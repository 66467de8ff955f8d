// Program-wide state of the page host. One object, so that a test can start
// afresh.
#pragma once
#include <QPointer>

namespace webctl {
class WebBrowserControl;
}

struct PagehostGlobals {
    // The control of the page that was deactivated last (read by the plug-in
    // notification of the page that becomes active).
    QPointer<webctl::WebBrowserControl> gPrevActiveWeb;
};

PagehostGlobals& pagehostGlobals();
void resetPagehostGlobals();
