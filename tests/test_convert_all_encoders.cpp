// Every encoder choice that the lists offer makes a valid file: each video
// encoder with the container's first audio entry, each audio encoder with
// its first video entry, converted from a short generated clip (at two
// small sizes, 1080p and 2160p) and read back by ffprobe. The conversions
// run in worker processes of this same program (one engine per process), a
// few at a time.
#include "convert/container_list.h"
#include "tests/support/convert_fixture.h"
#include "tests/support/display_main.h"
#include "tests/support/media.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace {
constexpr double kClipSeconds = 0.4;
// Encoders that take seconds per picture under the sanitizers get a clip of
// a quarter of the length (the same size, so the same size rules apply).
constexpr double kSlowClipSeconds = 0.12;
const char* const kSlowEncoders[] = {"libaom-av1", "cinepak", "libx265", "jpeg2000", "snow"};
// The sizes of today's phones and cameras (1080p, 2160p) get a few pictures
// only: enough for the size rules and for a second picture (the first one
// coded from another), and still a whole clip to judge.
constexpr double kLargeClipSeconds = 0.12;
constexpr double kLargeSlowClipSeconds = 0.08;

const char* kTasksVar = "LUMATRANS_WALK_TASKS";
const char* kResultsVar = "LUMATRANS_WALK_RESULTS";

bool IsSlow(const std::string& encoder)
{
    return std::find(std::begin(kSlowEncoders), std::end(kSlowEncoders), encoder) != std::end(kSlowEncoders);
}

bool IsLarge(int w, int h)
{
    return static_cast<long>(w) * h > 1280L * 720;
}

double ClipSeconds(int w, int h, bool slow)
{
    if (IsLarge(w, h))
        return slow ? kLargeSlowClipSeconds : kLargeClipSeconds;
    return slow ? kSlowClipSeconds : kClipSeconds;
}

std::string Clip(int w, int h, double seconds)
{
    char name[64], args[512];
    std::snprintf(name, sizeof name, "walk_%dx%d_%g.mkv", w, h, seconds);
    // Lossless video (any size, 4:2:0) and AAC stereo at 48 kHz.
    std::snprintf(args, sizeof args,
                  "-f lavfi -i testsrc=s=%dx%d:r=25:d=%g -f lavfi -i sine=r=48000:f=440:d=%g -ac 2 "
                  "-c:v ffv1 -pix_fmt yuv420p -c:a aac -b:a 96k",
                  w, h, seconds, seconds);
    return MakeMedia(name, args);
}

struct Task {
    std::string muxer, video, audio;
    int w = 0, h = 0;
};

std::string CodecNameOf(const std::string& encoder)
{
    const AVCodec* c = avcodec_find_encoder_by_name(encoder.c_str());
    const AVCodecDescriptor* d = c ? avcodec_descriptor_get(c->id) : nullptr;
    return d ? d->name : "?";
}

std::string Extension(const std::string& muxer)
{
    return muxer == "matroska" ? "mkv" : muxer;
}


// What ffprobe decodes from a file: the first stream of each kind, its
// decoded pictures, and the decoded sound in seconds with its longest frame.
struct Decoded {
    std::string videoCodec, audioCodec;
    int pictures = 0;
    double audioSeconds = 0, longestAudioFrame = 0;
};

std::string Field(const std::string& line, const std::string& key)
{
    const size_t at = line.find("|" + key + "=");
    if (at == std::string::npos)
        return "";
    const size_t from = at + key.size() + 2;
    return line.substr(from, line.find('|', from) - from);
}

Decoded Decode(const std::string& path)
{
    Decoded d;
    std::string out;
    if (RunCommand("ffprobe -v error -count_frames -show_entries "
                   "stream=index,codec_type,codec_name,sample_rate,nb_read_frames:frame=stream_index,nb_samples "
                   "-of compact " + ShellQuote(path), &out) != 0)
        return d;
    std::istringstream lines(out);
    std::string line;
    std::vector<std::string> frames;
    int audioIndex = -1, rate = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("frame|", 0) == 0) {
            frames.push_back(line);
        } else if (line.rfind("stream|", 0) == 0) {
            const std::string type = Field(line, "codec_type");
            if (type == "video" && d.videoCodec.empty()) {
                d.videoCodec = Field(line, "codec_name");
                d.pictures = std::atoi(Field(line, "nb_read_frames").c_str());
            } else if (type == "audio" && d.audioCodec.empty()) {
                d.audioCodec = Field(line, "codec_name");
                audioIndex = std::atoi(Field(line, "index").c_str());
                rate = std::atoi(Field(line, "sample_rate").c_str());
            }
        }
    }
    for (const std::string& f : frames) {
        if (rate <= 0 || std::atoi(Field(f, "stream_index").c_str()) != audioIndex)
            continue;
        const double s = std::atof(Field(f, "nb_samples").c_str()) / rate;
        d.audioSeconds += s;
        d.longestAudioFrame = std::max(d.longestAudioFrame, s);
    }
    return d;
}

