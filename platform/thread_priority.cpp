#include "platform/thread_priority.h"

#include <cerrno>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

bool LowerThisThreadPriority(int steps)
{
#if defined(__linux__)
    // On Linux the nice value belongs to the thread (elsewhere setpriority
    // would lower the whole process).
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, tid);
    if (now == -1 && errno != 0)
        return false;
    int wanted = now + steps;
    if (wanted > 19)
        wanted = 19;
    return setpriority(PRIO_PROCESS, tid, wanted) == 0;
#else
    (void)steps;
    return false;
#endif
}

int UsableProcessors()
{
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
#endif
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int>(n) : 1;
}
