// Converts a 60 s 1280x720 25 fps H.264/AAC clip three ways, each beside
// the ffmpeg command line doing the same work with the same encoder
// parameters, and prints wall time, CPU time and peak memory of both.
// Our conversion shows its pictures (the newest, at most 60 a second) in a
// video area under an Xvfb of its own. Each run is a child process, so its
// peak memory is its own. Every job runs in rounds (3, or
// LUMATRANS_BENCH_ROUNDS), ours and ffmpeg's alternating first; the medians
// are compared. Arguments: the jobs to run by muxer name (all three
// without). LUMATRANS_BENCH_CLIP: where to keep the input clip between runs.
#include "convert/encoder_setup.h"
#include "engine/media_engine.h"
#include "platform/thread_priority.h"
#include "tests/support/notify_recorder.h"
#include "platform/x11_window.h"
#include "tests/support/xvfb.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
struct Job {
    const char* muxer;
    const char* ext;
    const char* video;
    const char* audio;
    std::string ffmpegArgs; // the same encoder parameters for the command line
    int outHeight;          // the converted pictures' height
};

struct Figures {
    bool ok = false;
    double wallS = 0;
    double cpuS = 0;
    long peakKiB = 0;
};

double Seconds(const timeval& tv)
{
    return static_cast<double>(tv.tv_sec) + tv.tv_usec / 1e6;
}

// Runs fn in a child process; its exit status 0 means success.
template <typename Fn>
Figures InChild(Fn fn)
{
    Figures f;
    std::fflush(stdout);
    const auto begin = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0)
        _exit(fn());
    if (pid < 0)
        return f;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return f;
    f.wallS = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    f.cpuS = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    f.peakKiB = usage.ru_maxrss;
    f.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return f;
}

int RunShell(const std::string& command)
{
    return std::system(command.c_str()) == 0 ? 0 : 1;
}

int ConvertWithEngine(const std::string& input, const Job& job, const std::string& output)
{
    CNotifyRecorder notify;
    CX11Parent parent(660, 380);
    if (!parent.Valid())
        return 2;
    CMediaEngine engine;
    if (!engine.CreateVideoArea(parent, WindowRect{10, 10, 640, 360}, notify.Handle()) || !engine.OpenInput(input) ||
        !engine.FindOutputFormat(job.muxer) || !engine.StartConversion(job.video, job.audio, output))
        return 3;
    // No time limit: the conversion ends by itself.
    while (!notify.WaitFor(WM_CONVERT_FINISHED, 1, 1000)) {
    }
    engine.StopConversion();
    return engine.m_convertStatus == CRunStatus::Done ? 0 : 4;
}

std::vector<Job> Jobs()
{
    // Our rules: fixed quantiser 6, 2 B-frames, gop 12 (the decoder's),
    // fast bilinear scaling, the audio at the input's 44100 Hz stereo.
    return {
        {"mp4", "mp4", "mpeg4", "aac",
         "-c:v mpeg4 -qscale:v 6 -bf 2 -g 12 -flags +mv4+qpel -c:a aac -ar 44100 -ac 2", 720},
        {"mpeg", "mpg", "mpeg1video", "mp2",
         "-c:v mpeg1video -s 352x288 -r 25 -sws_flags fast_bilinear -qscale:v 6 -bf 2 -g 12 -mbd rd -b:v 800k "
         "-c:a mp2 -ar 44100 -ac 2", 288},
        {"mpegts", "ts", "mpeg2video", "mp2",
         "-c:v mpeg2video -r 25 -qscale:v 6 -bf 2 -g 12 -b:v 1150k -c:a mp2 -ar 44100 -ac 2", 720},
    };
}

