#include "platform/lockwait.h"

#include <QMutex>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <sys/file.h>
#include <thread>

namespace lockwait {

namespace {

using Clock = std::chrono::steady_clock;

thread_local bool noWait = false;

std::atomic<int>& bound()
{
    static std::atomic<int> ms{DefaultBoundMs};
    return ms;
}

// The close's deadline as steady-clock ticks; 0 while there is none.
std::atomic<Clock::rep>& exitDeadline()
{
    static std::atomic<Clock::rep> ticks{0};
    return ticks;
}

Clock::time_point withExit(Clock::time_point until)
{
    const Clock::rep ticks = exitDeadline().load();
    return ticks == 0 ? until : std::min(until, Clock::time_point(Clock::duration(ticks)));
}

struct Spent {
    QMutex mutex;
    QSet<QString> what;
};

Spent& spent()
{
    static Spent s;
    return s;
}

bool isSpent(const QString& what)
{
    Spent& s = spent();
    const QMutexLocker lock(&s.mutex);
    return s.what.contains(what);
}

void setSpent(const QString& what, bool on)
{
    Spent& s = spent();
    const QMutexLocker lock(&s.mutex);
    if (on)
        s.what.insert(what);
    else
        s.what.remove(what);
}

} // namespace

int BoundMs() { return bound().load(); }

void SetBoundMs(int ms) { bound() = std::max(0, ms); }

NoWait::NoWait() : m_outer(noWait) { noWait = true; }

NoWait::~NoWait() { noWait = m_outer; }

bool Allowed() { return !noWait; }

ExitDeadline::ExitDeadline()
{
    Clock::rep none = 0;
    const Clock::rep until = (Clock::now() + std::chrono::milliseconds(BoundMs())).time_since_epoch().count();
    m_owner = exitDeadline().compare_exchange_strong(none, until);
}

ExitDeadline::~ExitDeadline()
{
    if (m_owner)
        exitDeadline() = 0;
}

Wait::Wait(const QString& what) : m_what(what)
{
    const Clock::time_point now = Clock::now();
    m_until = !Allowed() || isSpent(what) ? now : withExit(now + std::chrono::milliseconds(BoundMs()));
    m_hadTime = m_until > now;
}

bool Wait::Pause()
{
    // The close's deadline may have come since the wait began.
    const Clock::time_point until = withExit(m_until);
    const Clock::time_point now = Clock::now();
    if (now >= until) {
        if (m_hadTime)
            setSpent(m_what, true);
        return false;
    }
    std::this_thread::sleep_for(std::min<Clock::duration>(m_pause, until - now));
    m_pause = std::min(m_pause * 2, std::chrono::milliseconds(40));
    return true;
}

void Wait::Got() { setSpent(m_what, false); }

bool LockExclusive(int fd, const QString& what)
{
    Wait wait(what);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            wait.Got();
            return true;
        }
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return false;
        if (!wait.Pause()) {
            errno = EWOULDBLOCK;
            return false;
        }
    }
}

} // namespace lockwait
