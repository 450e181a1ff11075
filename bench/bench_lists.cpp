// How long choosing a container takes until its encoder lists are there:
// worked out on the spot, as the dialog did (each entry a trial encode), and
// answered from the lists worked out ahead on a thread of their own. The
// goal: under 50 ms for any container. Release builds only say something.
#include "convert/container_list.h"
#include "convert/encoder_lists.h"
#include "engine/engine_report.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}
} // namespace

int main()
{
    CaptureFFmpegLog();
    const std::vector<std::string> muxers = ContainerMuxerNames();
    // Worked out on the spot, in a process of its own so that no trial is
    // remembered from before.
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        double worst = 0, total = 0;
        for (const std::string& name : muxers) {
            const auto t0 = Clock::now();
            const EncoderLists l = ListEncodersFor(FindMuxer(name));
            const double ms = MsSince(t0);
            std::printf("  on the spot  %-9s %7.1f ms (%zu video, %zu audio)\n", name.c_str(), ms,
                        l.videoTexts.size(), l.audioTexts.size());
            worst = std::max(worst, ms);
            total += ms;
        }
        std::printf("on the spot: worst selection %.1f ms, all %.1f ms\n", worst, total);
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);

    const auto t0 = Clock::now();
    CEncoderListCache cache(muxers);
    cache.WaitUntilReady();
    const double ahead = MsSince(t0);
    double worst = 0;
    for (const std::string& name : muxers) {
        EncoderLists l;
        const auto t1 = Clock::now();
        cache.Lists(name, l);
        worst = std::max(worst, MsSince(t1));
    }
    std::printf("worked out ahead: %.1f ms on the cache's thread from start-up; worst selection afterwards "
                "%.3f ms (goal 50 ms): %s\n",
                ahead, worst, worst < 50.0 ? "met" : "NOT met");
    return 0;
}
