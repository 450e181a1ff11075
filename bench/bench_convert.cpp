// Converts clips the ways people convert them, each beside the ffmpeg
// command line doing the same work with the same encoder parameters, and
// prints wall time, CPU time and peak memory of both: a 60 s 1280x720 25 fps
// H.264/AAC clip three ways (mp4/mpeg4, mpeg, mpegts); a film of the same
// kind with two soundtracks and two subtitle tracks (ASS and SRT, in mkv)
// into mp4 with every track (the command line's -map 0); mp4 and matroska with
// the first encoders the dialog lists for them (libx264 + aac, libvorbis)
// at 1920x1080; matroska at 3840x2160; and mp4 from a 10-bit HEVC clip.
// The remux job keeps every stream as it is (the Copy entries) from a
// 10-minute 1080p film with two soundtracks in mkv into mp4, beside the
// command line's -map 0 -c copy; it also converts the film's first 20 s
// with mp4's first encoders to show what the copy saves (that run's time
// scaled to the film's length); and the film's picture alone copied.
// Our conversion shows its pictures (the newest, at most 60 a second) in a
// video area under an Xvfb of its own; each of our runs prints how many it
// showed, and how many a second of the run. Each run is a child process, so its
// peak memory is its own. Every job runs in rounds (3, or
// LUMATRANS_BENCH_ROUNDS), ours and ffmpeg's alternating first; the medians
// are compared with the job's goals. Arguments: the jobs to run by name (all
// without). LUMATRANS_BENCH_CLIP: where to keep the 720p clip between runs;
// LUMATRANS_BENCH_CLIP_DIR: a folder to keep every clip in between runs;
// LUMATRANS_BENCH_KEEP: a folder for the last round's output files.
// LUMATRANS_BENCH_LOAD=1: a process of the bench's own keeps one processor
// busy throughout, as another program would.
#include "convert/encoder_setup.h"
#include "engine/media_engine.h"
#include "platform/thread_priority.h"
#include "tests/support/notify_recorder.h"
#include "platform/x11_window.h"
#include "tests/support/xvfb.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {
// An input made with lavfi's sources, H.264 or HEVC with AAC at 44100 Hz
// stereo; a film has a second soundtrack and two subtitle tracks.
struct Clip {
    const char* name;
    int width;
    int height;
    int seconds;
    const char* videoArgs; // the input's video encoder and pixel format
    bool film = false;
    bool twoSoundtracks = false; // a second soundtrack, no subtitles (mkv)
};

const Clip kClips[] = {
    {"clip720", 1280, 720, 60, "-c:v libx264 -preset veryfast -pix_fmt yuv420p"},
    {"clip1080", 1920, 1080, 10, "-c:v libx264 -preset veryfast -pix_fmt yuv420p"},
    {"clip2160", 3840, 2160, 4, "-c:v libx264 -preset veryfast -pix_fmt yuv420p"},
    {"clip1080hevc10", 1920, 1080, 10,
     "-c:v libx265 -preset ultrafast -pix_fmt yuv420p10le -x265-params log-level=none -tag:v hvc1"},
    {"film720", 1280, 720, 60, "-c:v libx264 -preset veryfast -pix_fmt yuv420p", true},
    {"clip1080long", 1920, 1080, 600, "-c:v libx264 -preset veryfast -pix_fmt yuv420p"},
    {"film1080long", 1920, 1080, 600, "-c:v libx264 -preset veryfast -pix_fmt yuv420p", false, true},
};

struct Job {
    const char* name; // what the arguments pick it by
    const char* clip;
    const char* muxer;
    const char* ext;
    const char* video;
    const char* audio;
    std::string ffmpegArgs; // the same encoder parameters for the command line
    int outHeight;          // the converted pictures' height
    // A part of the clip, In and Out in seconds (none: the whole clip); the
    // command line cuts it with an accurate seek (-ss IN -to OUT -i).
    double inS = -1;
    double outS = -1;
};

