#include "uikit/UikitGlobals.h"
#include "uikit/cODMenus.h"
#include "uikit/cPopMenu.h"
#include "uikit/cSmpMenu.h"
#include "uikit/mStartupMenus.h"

UikitGlobals::UikitGlobals() = default;
UikitGlobals::~UikitGlobals() = default;

namespace {
std::unique_ptr<UikitGlobals>& holder()
{
    static std::unique_ptr<UikitGlobals> g = std::make_unique<UikitGlobals>();
    return g;
}

// The search menus held here follow the search lists from the start on,
// before anything asks for this state.
[[maybe_unused]] const bool searchMenusConnected = (ConnectSearchMenus(), true);
} // namespace

UikitGlobals& uikitGlobals() { return *holder(); }

void resetUikitGlobals() { holder() = std::make_unique<UikitGlobals>(); }
