// Plays H.264/AAC clips in the engine and in ffplay, under an Xvfb of its
// own with SDL's disk audio driver, and prints CPU time, peak memory and
// presented pictures per second for both: 20 s of a 1280x720 25 fps clip
// shown at its size, and 10 s of a 3840x2160 one shown in a 1920x1080 area
// (ffplay's window as large), where every picture must be shown with our CPU
// time at most half of ffplay's. Arguments: the jobs to run by name (720p,
// 2160p; all without).
#include "engine/media_engine.h"
#include "tests/support/notify_recorder.h"
#include "platform/x11_window.h"
#include "tests/support/xvfb.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
struct Job {
    const char* name;
    int clipW; // the clip's picture size
    int clipH;
    int seconds;
    int areaW; // the video area's size, ffplay's window's too
    int areaH;
    double cpuGoal; // our CPU time at most this times ffplay's; 0: none
    int Frames() const { return seconds * 25; }
};

const Job kJobs[] = {
    {"720p", 1280, 720, 20, 1280, 720, 0},
    {"2160p", 3840, 2160, 10, 1920, 1080, 0.5},
};

struct Figures {
    double cpuSeconds = 0;
    double wallSeconds = 0;
    long peakRssKb = 0;
    int presented = -1;
    long long audioBytes = 0;
    bool ok = false;
};

long long SoundBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    long long end = static_cast<long long>(b.size()), begin = 0;
    while (end > 0 && b[static_cast<size_t>(end - 1)] == 0)
        --end;
    while (begin < end && b[static_cast<size_t>(begin)] == 0)
        ++begin;
    return end - begin;
}

// Runs child() in a process of its own and takes its resource use.
template <typename Fn> Figures Measure(Fn child, int resultFd)
{
    Figures f;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0)
        _exit(child());
    int status = 0;
    rusage use{};
    if (pid < 0 || wait4(pid, &status, 0, &use) != pid)
        return f;
    f.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f.cpuSeconds = use.ru_utime.tv_sec + use.ru_stime.tv_sec + (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
    f.peakRssKb = use.ru_maxrss;
    f.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (resultFd >= 0) {
        int presented = -1;
        if (pread(resultFd, &presented, sizeof presented, 0) == sizeof presented)
            f.presented = presented;
    }
    return f;
}

int PlayInEngine(const Job& job, const std::string& clip, int resultFd)
{
    CNotifyRecorder notify;
    CX11Parent parent(job.areaW, job.areaH);
    int presented = -1;
    bool finished = false;
    {
        CMediaEngine engine;
        if (!parent.Valid() ||
            !engine.CreateVideoArea(parent, WindowRect{0, 0, job.areaW, job.areaH}, notify.Handle()) ||
            !engine.OpenInput(clip) || engine.StartPlayback() != 1)
            return 1;
        finished = notify.WaitFor(WM_PLAY_FINISHED, 1, job.seconds * 3 * 1000);
        engine.StopPlayback();
        presented = engine.PresentedPictures();
    }
    return pwrite(resultFd, &presented, sizeof presented, 0) == sizeof presented && finished ? 0 : 1;
}

// ffplay reports dropped pictures in its status line ("fd=").
int FfplayDropped(const std::string& log)
{
    std::ifstream in(log, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const size_t at = text.rfind("fd=");
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 3);
}