// The command line's input with the job's part.
std::string CommandLineInput(const Job& job, const std::string& clip)
{
    std::string args;
    if (job.inS >= 0 && job.outS > job.inS)
        args = "-ss " + std::to_string(job.inS) + " -to " + std::to_string(job.outS) + " ";
    return args + "-i " + clip;
}

struct Figures {
    bool ok = false;
    double wallS = 0;
    double cpuS = 0;
    long peakKiB = 0;
    double othersCpuS = 0; // every other process's CPU time meanwhile
    // Our run alone, from the start to the finished message (the file
    // already open, as the dialog has it when Start is pressed); 0: none.
    double runS = 0;
};

// Where our run's child leaves runS for its parent: a page both share.
double* RunSecondsSlot()
{
    static double* const slot = [] {
        void* page = mmap(nullptr, sizeof(double), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        return page == MAP_FAILED ? nullptr : static_cast<double*>(page);
    }();
    return slot;
}

// CPU time the whole machine has spent busy so far, in seconds.
double MachineBusySeconds()
{
    std::ifstream in("/proc/stat");
    std::string cpu;
    unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
    if (!(in >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal) || cpu != "cpu")
        return 0;
    return static_cast<double>(user + nice + system + irq + softirq + steal) / sysconf(_SC_CLK_TCK);
}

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
    double* const runSlot = RunSecondsSlot();
    if (runSlot)
        *runSlot = 0;
    const double busyBefore = MachineBusySeconds();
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
    f.othersCpuS = std::max(0.0, MachineBusySeconds() - busyBefore - f.cpuS);
    f.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    f.runS = runSlot ? *runSlot : 0;
    return f;
}

int RunShell(const std::string& command)
{
    return std::system(command.c_str()) == 0 ? 0 : 1;
}

// The pictures the video area showed during our run, and how many a
// second of its wall time (from the start to the finished message): the
// preview a conversion or a copy gives. Printed by the run's child process,
// before its figures.
void PrintShownPictures(const CMediaEngine& engine, double seconds)
{
    const int shown = engine.ConvertShownPictures();
    std::printf("  shown    %d pictures in %.3f s, %.1f a second\n", shown, seconds, seconds > 0 ? shown / seconds : 0.0);
    std::fflush(stdout); // the child ends with _exit
}

int ConvertWithEngine(const std::string& input, const Job& job, const std::string& output)
{
    CNotifyRecorder notify;
    CX11Parent parent(660, 380);
    if (!parent.Valid())
        return 2;
    CMediaEngine engine;
    if (!engine.CreateVideoArea(parent, WindowRect{10, 10, 640, 360}, notify.Handle()) || !engine.OpenInput(input) ||
        !engine.FindOutputFormat(job.muxer))
        return 3;
    if (job.inS >= 0 && job.outS > job.inS) {
        engine.SetInMark(static_cast<int64_t>(job.inS * AV_TIME_BASE));
        engine.SetOutMark(static_cast<int64_t>(job.outS * AV_TIME_BASE));
    }
    const auto begin = std::chrono::steady_clock::now();
    if (!engine.StartConversion(job.video, job.audio, output))
        return 3;
    // No time limit: the conversion ends by itself.
    while (!notify.WaitFor(WM_CONVERT_FINISHED, 1, 1000)) {
    }
    const double runS = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (double* slot = RunSecondsSlot())
        *slot = runS;
    engine.StopConversion();
    PrintShownPictures(engine, runS);
    return engine.ConversionStatus() == CRunStatus::Done ? 0 : 4;
}

