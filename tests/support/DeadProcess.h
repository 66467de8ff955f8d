// The id of a process that has ended (a child made and waited for), for
// the tests of what a start does with what such a process left.
#pragma once
#include <QtGlobal>

#include <sys/wait.h>
#include <unistd.h>

inline qint64 DeadProcessId()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}
