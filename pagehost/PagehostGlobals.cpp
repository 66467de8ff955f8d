/*
 * Builds the state on first use; a reset destroys the old object, so references must be fetched
 * again afterwards.
 */
#include "pagehost/PagehostGlobals.h"

#include <memory>

namespace {
std::unique_ptr<PagehostGlobals>& globalsHolder()
{
    static std::unique_ptr<PagehostGlobals> g = std::make_unique<PagehostGlobals>();
    return g;
}
} // namespace

PagehostGlobals& pagehostGlobals() { return *globalsHolder(); }
void resetPagehostGlobals() { globalsHolder() = std::make_unique<PagehostGlobals>(); }
