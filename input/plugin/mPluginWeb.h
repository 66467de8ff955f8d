// The browser objects of pages as plug-ins see them: one object per page
// control for the life of the control (so that plug-ins can compare them),
// answering ITWWebBrowser; after the page has gone its methods fail.
#pragma once
#include "input/plugin/TWPluginLib.h"

namespace webctl {
class WebBrowserControl;
}

// A new reference to the page's object, null for no control.
tw::TWRef<tw::ITWUnknown> PluginWebObject(webctl::WebBrowserControl* control);
