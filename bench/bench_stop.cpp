// How long a Stop takes in the middle of a conversion (the dialog's wait,
// the file's completion, and how far the file goes on past the output
// written at the moment of the stop), and how long the engine takes to go
// while converting: at 640x480, 1920x1080 and 3840x2160
// (MPEG-4 and libx264 into MP4), several rounds each,
// median and worst printed. Our conversion shows its pictures in a video
// area under an Xvfb of its own. LUMATRANS_BENCH_ROUNDS: rounds a job (5).
// Arguments: the jobs to run, as size:encoder (all without).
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

// The file's duration by ffprobe, seconds; negative when it cannot be read.
double ProbedDuration(const std::string& path)
{
    const std::string command = "ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "'";
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return -1;
    double seconds = -1;
    if (std::fscanf(p, "%lf", &seconds) != 1)
        seconds = -1;
    pclose(p);
    return seconds;
}

// One conversion ended a second into its output: by Stop as the dialog
// does it (asked, then the finished message), or by destroying the engine.
// Negative figures: the conversion did not get going or did not end.
struct StopRound {
    double askS = -1;      // Stop asked: how long the dialog's thread waited
    double completeS = -1; // until the file was complete (finished message)
    double pastS = -1;     // how far the file goes past what was written at the stop
    double goneS = -1;     // destroying the engine mid-conversion
};

StopRound StopAfterASecond(const std::string& input, const char* video, const std::string& output, bool destroy)
{
    StopRound r;
    CNotifyRecorder notify;
    CX11Parent parent(660, 380);
    auto engine = std::make_unique<CMediaEngine>();
    if (!parent.Valid() || !engine->CreateVideoArea(parent, WindowRect{10, 10, 640, 360}, notify.Handle()) ||
        !engine->OpenInput(input) || !engine->FindOutputFormat("mp4") ||
        !engine->StartConversion(video, "aac", output))
        return r;
    const Clock::time_point started = Clock::now();
    while (engine->OutputPositionUs() < AV_TIME_BASE && SecondsSince(started) < 60.0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const Clock::time_point stop = Clock::now();
    if (destroy) {
        engine.reset();
        r.goneS = SecondsSince(stop);
    } else {
        const bool asked = engine->RequestConversionStop();
        r.askS = SecondsSince(stop);
        const double writtenS = static_cast<double>(engine->OutputPositionUs()) / AV_TIME_BASE;
        if (asked && notify.WaitFor(WM_CONVERT_FINISHED, 1, 60000)) {
            r.completeS = SecondsSince(stop);
            engine->StopConversion();
            const double duration = ProbedDuration(output);
            if (duration >= 0)
                r.pastS = std::max(0.0, duration - writtenS);
        }
    }
    unlink(output.c_str());
    return r;
}

// Jobs are named size:encoder (2160p:libx264); arguments choose some,
// none all.
bool Chosen(int argc, char** argv, const std::string& job)
{
    for (int i = 1; i < argc; ++i)
        if (job == argv[i])
            return true;
    return argc < 2;
}

void PrintFigures(const char* what, std::vector<double> s)
{
    if (s.empty() || *std::min_element(s.begin(), s.end()) < 0) {
        std::printf("  %-30s FAIL\n", what);
        return;
    }
    std::sort(s.begin(), s.end());
    const double median = s.size() % 2 ? s[s.size() / 2] : (s[s.size() / 2 - 1] + s[s.size() / 2]) / 2;
    std::printf("  %-30s median %6.3f s  worst %6.3f s  (%zu rounds)\n", what, median, s.back(), s.size());
}
} // namespace

int main(int argc, char** argv)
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
        const std::string name = size.name;
        if (!Chosen(argc, argv, name + ":mpeg4") && !Chosen(argc, argv, name + ":libx264"))
            continue;
        const std::string clip = std::string(dir) + "/clip_" + size.name + ".mp4";
        const std::string make = "ffmpeg -nostdin -y -v error -f lavfi -i testsrc2=s=" + std::to_string(size.w) + "x" +
                                 std::to_string(size.h) +
                                 ":r=25:d=20 -f lavfi -i sine=r=44100:d=20 -c:v libx264 -preset ultrafast "
                                 "-pix_fmt yuv420p -c:a aac " +
                                 clip;
        if (std::system(make.c_str()) != 0)
            return 1;
        // MPEG-4, and libx264 (what MP4 offers first), whose look-ahead is
        // the delay a stop drains.
        for (const char* video : {"mpeg4", "libx264"}) {
            if (!Chosen(argc, argv, name + ":" + video))
                continue;
            std::vector<double> asks, completes, pasts, exits;
            const std::string out = std::string(dir) + "/out.mp4";
            for (int i = 0; i < rounds; ++i) {
                const StopRound stopped = StopAfterASecond(clip, video, out, false);
                asks.push_back(stopped.askS);
                completes.push_back(stopped.completeS);
                pasts.push_back(stopped.pastS);
                exits.push_back(StopAfterASecond(clip, video, out, true).goneS);
            }
            std::printf("%s %s\n", size.name, video);
            PrintFigures("Stop: the dialog waits", asks);
            PrintFigures("Stop: file complete after", completes);
            PrintFigures("file goes on past the stop", pasts);
            PrintFigures("engine gone mid-conversion", exits);
        }
        unlink(clip.c_str());
    }
    rmdir(dir);
    return 0;
}
