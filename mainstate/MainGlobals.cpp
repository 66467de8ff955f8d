/*
 * Builds the state on first use; a reset replaces the object, invalidating references taken
 * earlier.
 */
#include "mainstate/MainGlobals.h"

namespace {
std::unique_ptr<MainGlobals>& holder()
{
    static std::unique_ptr<MainGlobals> g = std::make_unique<MainGlobals>();
    return g;
}
} // namespace

MainGlobals& mainGlobals() { return *holder(); }

void resetMainGlobals() { holder() = std::make_unique<MainGlobals>(); }
