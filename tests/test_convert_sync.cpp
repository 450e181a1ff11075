// Conversions keep picture and sound together: sync clips (a white picture
// and a beep at the same irregular moments, in timing variants that real
// files show) converted into the common containers with their default
// encoders. ffprobe finds the flashes and beeps again in the output; each
// pair must lie within one output frame, at the time the clip placed it,
// and both streams must end together with the input.
#include "tests/support/convert_fixture.h"
#include "tests/support/display_main.h"
#include "tests/support/media.h"
#include "tests/support/sync_clip.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <utility>
#include <vector>

namespace {

struct Target {
    const char* muxer;
    const char* ext;
};
const Target kTargets[] = {{"mp4", "mp4"}, {"matroska", "mkv"}, {"mpegts", "ts"}, {"avi", "avi"}};

// (time, duration) of a stream's packets in seconds: pts, or dts where a
// container stores no pts (AVI).
std::vector<std::pair<double, double>> PacketTimes(const std::string& path, const std::string& stream)
{
    std::string out;
    std::vector<std::pair<double, double>> rows;
    if (RunCommand("ffprobe -v error -select_streams " + stream +
                       " -show_entries packet=pts_time,dts_time,duration_time -of csv=p=0 " + ShellQuote(path),
                   &out) != 0)
        return rows;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string x; std::getline(fields, x, ',');)
            f.push_back(x);
        if (f.size() < 3)
            continue;
        const std::string& t = f[0] != "N/A" ? f[0] : f[1];
        if (t == "N/A")
            continue;
        rows.emplace_back(std::atof(t.c_str()), f[2] == "N/A" ? 0.0 : std::atof(f[2].c_str()));
    }
    return rows;
}

double StreamStart(const std::string& path, const std::string& stream)
{
    double start = 1e9;
    for (const auto& [t, d] : PacketTimes(path, stream))
        start = std::min(start, t);
    return start;
}

double Rate(const std::string& text)
{
    const size_t slash = text.find('/');
    const double num = std::atof(text.c_str());
    const double den = slash == std::string::npos ? 1.0 : std::atof(text.c_str() + slash + 1);
    return den > 0 ? num / den : 0.0;
}

class ConvertSync : public ConvertFixture {};

struct Measured {
    std::string what;
    double flashBeep = 0; // largest flash-to-beep distance
    double placed = 0;    // largest distance of a flash from where the clip placed it
    double ends = 0;      // largest distance between the ends (video, audio, input)
    double frame = 0;
    double audioPacket = 0; // longest audio packet
};
} // namespace

TEST_F(ConvertSync, EveryVariantIntoEveryContainerStaysInSync)
{
    std::vector<Measured> table;
    for (SyncVariant v : AllSyncVariants()) {
        const SyncClip& clip = MakeSyncClip(v);
        for (const Target& t : kTargets) {
            SCOPED_TRACE(clip.name + " into " + t.muxer);
            ASSERT_FALSE(clip.path.empty()) << "the clip could not be generated";
            if (!m_engine->OpenInput(clip.path)) {
                ADD_FAILURE() << "cannot open " << clip.path; // the other cases go on
                continue;
            }
            ASSERT_EQ(m_engine->FindOutputFormat(t.muxer), 1);
            std::string video, audio;
            DefaultEncoders(video, audio);
            const std::string out = NewPath("converted_" + clip.name + "." + t.ext);
            const bool withAudio = clip.hasAudio && !audio.empty();
            const int started = Start(video.c_str(), withAudio ? audio.c_str() : nullptr, out);
            EXPECT_EQ(started, 1) << "refused";
            if (started != 1)
                continue;
            ASSERT_EQ(Finish(), CRunStatus::Done);

            Measured m;
            m.what = clip.name + " " + t.ext + " (" + video + (withAudio ? "/" + audio : "") + ")";
            m.frame = 1.0 / Rate(Probe(out, "stream=avg_frame_rate", "v:0"));
            ASSERT_GT(m.frame, 0.0);
            // Muxers shift whole files (a first decoding time below 0, 1.4 s
            // in MPEG-TS): distances between flashes, and the file's span,
            // are what the clip fixed.
            const auto flashes = FlashTimes(out);
            ASSERT_EQ(flashes.size(), clip.marks.size()) << "flashes";
            for (size_t i = 0; i < flashes.size(); ++i)
                m.placed = std::max(m.placed, std::fabs(flashes[i] - flashes[0] - (clip.marks[i] - clip.marks[0])));
            const double videoStart = StreamStart(out, "v:0");
            const double videoEnd = StreamEnd(out, "v:0");
            m.ends = std::fabs(videoEnd - videoStart - (clip.videoEnd - (withAudio ? 0.0 : clip.videoStart)));
            if (withAudio) {
                const auto beeps = BeepTimes(out);
                ASSERT_EQ(beeps.size(), clip.marks.size()) << "beeps";
                for (size_t i = 0; i < beeps.size(); ++i)
                    m.flashBeep = std::max(m.flashBeep, std::fabs(flashes[i] - beeps[i]));
                m.audioPacket = LongestPacket(out, "a:0");
                const double audioEnd = StreamEnd(out, "a:0");
                const double span = std::max(videoEnd, audioEnd) - std::min(videoStart, StreamStart(out, "a:0"));
                m.ends = std::max(std::fabs(audioEnd - videoEnd), std::fabs(span - clip.End()));
            }
            EXPECT_LE(m.flashBeep, m.frame + 1e-3);
            EXPECT_LE(m.placed, m.frame + 1e-3);
            // Audio packets end on whole encoder frames and carry the
            // encoder's start-up delay (AAC 1024 samples, MP3 more): one
            // audio packet more is allowed for the ends.
            EXPECT_LE(m.ends, m.frame + m.audioPacket + 1e-3);
            table.push_back(m);
        }
    }
    for (const Measured& m : table)
        std::printf("[ sync ] %-36s frame %.0f ms: flash-beep %5.1f ms, flash-mark %5.1f ms, ends %5.1f ms\n",
                    m.what.c_str(), m.frame * 1e3, m.flashBeep * 1e3, m.placed * 1e3, m.ends * 1e3);
}

LUMATRANS_DISPLAY_TEST_MAIN()
