// How long a Stop takes in the middle of a conversion, and how long the
// engine takes to go while converting: at 640x480, 1920x1080 and 3840x2160
// (MPEG-4 into MP4, the dialog's default kind of job), several rounds each,
// median and worst printed. Our conversion shows its pictures in a video
// area under an Xvfb of its own. LUMATRANS_BENCH_ROUNDS: rounds a size (5).
#include "engine/media_engine.h"
#include "platform/x11_window.h"
#include "tests/support/notify_recorder.h"
#include "tests/support/xvfb.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Size {
    const char* name;
    int w;
    int h;
};

// Converts input until a second of output is written (or 60 s pass), then
// ends the conversion: by Stop (destroy false) or by destroying the engine.
// The seconds that took; negative when the conversion did not get going.
double StopAfterASecond(const std::string& input, const std::string& output, bool destroy)
{
    CNotifyRecorder notify;
    CX11Parent parent(660, 380);
    auto engine = std::make_unique<CMediaEngine>();
    if (!parent.Valid() || !engine->CreateVideoArea(parent, WindowRect{10, 10, 640, 360}, notify.Handle()) ||
        !engine->OpenInput(input) || !engine->FindOutputFormat("mp4") ||
        !engine->StartConversion("mpeg4", "aac", output))
        return -1;
    const Clock::time_point started = Clock::now();
    while (engine->m_outputPosUs.load() < AV_TIME_BASE && SecondsSince(started) < 60.0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const Clock::time_point stop = Clock::now();
    if (destroy)
        engine.reset();
    else
        engine->StopConversion();
    const double took = SecondsSince(stop);
    unlink(output.c_str());
    return took;
}

void PrintFigures(const char* what, std::vector<double> s)
{
    if (s.empty() || *std::min_element(s.begin(), s.end()) < 0) {
        std::printf("  %-28s FAIL\n", what);
        return;
    }
    std::sort(s.begin(), s.end());
    const double median = s.size() % 2 ? s[s.size() / 2] : (s[s.size() / 2 - 1] + s[s.size() / 2]) / 2;
    std::printf("  %-28s median %6.3f s  worst %6.3f s  (%zu rounds)\n", what, median, s.back(), s.size());
}
} // namespace

int main()
{
    char dirTemplate[] = "/tmp/lumatrans-bench-stop-XXXXXX";
    const char* dir = mkdtemp(dirTemplate);
    if (!dir)
        return 1;
    CXvfb xvfb;
    if (!xvfb.Start(1024, 768)) {
        std::printf("cannot start Xvfb\n");
        return 1;
    }
    const char* roundsText = std::getenv("LUMATRANS_BENCH_ROUNDS");
    const int rounds = std::max(1, roundsText ? std::atoi(roundsText) : 5);
    for (const Size& size : {Size{"640x480", 640, 480}, Size{"1080p", 1920, 1080}, Size{"2160p", 3840, 2160}}) {
        const std::string clip = std::string(dir) + "/clip_" + size.name + ".mp4";
        const std::string make = "ffmpeg -nostdin -y -v error -f lavfi -i testsrc2=s=" + std::to_string(size.w) + "x" +
                                 std::to_string(size.h) +
                                 ":r=25:d=20 -f lavfi -i sine=r=44100:d=20 -c:v libx264 -preset ultrafast "
                                 "-pix_fmt yuv420p -c:a aac " +
                                 clip;
        if (std::system(make.c_str()) != 0)
            return 1;
        std::vector<double> stops, exits;
        for (int i = 0; i < rounds; ++i) {
            stops.push_back(StopAfterASecond(clip, std::string(dir) + "/out.mp4", false));
            exits.push_back(StopAfterASecond(clip, std::string(dir) + "/out.mp4", true));
        }
        std::printf("%s\n", size.name);
        PrintFigures("Stop mid-conversion", stops);
        PrintFigures("engine gone mid-conversion", exits);
        unlink(clip.c_str());
    }
    rmdir(dir);
    return 0;
}
