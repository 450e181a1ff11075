// Lowering a thread's priority: only the calling thread is lowered (not the
// whole process), by the steps asked for up to the lowest priority, and the
// threads it starts afterwards inherit it.
#include "platform/thread_priority.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

namespace {
int NiceOfThisThread()
{
    return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
}
} // namespace

TEST(ThreadPriority, LowersOnlyTheCallingThreadAndWhatItStarts)
{
    const int before = NiceOfThisThread();
    ASSERT_LE(before, 9) << "the test runs at a priority too low to lower by 10";
    struct Case {
        int steps;
        int expected;
    };
    for (const Case c : {Case{10, before + 10}, Case{40, 19}}) {
        int lowered = -100, child = -100, sibling = -100;
        bool ok = false;
        std::thread worker([&] {
            ok = LowerThisThreadPriority(c.steps);
            lowered = NiceOfThisThread();
            std::thread started([&] { child = NiceOfThisThread(); });
            started.join();
        });
        worker.join();
        std::thread other([&] { sibling = NiceOfThisThread(); });
        other.join();
        EXPECT_TRUE(ok) << c.steps;
        EXPECT_EQ(lowered, c.expected) << c.steps;
        EXPECT_EQ(child, c.expected) << c.steps;
        // Neither this thread nor threads it starts later are touched.
        EXPECT_EQ(NiceOfThisThread(), before) << c.steps;
        EXPECT_EQ(sibling, before) << c.steps;
    }
}

TEST(ThreadPriority, UsableProcessorsFollowsTheAffinity)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
    EXPECT_EQ(UsableProcessors(), CPU_COUNT(&set));
    // Bound to one processor, a thread's process sees one.
    int seen = 0;
    std::thread bound([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int i = 0; i < CPU_SETSIZE; ++i)
            if (CPU_ISSET(i, &set)) {
                CPU_SET(i, &one);
                break;
            }
        if (sched_setaffinity(0, sizeof(one), &one) == 0)
            seen = UsableProcessors();
    });
    bound.join();
    EXPECT_EQ(seen, 1);
}