std::vector<Job> Jobs()
{
    // Our rules: fixed quantiser 6, gop 12 (the decoder's), the audio at the
    // input's 44100 Hz stereo; MPEG-1/2 and MPEG-4 with 2 B-frames, MPEG-1
    // at 352x288 with fast bilinear scaling, H.264 with the "tesa" motion
    // search and the pictures' own size and pixel format.
    const std::string x264 = "-c:v libx264 -qscale:v 6 -g 12 -motion-est tesa ";
    return {
        {"mp4", "clip720", "mp4", "mp4", "mpeg4", "aac",
         "-c:v mpeg4 -qscale:v 6 -bf 2 -g 12 -flags +mv4+qpel -c:a aac -ar 44100 -ac 2", 720},
        {"mpeg", "clip720", "mpeg", "mpg", "mpeg1video", "mp2",
         "-c:v mpeg1video -s 352x288 -r 25 -sws_flags fast_bilinear -qscale:v 6 -bf 2 -g 12 -mbd rd -b:v 800k "
         "-c:a mp2 -ar 44100 -ac 2", 288},
        {"mp4-tracks", "film720", "mp4", "mp4", "mpeg4", "aac",
         "-map 0 -c:v mpeg4 -qscale:v 6 -bf 2 -g 12 -flags +mv4+qpel -c:a aac -ar 44100 -ac 2 -c:s mov_text", 720},
        {"mpegts", "clip720", "mpegts", "ts", "mpeg2video", "mp2",
         "-c:v mpeg2video -r 25 -qscale:v 6 -bf 2 -g 12 -b:v 1150k -c:a mp2 -ar 44100 -ac 2", 720},
        {"mp4-1080p", "clip1080", "mp4", "mp4", "libx264", "aac", x264 + "-c:a aac -ar 44100 -ac 2", 1080},
        {"matroska-1080p", "clip1080", "matroska", "mkv", "libx264", "libvorbis",
         x264 + "-c:a libvorbis -ar 44100 -ac 2", 1080},
        {"matroska-2160p", "clip2160", "matroska", "mkv", "libx264", "libvorbis",
         x264 + "-c:a libvorbis -ar 44100 -ac 2", 2160},
        {"mp4-hevc10", "clip1080hevc10", "mp4", "mp4", "libx264", "aac", x264 + "-c:a aac -ar 44100 -ac 2", 1080},
        // The last 10 s of a 10-minute film: the cost follows the part.
        {"mp4-cut", "clip1080long", "mp4", "mp4", "mpeg4", "aac",
         "-c:v mpeg4 -qscale:v 6 -bf 2 -g 12 -flags +mv4+qpel -c:a aac -ar 44100 -ac 2", 1080, 590, 600},
        // Every stream kept as it is: no encoder at all.
        {"remux", "film1080long", "mp4", "mp4", kCopyEncoderName, kCopyEncoderName, "-map 0 -c copy", 1080},
        // The copy's own cost: the film's picture alone.
        {"remux-picture", "film1080long", "mp4", "mp4", kCopyEncoderName, nullptr, "-map 0:v -c copy", 1080},
    };
}

bool IsCopy(const char* name)
{
    return name && std::strcmp(name, kCopyEncoderName) == 0;
}

const Clip* ClipNamed(const std::string& name)
{
    for (const Clip& c : kClips)
        if (name == c.name)
            return &c;
    return nullptr;
}

// The encoder's name from a dialog list entry ("name(long name)").
std::string EncoderName(const std::string& text)
{
    return text.substr(0, text.find('('));
}

// The jobs that stand for a container's defaults must use what the dialog
// lists first for it: says so when it does not.
void CheckDefaults(const Job& job)
{
    if (std::strcmp(job.video, "libx264") != 0)
        return;
    CMediaEngine probe;
    std::vector<std::string> vt, at;
    std::vector<uint32_t> vi, ai;
    if (!probe.FindOutputFormat(job.muxer) || !probe.ListEncoders(vt, vi, at, ai) || vt.empty() || at.empty())
        return;
    if (EncoderName(vt[0]) != job.video || EncoderName(at[0]) != job.audio)
        std::printf("  note: the dialog lists %s + %s first for %s\n", EncoderName(vt[0]).c_str(),
                    EncoderName(at[0]).c_str(), job.muxer);
}

