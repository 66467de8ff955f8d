// The mouse side of the message hook.
#pragma once
#include "platform/hook.h"

// Decides whether the page may see a mouse message (move, or a press or
// release of the left, right or middle button): true when the message was
// used up here and is not to reach its window. Until the gestures exist
// every message goes on.
bool FilterMouseMessage(hook::MSG* msg);

using hook::IsKeyDown;
using hook::MakeLParam;
