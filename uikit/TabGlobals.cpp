/*
 * Holds the single TabGlobals; a reset assigns over it, so references stay valid.
 */
#include "uikit/TabGlobals.h"

namespace {
TabGlobals& instance()
{
    static TabGlobals globals;
    return globals;
}
} // namespace

TabGlobals& tabGlobals() { return instance(); }

void resetTabGlobals() { instance() = TabGlobals(); }
