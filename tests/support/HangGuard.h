// Ends the test process with a message when the code it guards has not
// returned in time (an open that would wait on a FIFO for ever): such a hang
// is then a failure of the test, not a run that never ends.
#pragma once
#include <csignal>
#include <cstring>
#include <unistd.h>

class HangGuard {
public:
    explicit HangGuard(const char* what, unsigned seconds = 20)
    {
        s_what = what;
        struct sigaction action {};
        action.sa_handler = &fire;
        ::sigaction(SIGALRM, &action, &m_old);
        ::alarm(seconds);
    }
    ~HangGuard()
    {
        ::alarm(0);
        ::sigaction(SIGALRM, &m_old, nullptr);
    }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

private:
    static void fire(int)
    {
        static const char head[] = "\nHUNG, the test process ends: ";
        ssize_t ignored = ::write(2, head, sizeof head - 1);
        ignored = ::write(2, s_what, std::strlen(s_what));
        ignored = ::write(2, "\n", 1);
        (void)ignored;
        ::_exit(3);
    }
    static inline const char* s_what = "";
    struct sigaction m_old {};
};
