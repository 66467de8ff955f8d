#pragma once
#include "platform/webctl_FrameAgent.h"

// The main frame's agent of the page's current document has reported in. It
// is put into a document when the program first asks it something; a test
// that only waits for it asks for it here.
inline bool AgentReady(webctl::FrameAgent* agent)
{
    agent->prepare();
    return agent->isReady();
}