// A subtitle file of a cue every two seconds over the clip's length, as
// SRT or as ASS; its path.
std::string WriteSubtitles(const Clip& c, const std::string& dir, bool ass)
{
    const std::string path = dir + "/" + c.name + (ass ? ".ass" : ".srt");
    std::ofstream out(path);
    if (ass)
        out << "[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\nFormat: Name, Fontname, Fontsize\n"
               "Style: Default,Liberation Sans,20\n\n[Events]\n"
               "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
    for (int s = 0; s + 1 < c.seconds; s += 2) {
        char line[160];
        if (ass)
            std::snprintf(line, sizeof line, "Dialogue: 0,0:%02d:%02d.20,0:%02d:%02d.80,Default,,0,0,0,,第 %d 句\n",
                          s / 60, s % 60, (s + 1) / 60, (s + 1) % 60, s / 2 + 1);
        else
            std::snprintf(line, sizeof line, "%d\n00:%02d:%02d,200 --> 00:%02d:%02d,800\nLine %d\n\n", s / 2 + 1,
                          s / 60, s % 60, (s + 1) / 60, (s + 1) % 60, s / 2 + 1);
        out << line;
    }
    return path;
}

// Makes the clip (or finds it kept from an earlier run); its path or "".
std::string MakeClip(const Clip& c, const std::string& dir)
{
    const char* ext = c.film || c.twoSoundtracks ? ".mkv" : ".mp4";
    std::string path = dir + "/" + c.name + ext;
    const char* keepDir = std::getenv("LUMATRANS_BENCH_CLIP_DIR");
    const char* keep720 = std::getenv("LUMATRANS_BENCH_CLIP");
    if (keepDir)
        path = std::string(keepDir) + "/" + c.name + ext;
    if (keep720 && std::strcmp(c.name, "clip720") == 0)
        path = keep720;
    if ((keepDir || keep720) && access(path.c_str(), R_OK) == 0)
        return path;
    std::printf("making %s: %d s %dx%d 25 fps (%s) with AAC...\n", c.name, c.seconds, c.width, c.height, c.videoArgs);
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    const std::string d = std::to_string(c.seconds);
    std::string tracks;
    if (c.film)
        tracks = " -f lavfi -i sine=f=660:r=44100:d=" + d + " -i " + WriteSubtitles(c, dir, true) + " -i " +
                 WriteSubtitles(c, dir, false) +
                 " -map 0 -map 1 -map 2 -map 3 -map 4 -c:s copy -metadata:s:a:0 language=chi -metadata:s:a:1 "
                 "language=eng -metadata:s:s:0 language=chi -metadata:s:s:1 language=eng";
    else if (c.twoSoundtracks)
        tracks = " -f lavfi -i sine=f=660:r=44100:d=" + d +
                 " -map 0 -map 1 -map 2 -metadata:s:a:0 language=chi -metadata:s:a:1 language=eng";
    if (RunShell("ffmpeg -nostdin -y -v error -f lavfi -i testsrc2=s=" + size + ":r=25:d=" + d +
                 " -f lavfi -i sine=f=440:r=44100:d=" + d + tracks + " -ac 2 " + c.videoArgs + " -c:a aac " + path) !=
        0)
        return "";
    return path;
}

// What the job should reach, from the command line's figures.
struct Goals {
    double wall = 0.9;     // at most this times the command line's wall time
    double cpu = 0;        // at most this times its CPU time; 0: no goal
    double extraMiB = 40;  // peak memory at most the command line's + this
};

Goals GoalsFor(const Job& job)
{
    Goals g;
    // An encoder with threads of its own (frame threads, libx264's) already
    // keeps both processors busy on the command line: there the goal is to
    // be a little faster without burning more CPU.
    // A stream copy only reads and writes: as fast as the command line's
    // within what opening the input and trying the copy cost.
    if (IsCopy(job.video)) {
        g.wall = 1.5;
        return g;
    }
    const AVCodec* encoder = avcodec_find_encoder_by_name(job.video);
    if (encoder && (encoder->capabilities & (AV_CODEC_CAP_FRAME_THREADS | AV_CODEC_CAP_OTHER_THREADS))) {
        g.wall = 0.95;
        g.cpu = 1.05;
    }
    return g;
}

