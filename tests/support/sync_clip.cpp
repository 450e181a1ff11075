#include "tests/support/sync_clip.h"

#include "tests/support/media.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>

namespace {

std::string Num(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

// A black picture at the given rate for [0, seconds) that is white during
// the marks; extra filters run before the drawing (on the final times).
std::string Video(double rate, double seconds, const std::vector<double>& marks, const std::string& extra)
{
    std::string g = "color=black:s=64x48:r=" + Num(rate) + ":d=" + Num(seconds) + ",format=yuv420p";
    if (!extra.empty())
        g += "," + extra;
    return g + ",drawbox=c=white:t=fill:enable='" + MarkExpression(marks) + "'";
}

// Silence with a 1 kHz beep during the marks, sample-exact.
std::string Audio(double seconds, const std::vector<double>& marks, const std::string& extra)
{
    std::string g = "aevalsrc='0.5*sin(2*PI*1000*t)*(" + MarkExpression(marks) + ")':s=44100:d=" + Num(seconds);
    if (!extra.empty())
        g += "," + extra;
    return g;
}

std::string Generate(const std::string& file, const std::string& graph, bool audio, const std::string& videoCodec)
{
    std::string args = "-f lavfi -i \"" + graph + "\" -fps_mode:v passthrough -c:v " + videoCodec;
    if (audio)
        args += " -c:a pcm_s16le";
    return MakeMedia(file, args);
}

SyncClip Build(SyncVariant v)
{
    const std::string x264 = "libx264 -preset veryfast -g 25 -bf 2";
    const std::vector<double> five = {0.4, 1.2, 2.6, 3.2, 4.4};
    const std::vector<double> late = {3.4, 4.4, 5.2};
    SyncClip c;
    c.variant = v;
    std::string graph;
    std::string file;
    std::string codec = x264;
    switch (v) {
    case SyncVariant::Constant:
        c.name = "cfr";
        c.marks = five;
        c.videoEnd = c.audioEnd = 5;
        c.frameSeconds = 0.04;
        graph = Video(25, 5, five, "") + "[out0];" + Audio(5, five, "") + "[out1]";
        break;
    case SyncVariant::Variable:
        // Of every ten 20 ms pictures, those at 0, 20, 60 and 120 ms stay:
        // pictures last 20, 40, 60 and 80 ms, and every mark (a multiple of
        // 200 ms) falls on a picture that stays.
        c.name = "vfr";
        c.marks = five;
        c.videoEnd = c.audioEnd = 5;
        c.frameSeconds = 0.02;
        graph = Video(50, 5, five,
                      "select='eq(mod(n\\,10)\\,0)+eq(mod(n\\,10)\\,1)+eq(mod(n\\,10)\\,3)+eq(mod(n\\,10)\\,6)'") +
                "[out0];" + Audio(5, five, "") + "[out1]";
        break;
    case SyncVariant::Fps10:
        c.name = "fps10";
        c.marks = five;
        c.videoEnd = c.audioEnd = 5;
        c.frameSeconds = 0.1;
        graph = Video(10, 5, five, "") + "[out0];" + Audio(5, five, "") + "[out1]";
        break;
    case SyncVariant::AudioLate:
        c.name = "audiolate";
        c.marks = late;
        c.videoEnd = c.audioEnd = 6;
        c.audioStart = 3;
        c.frameSeconds = 0.04;
        graph = Video(25, 6, late, "") + "[out0];" + Audio(6, late, "atrim=start=3") + "[out1]";
        break;
    case SyncVariant::VideoLate:
        c.name = "videolate";
        c.marks = late;
        c.videoEnd = c.audioEnd = 6;
        c.videoStart = 3;
        c.frameSeconds = 0.04;
        graph = Video(25, 6, late, "trim=start=3") + "[out0];" + Audio(6, late, "") + "[out1]";
        break;
    case SyncVariant::VideoHole: {
        const std::vector<double> marks = {0.4, 1.2, 4.4, 5.2};
        c.name = "hole";
        c.marks = marks;
        c.videoEnd = c.audioEnd = 6;
        c.frameSeconds = 0.04;
        graph = Video(25, 6, marks, "select='not(between(t\\,2\\,3.999))'") + "[out0];" + Audio(6, marks, "") +
                "[out1]";
        break;
    }
    case SyncVariant::RateChange:
        // 2.4 s holds a whole number of pictures at both rates; marks after
        // it fall on 30 fps pictures (2.4 s + k/30 s).
        c.name = "rate25to30";
        c.marks = five;
        c.videoEnd = c.audioEnd = 5;
        c.frameSeconds = 1.0 / 30;
        graph = "color=black:s=64x48:r=25:d=2.4,format=yuv420p[a];color=black:s=64x48:r=30:d=2.6,format=yuv420p[b];"
                "[a][b]concat=n=2:v=1:a=0,settb=1/150,drawbox=c=white:t=fill:enable='" +
                MarkExpression(five) + "'[out0];" + Audio(5, five, "") + "[out1]";
        codec += " -enc_time_base:v 1/150";
        break;
    case SyncVariant::RawStream:
        c.name = "raw";
        c.marks = five;
        c.videoEnd = 5;
        c.hasAudio = false;
        c.frameSeconds = 0.04;
        graph = Video(25, 5, five, "") + "[out0]";
        file = "sync_raw.h264";
        break;
    }
    if (file.empty())
        file = "sync_" + c.name + ".mkv";
    c.path = Generate(file, graph, c.hasAudio, codec);
    return c;
}

std::vector<std::string> CsvLines(const std::string& cmd)
{
    std::string out;
    std::vector<std::string> lines;
    if (RunCommand(cmd, &out) != 0)
        return lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// One value that a metadata / ametadata print filter gave, with the time of
// the frame it came with.
struct MetadataValue {
    double time;
    std::string key;
    double value;
};

// The values that the ffmpeg command line prints for one stream of path
// through filters ending in a metadata print (-copyts: the file's own
// timestamps; the command line also copes with format changes that a lavfi
// movie source refuses). Each frame's "pts_time:" line comes before its
// "key=value" lines.
std::vector<MetadataValue> MetadataValues(const std::string& path, const std::string& stream,
                                          const std::string& filters)
{
    const bool audio = stream[0] == 'a';
    const auto lines = CsvLines("ffmpeg -nostdin -v error -copyts -i " + ShellQuote(path) + " -map 0:" + stream +
                                " -" + (audio ? "af" : "vf") + " '" + filters + "' -f null -");
    std::vector<MetadataValue> values;
    double time = 0;
    for (const auto& line : lines) {
        const size_t at = line.find("pts_time:");
        if (at != std::string::npos) {
            time = std::atof(line.c_str() + at + 9);
            continue;
        }
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            values.push_back(MetadataValue{time, line.substr(0, eq), std::atof(line.c_str() + eq + 1)});
    }
    return values;
}

} // namespace

std::string MarkExpression(const std::vector<double>& marks)
{
    std::string e;
    for (double m : marks) {
        if (!e.empty())
            e += "+";
        // The upper edge stays below the next picture of any variant.
        e += "between(t\\," + Num(m) + "\\," + Num(m + kSyncMarkSeconds - 0.001) + ")";
    }
    return e;
}

const std::vector<SyncVariant>& AllSyncVariants()
{
    static const std::vector<SyncVariant> all = {
        SyncVariant::Constant,  SyncVariant::Variable,  SyncVariant::Fps10,      SyncVariant::AudioLate,
        SyncVariant::VideoLate, SyncVariant::VideoHole, SyncVariant::RateChange, SyncVariant::RawStream,
    };
    return all;
}

const SyncClip& MakeSyncClip(SyncVariant variant)
{
    static std::mutex mutex;
    static std::map<SyncVariant, SyncClip> made;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = made.find(variant);
    if (it == made.end())
        it = made.emplace(variant, Build(variant)).first;
    return it->second;
}

std::vector<double> FlashTimes(const std::string& path)
{
    std::vector<double> flashes;
    bool white = false;
    for (const auto& v : MetadataValues(path, "v:0", "signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=-")) {
        const bool now = v.value > 128;
        if (now && !white)
            flashes.push_back(v.time);
        white = now;
    }
    return flashes;
}

std::vector<double> BeepTimes(const std::string& path, const std::string& stream)
{
    std::vector<double> beeps;
    for (const auto& v : MetadataValues(path, stream,
                                        "silencedetect=n=-30dB:d=0.02,ametadata=print:key=lavfi.silence_end:file=-"))
        if (v.key == "lavfi.silence_end")
            beeps.push_back(v.value);
    return beeps;
}

double FileStartTime(const std::string& path)
{
    return std::atof(Probe(path, "format=start_time").c_str());
}
