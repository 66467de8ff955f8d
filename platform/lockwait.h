// Whether a save on this thread may wait for a file that another process
// holds. A save made by a timer on the window's thread must not wait: the
// window would not answer for as long as the other process keeps the file.
// Within the life of a lockwait::NoWait, the compound-file opens and the
// settings files' save lock taken by this thread fail at once, as "held",
// and the timer's next turn tries again.
#pragma once

namespace lockwait {

class NoWait {
public:
    NoWait();
    ~NoWait();
    NoWait(const NoWait&) = delete;
    NoWait& operator=(const NoWait&) = delete;

private:
    bool m_outer;
};

// False while a NoWait of this thread lives.
bool Allowed();

} // namespace lockwait
