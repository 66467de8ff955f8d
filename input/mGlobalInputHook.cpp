#include "input/mGlobalInputHook.h"

bool FilterMouseMessage(hook::MSG* msg)
{
    Q_UNUSED(msg);
    return false;
}
