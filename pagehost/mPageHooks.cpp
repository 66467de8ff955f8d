/*
 * Keeps one set of hooks for the whole program, built on the first call.
 */
#include "pagehost/mPageHooks.h"

PageHooks& pageHooks()
{
    static PageHooks hooks;
    return hooks;
}
