// Plays 20 s of a 1280x720 25 fps H.264/AAC clip in the engine and in
// ffplay, under an Xvfb of its own with SDL's disk audio driver, and prints
// CPU time, peak memory and presented pictures per second for both.
#include "engine/media_engine.h"
#include "tests/support/notify_recorder.h"
#include "platform/x11_window.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
constexpr int kW = 1280;
constexpr int kH = 720;
constexpr int kSeconds = 20;
constexpr int kFrames = kSeconds * 25;

struct Figures {
    double cpuSeconds = 0;
    double wallSeconds = 0;
    long peakRssKb = 0;
    int presented = -1;
    long long audioBytes = 0;
    bool ok = false;
};

// Starts Xvfb on a free display and points DISPLAY at it; 0 on failure.
pid_t StartXvfb()
{
    int fds[2];
    if (pipe(fds) != 0)
        return 0;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd pfd{fds[0], POLLIN, 0};
    char c;
    while (pid > 0 && poll(&pfd, 1, 15000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty()) {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        return 0;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return pid;
}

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

int PlayInEngine(const std::string& clip, int resultFd)
{
    CNotifyRecorder notify;
    CX11Parent parent(kW, kH);
    int presented = -1;
    bool finished = false;
    {
        CMediaEngine engine;
        if (!parent.Valid() || !engine.CreateVideoArea(parent, WindowRect{0, 0, kW, kH}, notify.Handle()) ||
            !engine.OpenInput(clip) || engine.StartPlayback() != 1)
            return 1;
        finished = notify.WaitFor(WM_PLAY_FINISHED, 1, kSeconds * 3 * 1000);
        engine.StopPlayback();
        presented = engine.m_presentedPictures;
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
} // namespace

int main()
{
    char dirTemplate[] = "/tmp/lumatrans-bench-XXXXXX";
    const char* dir = mkdtemp(dirTemplate);
    if (!dir)
        return 1;
    const std::string clip = std::string(dir) + "/clip.mp4";
    const std::string make = "ffmpeg -nostdin -y -loglevel error -f lavfi -i testsrc2=s=1280x720:r=25:d=" +
                             std::to_string(kSeconds) + " -f lavfi -i sine=d=" + std::to_string(kSeconds) +
                             " -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac " + clip;
    if (std::system(make.c_str()) != 0)
        return 1;
    const pid_t xvfb = StartXvfb();
    if (!xvfb)
        return 1;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    unsetenv("SDL_DISKAUDIODELAY");
    // Mono 44.1 kHz decoded as 32-bit float.
    const long long expectedAudio = 44100LL * kSeconds * 4;

    const std::string ourAudio = std::string(dir) + "/engine.raw";
    setenv("SDL_DISKAUDIOFILE", ourAudio.c_str(), 1);
    const std::string resultPath = std::string(dir) + "/presented";
    const int resultFd = open(resultPath.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    Figures ours = Measure([&] { return PlayInEngine(clip, resultFd); }, resultFd);
    close(resultFd);
    ours.audioBytes = SoundBytes(ourAudio);

    const std::string theirAudio = std::string(dir) + "/ffplay.raw";
    const std::string log = std::string(dir) + "/ffplay.log";
    setenv("SDL_DISKAUDIOFILE", theirAudio.c_str(), 1);
    Figures theirs = Measure(
        [&] {
            const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, STDERR_FILENO);
            execlp("ffplay", "ffplay", "-autoexit", "-hide_banner", "-stats", clip.c_str(), static_cast<char*>(nullptr));
            return 127;
        },
        -1);
    const int dropped = FfplayDropped(log);
    theirs.presented = dropped >= 0 ? kFrames - dropped : -1;
    theirs.audioBytes = SoundBytes(theirAudio);

    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    std::printf("clip: %dx%d, %d fps, %d s, H.264/AAC; %d pictures\n", kW, kH, 25, kSeconds, kFrames);
    Print("engine", ours, expectedAudio);
    Print("ffplay", theirs, expectedAudio);
    std::printf("(ffplay's presented = pictures minus its reported drops; its audio is in the device's format)\n");
    std::string cleanup = std::string("rm -rf ") + dir;
    return std::system(cleanup.c_str()) == 0 && ours.ok ? 0 : 1;
}
