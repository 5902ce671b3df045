#pragma once

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

// In a child the test program forked, before it executes anything: the child is sent SIGTERM
// when the test program ends, however that happens (a crash, a timeout's kill), rather than left
// running with no one to stop it. SIGTERM lets an X server remove its lock files. A parent that
// was gone before the request took effect is not there to send the signal, so the child ends
// itself. `parent` is the test program's pid, taken before the fork.
inline void endWithParent(pid_t parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent)
        ::_exit(127);
}