void Print(const char* who, const Figures& f, long long expectedAudio)
{
    std::printf("%-8s ok=%d cpu=%.2f s wall=%.2f s peak_rss=%.1f MiB presented=%d fps=%.2f audio=%lld/%lld bytes\n", who,
                f.ok, f.cpuSeconds, f.wallSeconds, f.peakRssKb / 1024.0, f.presented,
                f.presented > 0 ? f.presented / f.wallSeconds : 0.0, f.audioBytes, expectedAudio);
}
// Plays the job's clip in both; false when ours failed.
bool RunJob(const Job& job, const std::string& dir)
{
    const std::string clip = dir + "/" + job.name + ".mp4";
    const std::string size = std::to_string(job.clipW) + "x" + std::to_string(job.clipH);
    const std::string make = "ffmpeg -nostdin -y -loglevel error -f lavfi -i testsrc2=s=" + size +
                             ":r=25:d=" + std::to_string(job.seconds) + " -f lavfi -i sine=d=" +
                             std::to_string(job.seconds) + " -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac " +
                             clip;
    if (std::system(make.c_str()) != 0)
        return false;
    // Mono 44.1 kHz decoded as 32-bit float.
    const long long expectedAudio = 44100LL * job.seconds * 4;

    const std::string ourAudio = dir + "/engine.raw";
    setenv("SDL_DISKAUDIOFILE", ourAudio.c_str(), 1);
    const std::string resultPath = dir + "/presented";
    const int resultFd = open(resultPath.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    Figures ours = Measure([&] { return PlayInEngine(job, clip, resultFd); }, resultFd);
    close(resultFd);
    ours.audioBytes = SoundBytes(ourAudio);

    const std::string theirAudio = dir + "/ffplay.raw";
    const std::string log = dir + "/ffplay.log";
    setenv("SDL_DISKAUDIOFILE", theirAudio.c_str(), 1);
    const std::string w = std::to_string(job.areaW), h = std::to_string(job.areaH);
    Figures theirs = Measure(
        [&] {
            const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, STDERR_FILENO);
            execlp("ffplay", "ffplay", "-autoexit", "-hide_banner", "-stats", "-x", w.c_str(), "-y", h.c_str(),
                   clip.c_str(), static_cast<char*>(nullptr));
            return 127;
        },
        -1);
    const int dropped = FfplayDropped(log);
    theirs.presented = dropped >= 0 ? job.Frames() - dropped : -1;
    theirs.audioBytes = SoundBytes(theirAudio);
    unlink(clip.c_str());

    std::printf("%s: %dx%d, %d fps, %d s, H.264/AAC, shown in %dx%d; %d pictures\n", job.name, job.clipW, job.clipH,
                25, job.seconds, job.areaW, job.areaH, job.Frames());
    Print("engine", ours, expectedAudio);
    Print("ffplay", theirs, expectedAudio);
    if (ours.ok && theirs.cpuSeconds > 0) {
        const double cpu = ours.cpuSeconds / theirs.cpuSeconds;
        const bool allShown = ours.presented == job.Frames();
        std::printf("ratio    cpu %.2fx  peak %+.1f MiB  every picture shown: %s", cpu,
                    (ours.peakRssKb - theirs.peakRssKb) / 1024.0, allShown ? "yes" : "no");
        if (job.cpuGoal > 0)
            std::printf("  goal every picture, cpu <= %.2fx: %s", job.cpuGoal,
                        allShown && cpu <= job.cpuGoal ? "met" : "NOT met");
        std::printf("\n");
        // ffplay decodes a late picture and then drops it: its CPU time
        // leaves out only the showing of those, which flatters the ratio.
        if (theirs.presented >= 0 && theirs.presented < job.Frames())
            std::printf("note     ffplay dropped %d pictures; its CPU time leaves out showing them\n",
                        job.Frames() - theirs.presented);
    }
    return ours.ok;
}
} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> only(argv + 1, argv + argc);
    char dirTemplate[] = "/tmp/lumatrans-bench-XXXXXX";
    const char* dir = mkdtemp(dirTemplate);
    if (!dir)
        return 1;
    CXvfb xvfb;
    if (!xvfb.Start(1920, 1080))
        return 1;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    unsetenv("SDL_DISKAUDIODELAY");
    double load[3] = {};
    if (getloadavg(load, 3) == 3)
        std::printf("load %.2f %.2f %.2f; %ld processors\n", load[0], load[1], load[2], sysconf(_SC_NPROCESSORS_ONLN));
    bool ok = true;
    for (const Job& job : kJobs)
        if (only.empty() || std::find(only.begin(), only.end(), job.name) != only.end())
            ok = RunJob(job, dir) && ok;
    xvfb.Stop();
    std::printf("(ffplay's presented = pictures minus its reported drops; its audio is in the device's format)\n");
    std::string cleanup = std::string("rm -rf ") + dir;
    return std::system(cleanup.c_str()) == 0 && ok ? 0 : 1;
}