// Processors busy on average: CPU time over wall time.
double Busy(const Figures& f)
{
    return f.wallS > 0 ? f.cpuS / f.wallS : 0;
}

// Keeps one processor busy until killed, as another program would.
pid_t StartSpinner()
{
    const pid_t pid = fork();
    if (pid == 0) {
        volatile unsigned long spin = 0;
        for (;;)
            spin = spin + 1;
    }
    return pid;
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
    m.othersCpuS = middle(&Figures::othersCpuS);
    m.runS = middle(&Figures::runS);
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

// "others": the processors that the rest of the machine (our Xvfb, other
// programs, another bench) kept busy on average during the run; figures
// taken while it is well above 0 are not the run's own.
void Print(const char* who, const Figures& f)
{
    std::printf("  %-8s %s wall %7.2f s  cpu %7.2f s (%.2f busy)  peak %7.1f MiB  others %.2f", who,
                f.ok ? "ok  " : "FAIL", f.wallS, f.cpuS, Busy(f), f.peakKiB / 1024.0,
                f.wallS > 0 ? f.othersCpuS / f.wallS : 0.0);
    if (f.runS > 0)
        std::printf("  run %.2f s", f.runS);
    std::printf("\n");
}

// Prints the medians' ratios beside the job's goals; true when all are met.
bool PrintGoals(const Job& job, const Figures& ours, const Figures& theirs)
{
    const Goals g = GoalsFor(job);
    // A copy's own work is a small share of a whole process of ours (the
    // window, the open, its first picture): its goal is held by our run,
    // Start to finished, against the command line's whole process; the
    // ratio of the whole processes is printed beside it.
    const bool byRun = IsCopy(job.video) && ours.runS > 0;
    if (byRun)
        std::printf("  ratio    whole processes: wall %.2fx\n", ours.wallS / theirs.wallS);
    const double wall = (byRun ? ours.runS : ours.wallS) / theirs.wallS;
    const double cpu = ours.cpuS / theirs.cpuS;
    const double extraMiB = (ours.peakKiB - theirs.peakKiB) / 1024.0;
    const bool wallMet = wall <= g.wall;
    const bool cpuMet = g.cpu <= 0 || cpu <= g.cpu;
    const bool peakMet = extraMiB <= g.extraMiB;
    auto said = [](bool met) { return met ? "met" : "NOT met"; };
    std::printf("  ratio    %s %.2fx (goal <= %.2fx: %s)  cpu %.2fx", byRun ? "run/wall" : "wall", wall, g.wall,
                said(wallMet), cpu);
    if (g.cpu > 0)
        std::printf(" (goal <= %.2fx: %s)", g.cpu, said(cpuMet));
    std::printf("  peak %+.1f MiB (goal <= %+.0f MiB: %s)\n", extraMiB, g.extraMiB, said(peakMet));
    const bool met = wallMet && cpuMet && peakMet;
    std::printf("  goals    %s\n", met ? "met" : "NOT met");
    return met;
}
} // namespace