// One worker process: the tasks file holds "muxer video audio w h" lines;
// every result line is "muxer video audio w h<TAB>reason<TAB>seconds"
// (an empty reason: the file is right).
class AllEncodersWorker : public ConvertFixture {
protected:
    std::string RunTask(const Task& t, int number);
};

// Converts one task and checks it; empty when the file is right, else why.
std::string AllEncodersWorker::RunTask(const Task& t, int number)
{
    AllEncodersWorker& f = *this;
    const double seconds = ClipSeconds(t.w, t.h, IsSlow(t.video) || IsSlow(t.audio));
    const std::string input = Clip(t.w, t.h, seconds);
    if (input.empty())
        return "no input";
    if (!f.m_engine->OpenInput(input))
        return "input does not open";
    if (f.m_engine->FindOutputFormat(t.muxer.c_str()) != 1)
        return "no muxer";
    const std::string out = f.NewPath("walk" + std::to_string(number) + "." + Extension(t.muxer));
    if (f.Start(t.video.c_str(), t.audio.empty() ? nullptr : t.audio.c_str(), out) != 1)
        return FileExists(out) ? "start refused and left a file" : "start refused";
    const std::optional<CRunStatus> status = f.Finish();
    f.m_engine->CloseInput();
    if (!status)
        return "the conversion did not end";
    if (*status != CRunStatus::Done)
        return "conversion ended with " + std::to_string(static_cast<int>(*status));

    std::ostringstream why;
    const Decoded d = Decode(out);
    if (d.videoCodec != CodecNameOf(t.video))
        why << "video reads back as '" << d.videoCodec << "'; ";
    // The whole clip: every picture (an encoder that changes the rate to
    // 25 fps keeps the count, as the clip is 25 fps), and the sound within
    // one encoder frame (padding, or a last partial frame) and 30 ms.
    const int wantPictures = static_cast<int>(std::lround(seconds * 25));
    if (d.pictures < wantPictures || d.pictures > wantPictures + 1)
        why << d.pictures << " pictures for " << wantPictures << "; ";
    if (!t.audio.empty()) {
        if (d.audioCodec != CodecNameOf(t.audio))
            why << "audio reads back as '" << d.audioCodec << "'; ";
        // The sound spans the input's own timeline (ffprobe: the AAC priming
        // makes it a little longer than the nominal clip), which the output
        // rounds to whole 25 fps frames: within one picture, one encoder
        // frame (padding, or a last partial frame) and 30 ms.
        const double inputSeconds = std::atof(Probe(input, "format=duration").c_str());
        if (std::fabs(d.audioSeconds - inputSeconds) > d.longestAudioFrame + 1.0 / 25 + 0.03)
            why << "audio lasts " << d.audioSeconds << " s (frames up to " << d.longestAudioFrame << " s); ";
    }
    // Set to a folder to keep the files that fail there (for a look).
    if (const char* keep = std::getenv("LUMATRANS_WALK_KEEP"); keep && !why.str().empty())
        RunCommand("cp " + ShellQuote(out) + " " + ShellQuote(keep));
    unlink(out.c_str());
    return why.str();
}
} // namespace

TEST_F(AllEncodersWorker, Run)
{
    const char* tasksPath = std::getenv(kTasksVar);
    const char* resultsPath = std::getenv(kResultsVar);
    if (!tasksPath || !resultsPath)
        GTEST_SKIP() << "runs only as a worker of the walk";
    std::ifstream tasks(tasksPath);
    std::ofstream results(resultsPath);
    std::string line;
    int number = 0;
    while (std::getline(tasks, line)) {
        std::istringstream fields(line);
        Task t;
        fields >> t.muxer >> t.video >> t.audio >> t.w >> t.h;
        if (t.audio == "-")
            t.audio.clear();
        const auto start = std::chrono::steady_clock::now();
        const std::string why = RunTask(t, number++);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        results << line << "\t" << why << "\t" << took << std::endl;
    }
}

namespace {
struct Count {
    int offered = 0, working = 0;
};

class AllEncoders : public ::testing::TestWithParam<std::pair<int, int>> {};

std::vector<Task> TasksFor(int w, int h, double& listSeconds)
{
    CMediaEngine engine;
    std::vector<std::string> containers;
    ListContainers(containers);
    std::vector<Task> tasks;
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& text : containers) {
        const std::string muxer = text.substr(0, text.find('('));
        std::vector<std::string> vt, at;
        std::vector<uint32_t> vi, ai;
        EXPECT_EQ(engine.FindOutputFormat(muxer.c_str()), 1);
        EXPECT_EQ(engine.ListEncoders(vt, vi, at, ai), 1);
        auto name = [](const std::string& s) { return s.substr(0, s.find('(')); };
        // What the muxer's tag tables store but the lists leave out.
        std::string left;
        const AVOutputFormat* fmt = engine.OutputFormat();
        const AVCodecDescriptor* d = nullptr;
        while (fmt->codec_tag && (d = avcodec_descriptor_next(d))) {
            unsigned int tag = 0;
            const AVCodec* c = avcodec_find_encoder(d->id);
            if (!c || !av_codec_get_tag2(fmt->codec_tag, d->id, &tag) || c->type > AVMEDIA_TYPE_AUDIO)
                continue;
            const auto& ids = c->type == AVMEDIA_TYPE_VIDEO ? vi : ai;
            if (std::find(ids.begin(), ids.end(), static_cast<uint32_t>(d->id)) == ids.end())
                left += std::string(" ") + c->name;
        }
        std::printf("%-9s left out:%s\n", muxer.c_str(), left.c_str());
        const std::string firstAudio = at.empty() ? "-" : name(at[0]);
        for (const std::string& v : vt)
            tasks.push_back(Task{muxer, name(v), firstAudio, w, h});
        if (!vt.empty())
            for (size_t i = 1; i < at.size(); ++i)
                tasks.push_back(Task{muxer, name(vt[0]), name(at[i]), w, h});
    }
    listSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return tasks;
}
} // namespace

