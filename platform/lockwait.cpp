#include "platform/lockwait.h"

namespace lockwait {

namespace {
thread_local bool noWait = false;
} // namespace

NoWait::NoWait() : m_outer(noWait) { noWait = true; }

NoWait::~NoWait() { noWait = m_outer; }

bool Allowed() { return !noWait; }

} // namespace lockwait