int main(int argc, char** argv)
{
    // Optional: the names of the jobs to run (all without).
    const std::vector<std::string> only(argv + 1, argv + argc);
    char dirTemplate[] = "/tmp/lumatrans-bench-XXXXXX";
    const char* dir = mkdtemp(dirTemplate);
    if (!dir)
        return 1;
    const std::vector<Job> jobs = Jobs();
    auto wanted = [&only](const Job& job) {
        return only.empty() || std::find(only.begin(), only.end(), job.name) != only.end();
    };
    auto cleanUp = [dir] { return RunShell(std::string("rm -rf ") + dir); };
    PrintLoad();

    // --in-process JOB: only our conversion of that job, in this process and
    // on the display in DISPLAY, for a heap or CPU profiler (heaptrack,
    // massif, perf).
    if (only.size() == 2 && only[0] == "--in-process") {
        for (const Job& job : jobs)
            if (only[1] == job.name) {
                const std::string clip = MakeClip(*ClipNamed(job.clip), dir);
                const std::string out = std::string(dir) + "/ours." + job.ext;
                const int status = clip.empty() ? 1 : ConvertWithEngine(clip, job, out);
                cleanUp();
                return status;
            }
        cleanUp();
        return 1;
    }

    // Made once each, for the jobs that use them.
    std::vector<std::pair<std::string, std::string>> clips; // name, path
    for (const Job& job : jobs) {
        if (!wanted(job) || std::any_of(clips.begin(), clips.end(), [&](const auto& c) { return c.first == job.clip; }))
            continue;
        const std::string path = MakeClip(*ClipNamed(job.clip), dir);
        if (path.empty()) {
            cleanUp();
            return 1;
        }
        clips.emplace_back(job.clip, path);
    }
    auto clipOf = [&clips](const Job& job) {
        for (const auto& c : clips)
            if (c.first == job.clip)
                return c.second;
        return std::string();
    };

    CXvfb xvfb;
    if (!xvfb.Start(1024, 768)) {
        std::printf("cannot start Xvfb\n");
        cleanUp();
        return 1;
    }

    pid_t spinner = -1;
    if (const char* load = std::getenv("LUMATRANS_BENCH_LOAD"); load && std::atoi(load) > 0) {
        spinner = StartSpinner();
        std::printf("another process keeps one processor busy throughout\n");
    }

    // Shared machines vary by several percent from one run to the next: each
    // job runs this many rounds and the medians are compared.
    const char* roundsText = std::getenv("LUMATRANS_BENCH_ROUNDS");
    const int rounds = std::max(1, roundsText ? std::atoi(roundsText) : 3);
    std::printf("%d rounds a job; the ratio compares the medians\n", rounds);
    std::vector<std::pair<std::string, bool>> summary;
    double remuxWallS = 0; // the remux job's median, ours
    for (const Job& listed : jobs) {
        if (!wanted(listed))
            continue;
        Job job = listed;
        const std::string clip = clipOf(job);
        const Clip& made = *ClipNamed(job.clip);
        // The command line gets the slice count that serves one encoder best
        // (a slice a processor; its own default is one more). We encode the
        // same way, or, where the encoder allows it, in runs of whole GOPs on
        // two encoders at once, each run closed at its end: the files then
        // differ at the runs' edges, as their printed sizes show.
        std::string threads;
        const int count =
            EncoderThreadCount(avcodec_find_encoder_by_name(job.video), UsableProcessors(), job.outHeight);
        if (count >= 0)
            threads = " -threads:v " + std::to_string(count);
        std::printf("%s: %s with %s + %s%s, from %d s %dx%d (%s)\n", job.name, job.muxer, job.video,
                    job.audio ? job.audio : "no sound",
                    threads.c_str(), made.seconds, made.width, made.height, made.name);
        // In a child of its own: the trial encodes behind the lists would
        // otherwise grow this process, whose pages every run inherits.
        InChild([&] {
            CheckDefaults(job);
            std::fflush(stdout);
            return 0;
        });
        const std::string ours = std::string(dir) + "/ours." + job.ext;
        const std::string theirs = std::string(dir) + "/ffmpeg." + job.ext;
        const std::string ffmpeg =
            "ffmpeg -nostdin -y -v error " + CommandLineInput(job, clip) + " -f " + job.muxer + " ";
        // Alternating who goes first cancels a machine that speeds up or
        // slows down during the rounds.
        std::vector<Figures> a, b;
        long long oursBytes = -1, theirsBytes = -1;
        // Memory the machine has not used for a few seconds costs the next
        // program to touch it a second or so of page clearing (seen on
        // virtual machines): one untimed run of the command line first, so
        // that neither side's first round pays for it.
        InChild([&] { return RunShell(ffmpeg + job.ffmpegArgs + threads + " " + theirs); });
        unlink(theirs.c_str());
        for (int round = 0; round < rounds; ++round) {
            auto runOurs = [&] { a.push_back(InChild([&] { return ConvertWithEngine(clip, job, ours); })); };
            auto runTheirs = [&] {
                b.push_back(InChild([&] { return RunShell(ffmpeg + job.ffmpegArgs + threads + " " + theirs); }));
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
            // LUMATRANS_BENCH_KEEP: a folder that keeps the last round's
            // files, to compare them (ffprobe) after the run.
            if (const char* keep = std::getenv("LUMATRANS_BENCH_KEEP")) {
                const std::string prefix = std::string(keep) + "/" + job.name;
                std::rename(ours.c_str(), (prefix + ".ours." + job.ext).c_str());
                std::rename(theirs.c_str(), (prefix + ".ffmpeg." + job.ext).c_str());
            }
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
        if (ma.ok && std::strcmp(job.name, "remux") == 0)
            remuxWallS = ma.wallS;
        if (ma.ok && mb.ok)
            summary.emplace_back(job.name, PrintGoals(job, ma, mb));
        else
            summary.emplace_back(job.name, false);
        PrintLoad();
    }

    // Peak memory must not grow with the input's length: the mpeg job again
    // on the first 20 s of the 720p clip.
    const auto mpeg = std::find_if(jobs.begin(), jobs.end(), [](const Job& j) { return std::strcmp(j.name, "mpeg") == 0; });
    const std::string shortInput = std::string(dir) + "/clip20.mp4";
    if (mpeg != jobs.end() && wanted(*mpeg) &&
        RunShell("ffmpeg -nostdin -y -v error -i " + clipOf(*mpeg) + " -t 20 -c copy " + shortInput) == 0) {
        const std::string out = std::string(dir) + "/ours20.mpg";
        const Figures f = InChild([&] { return ConvertWithEngine(shortInput, *mpeg, out); });
        std::printf("mpeg job on 20 s of the clip\n");
        Print("ours", f);
    }
    // What the copy saves: the film converted with mp4's first encoders (all
    // its soundtracks, as the remux), measured on its first 20 s and scaled
    // to its length; the remux should be at least 30 times faster.
    const auto remux = std::find_if(jobs.begin(), jobs.end(), [](const Job& j) { return std::strcmp(j.name, "remux") == 0; });
    const std::string slice = std::string(dir) + "/film20.mkv";
    constexpr double kSliceS = 20;
    if (remux != jobs.end() && wanted(*remux) && remuxWallS > 0 &&
        RunShell("ffmpeg -nostdin -y -v error -i " + clipOf(*remux) + " -map 0 -t " + std::to_string(kSliceS) +
                 " -c copy " + slice) == 0) {
        const Job first{"remux-encoders", remux->clip, "mp4", "mp4", "libx264", "aac", "", 1080};
        InChild([&] {
            CheckDefaults(first);
            std::fflush(stdout);
            return 0;
        });
        const std::string out = std::string(dir) + "/film20.mp4";
        const Figures f = InChild([&] { return ConvertWithEngine(slice, first, out); });
        const double filmS = ClipNamed(remux->clip)->seconds;
        const double scaledS = f.wallS * filmS / kSliceS;
        std::printf("remux against mp4's first encoders (%s + %s) on the film's first %.0f s, scaled by %.0f/%.0f\n",
                    first.video, first.audio, kSliceS, filmS, kSliceS);
        Print("ours", f);
        const double ratio = remuxWallS > 0 ? scaledS / remuxWallS : 0;
        const bool met = f.ok && ratio >= 30;
        std::printf("  scaled   %.1f s for the whole film; the remux took %.2f s: %.0fx faster (goal >= 30x: %s)\n",
                    scaledS, remuxWallS, ratio, met ? "met" : "NOT met");
        summary.emplace_back("remux-encoders", met);
        unlink(out.c_str());
        unlink(slice.c_str());
    }
    if (spinner > 0) {
        kill(spinner, SIGKILL);
        waitpid(spinner, nullptr, 0);
    }
    std::printf("summary (%d rounds a job%s):\n", rounds, spinner > 0 ? ", one processor busy elsewhere" : "");
    for (const auto& [name, met] : summary)
        std::printf("  %-16s goals %s\n", name.c_str(), met ? "met" : "NOT met");
    cleanUp();
    return 0;
}
