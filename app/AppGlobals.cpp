#include "app/AppGlobals.h"
#include <memory>

namespace {
std::unique_ptr<AppGlobals>& holder()
{
    static std::unique_ptr<AppGlobals> g = std::make_unique<AppGlobals>();
    return g;
}
} // namespace

AppGlobals& appGlobals() { return *holder(); }

void resetAppGlobals() { holder() = std::make_unique<AppGlobals>(); }
