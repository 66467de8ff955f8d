#include "pagehost/PagehostGlobals.h"

#include <memory>

namespace {
std::unique_ptr<PagehostGlobals>& holder()
{
    static std::unique_ptr<PagehostGlobals> g = std::make_unique<PagehostGlobals>();
    return g;
}
} // namespace

PagehostGlobals& pagehostGlobals() { return *holder(); }
void resetPagehostGlobals() { holder() = std::make_unique<PagehostGlobals>(); }