TEST_P(AllEncoders, EveryOfferedChoiceMakesAValidFile)
{
    const auto [w, h] = GetParam();
    double listSeconds = 0;
    const std::vector<Task> tasks = TasksFor(w, h, listSeconds);
    std::printf("lists of all 18 containers built in %.2f s\n", listSeconds);
    ASSERT_FALSE(tasks.empty());
    // Make the clips once, before the workers need them.
    ASSERT_FALSE(Clip(w, h, ClipSeconds(w, h, false)).empty());
    ASSERT_FALSE(Clip(w, h, ClipSeconds(w, h, true)).empty());

    const int workers = std::max(2u, std::min(4u, std::thread::hardware_concurrency()));
    std::vector<std::ofstream> files(workers);
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string dir = TestDir() + "/walk" + std::to_string(w) + "x" + std::to_string(h);
    ASSERT_EQ(RunCommand("mkdir -p " + ShellQuote(dir)), 0);
    for (int i = 0; i < workers; ++i)
        files[i].open(dir + "/tasks" + std::to_string(i));
    // Spread the slow ones first so that no worker gets all of them.
    std::vector<Task> ordered = tasks;
    std::stable_partition(ordered.begin(), ordered.end(),
                          [](const Task& t) { return IsSlow(t.video) || IsSlow(t.audio); });
    for (size_t i = 0; i < ordered.size(); ++i) {
        const Task& t = ordered[i];
        files[i % workers] << t.muxer << " " << t.video << " " << t.audio << " " << t.w << " " << t.h << "\n";
    }
    for (auto& f : files)
        f.close();

    std::vector<std::thread> threads;
    std::vector<int> exits(workers, -1);
    for (int i = 0; i < workers; ++i) {
        threads.emplace_back([&, i] {
            const std::string n = std::to_string(i);
            exits[i] = RunCommand(std::string(kTasksVar) + "=" + ShellQuote(dir + "/tasks" + n) + " " + kResultsVar + "=" +
                       ShellQuote(dir + "/results" + n) + " " + ShellQuote(self) +
                       " --gtest_filter=AllEncodersWorker.Run > " + ShellQuote(dir + "/log" + n) + " 2>&1");
        });
    }
    for (auto& t : threads)
        t.join();
    // A worker that failed a check of its own (the leak checker, for one)
    // exits with non-zero.
    for (int i = 0; i < workers; ++i)
        EXPECT_EQ(exits[i], 0) << "worker " << i << "; see " << dir << "/log" << i;

    std::map<std::string, Count> counts;
    size_t seen = 0;
    for (int i = 0; i < workers; ++i) {
        std::ifstream results(dir + "/results" + std::to_string(i));
        std::string line;
        while (std::getline(results, line)) {
            ++seen;
            const size_t tab = line.find('\t');
            const std::string task = line.substr(0, tab);
            const size_t tab2 = line.rfind('\t');
            const std::string why = tab == std::string::npos || tab2 == tab ? "no result"
                                                                             : line.substr(tab + 1, tab2 - tab - 1);
            Count& c = counts[task.substr(0, task.find(' '))];
            ++c.offered;
            if (why.empty())
                ++c.working;
            else
                ADD_FAILURE() << task << ": " << why;
        }
    }
    EXPECT_EQ(seen, tasks.size()) << "a worker stopped early; see " << dir;
    int offered = 0, working = 0;
    for (const auto& [muxer, c] : counts) {
        std::printf("%dx%d %-9s offered %3d working %3d\n", w, h, muxer.c_str(), c.offered, c.working);
        offered += c.offered;
        working += c.working;
    }
    std::printf("%dx%d all       offered %3d working %3d\n", w, h, offered, working);
}

INSTANTIATE_TEST_SUITE_P(Sizes, AllEncoders,
                         ::testing::Values(std::make_pair(640, 480), std::make_pair(321, 241), std::make_pair(1920, 1080),
                                           std::make_pair(3840, 2160)),
                         [](const auto& info) {
                             return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

LUMATRANS_DISPLAY_TEST_MAIN()