// Median wall and CPU time of the runs, the highest peak; ok when all were.
Figures Median(std::vector<Figures> runs)
{
    Figures m;
    if (runs.empty())
        return m;
    m.ok = std::all_of(runs.begin(), runs.end(), [](const Figures& f) { return f.ok; });
    auto middle = [&runs](auto field) {
        std::vector<double> v;
        for (const Figures& f : runs)
            v.push_back(f.*field);
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    m.wallS = middle(&Figures::wallS);
    m.cpuS = middle(&Figures::cpuS);
    for (const Figures& f : runs)
        m.peakKiB = std::max(m.peakKiB, f.peakKiB);
    return m;
}

long long FileBytes(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// The machine's load: the figures mean little on a busy machine.
void PrintLoad()
{
    double load[3] = {};
    if (getloadavg(load, 3) == 3)
        std::printf("  load     %.2f %.2f %.2f\n", load[0], load[1], load[2]);
}

void Print(const char* who, const Figures& f)
{
    std::printf("  %-8s %s wall %7.2f s  cpu %7.2f s  peak %7.1f MiB\n", who, f.ok ? "ok  " : "FAIL", f.wallS, f.cpuS,
                f.peakKiB / 1024.0);
}
} // namespace

int main(int argc, char** argv)
{
    // Optional: the muxer names of the jobs to run (all three without).
    const std::vector<std::string> only(argv + 1, argv + argc);
    char dirTemplate[] = "/tmp/lumatrans-bench-XXXXXX";
    const char* dir = mkdtemp(dirTemplate);
    if (!dir)
        return 1;
    const std::string input = std::string(dir) + "/clip.mp4";
    PrintLoad();
    std::printf("making the 60 s 1280x720 25 fps H.264/AAC clip...\n");
    // LUMATRANS_BENCH_CLIP: keep the clip there and use it again.
    const char* keep = std::getenv("LUMATRANS_BENCH_CLIP");
    const std::string clip = keep ? keep : input;
    if (!keep || access(keep, R_OK) != 0)
        if (RunShell("ffmpeg -nostdin -y -v error -f lavfi -i testsrc2=s=1280x720:r=25:d=60 -f lavfi -i "
                 "sine=f=440:r=44100:d=60 -ac 2 -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac " +
                     clip) != 0)
            return 1;

    // --in-process JOB: only our conversion of that job, in this process and
    // on the display in DISPLAY, for a heap profiler (heaptrack, massif).
    if (only.size() == 2 && only[0] == "--in-process") {
        for (const Job& job : Jobs())
            if (only[1] == job.muxer) {
                const std::string out = std::string(dir) + "/ours." + job.ext;
                const int status = ConvertWithEngine(clip, job, out);
                unlink(out.c_str());
                rmdir(dir);
                return status;
            }
        return 1;
    }

    CXvfb xvfb;
    if (!xvfb.Start(1024, 768)) {
        std::printf("cannot start Xvfb\n");
        return 1;
    }

    // Shared machines vary by several percent from one run to the next: each
    // job runs this many rounds and the medians are compared.
    const char* roundsText = std::getenv("LUMATRANS_BENCH_ROUNDS");
    const int rounds = std::max(1, roundsText ? std::atoi(roundsText) : 3);
    std::printf("%d rounds a job; the ratio compares the medians\n", rounds);
    const std::vector<Job> jobs = Jobs();
    const std::string ffmpeg = "ffmpeg -nostdin -y -v error -i " + clip + " -f ";
    for (const Job& job : jobs) {
        if (!only.empty() && std::find(only.begin(), only.end(), job.muxer) == only.end())
            continue;
        // The command line gets the slice count that serves one encoder best
        // (a slice a processor; its own default is one more). We encode the
        // same way, or, where the encoder allows it, in runs of whole GOPs on
        // two encoders at once, each run closed at its end: the files then
        // differ at the runs' edges, as their printed sizes show.
        std::string threads;
        const int count =
            EncoderThreadCount(avcodec_find_encoder_by_name(job.video), UsableProcessors(), job.outHeight);
        if (count > 0)
            threads = " -threads:v " + std::to_string(count);
        std::printf("%s with %s + %s%s\n", job.muxer, job.video, job.audio, threads.c_str());
        const std::string ours = std::string(dir) + "/ours." + job.ext;
        const std::string theirs = std::string(dir) + "/ffmpeg." + job.ext;
        // Alternating who goes first cancels a machine that speeds up or
        // slows down during the rounds.
        std::vector<Figures> a, b;
        long long oursBytes = -1, theirsBytes = -1;
        for (int round = 0; round < rounds; ++round) {
            auto runOurs = [&] { a.push_back(InChild([&] { return ConvertWithEngine(clip, job, ours); })); };
            auto runTheirs = [&] {
                b.push_back(InChild(
                    [&] { return RunShell(ffmpeg + job.muxer + " " + job.ffmpegArgs + threads + " " + theirs); }));
            };
            if (round % 2 == 0) {
                runOurs();
                runTheirs();
            } else {
                runTheirs();
                runOurs();
            }
            Print("ours", a.back());
            Print("ffmpeg", b.back());
            oursBytes = FileBytes(ours);
            theirsBytes = FileBytes(theirs);
            unlink(ours.c_str());
            unlink(theirs.c_str());
        }
        // The same work: both files should be (nearly) the same size.
        std::printf("  files    ours %lld bytes, ffmpeg %lld bytes\n", oursBytes, theirsBytes);
        const Figures ma = Median(a), mb = Median(b);
        if (rounds > 1) {
            Print("ours  ~", ma);
            Print("ffmpeg~", mb);
        }
        if (ma.ok && mb.ok)
            std::printf("  ratio    wall %.2fx  cpu %.2fx  peak %.2fx (%+.1f MiB)  goal wall <= 0.90x, peak <= "
                        "+40 MiB: %s\n",
                        ma.wallS / mb.wallS, ma.cpuS / mb.cpuS, static_cast<double>(ma.peakKiB) / mb.peakKiB,
                        (ma.peakKiB - mb.peakKiB) / 1024.0,
                        ma.wallS <= 0.9 * mb.wallS && ma.peakKiB - mb.peakKiB <= 40 * 1024 ? "met" : "NOT met");
        PrintLoad();
    }

    // Peak memory must not grow with the input's length: the mpeg job again
    // on the first 20 s of the clip.
    const std::string shortInput = std::string(dir) + "/clip20.mp4";
    const bool mpegRan = only.empty() || std::find(only.begin(), only.end(), "mpeg") != only.end();
    if (mpegRan && RunShell("ffmpeg -nostdin -y -v error -i " + clip + " -t 20 -c copy " + shortInput) == 0) {
        const std::string out = std::string(dir) + "/ours20.mpg";
        const Figures f = InChild([&] { return ConvertWithEngine(shortInput, jobs[1], out); });
        std::printf("mpeg job on 20 s of the clip\n");
        Print("ours", f);
        unlink(out.c_str());
        unlink(shortInput.c_str());
    }
    unlink(input.c_str());
    rmdir(dir);
    return 0;
}
