// Starting conversions: the parameter rules as they reach the file, one-kind
// conversions, refusals, and what a failed start leaves behind.
#include "tests/support/convert_fixture.h"
#include "tests/support/display_main.h"
#include "tests/support/media.h"

#include <fstream>
#include <functional>
#include <iterator>

namespace {
// Makes short synthetic clips with lavfi sources, runs them through the fixture's engine and asks
// ffprobe what came out. A table-driven test takes each row of kRuleCases through open, start,
// finish and probe, so a new rule is usually just a new row. The fixed tests cover refused starts,
// an output path already taken, a header the muxer rejects, an extreme time base and oversized PCM
// frames. Input and muxer have to be set by Open before Start. Start answers 1 or 0, and only
// after a 1 do the tests wait for Finish and read the file.
std::string AudioVideo()
{
    return MakeMedia("av.mp4", "-f lavfi -i testsrc=s=176x144:r=25:d=2 -f lavfi -i sine=r=44100:d=2 -ac 2 "
                               "-c:v mpeg4 -q:v 4 -c:a aac");
}
std::string Video50()
{
    return MakeMedia("v50.mkv", "-f lavfi -i testsrc=s=176x144:r=50:d=1 -c:v mpeg4 -q:v 4");
}
std::string Video10()
{
    return MakeMedia("v10.mkv", "-f lavfi -i testsrc=s=176x144:r=10:d=1 -c:v mpeg4 -q:v 4");
}
std::string Video160()
{
    return MakeMedia("v160.mkv", "-f lavfi -i testsrc=s=160x120:r=25:d=1 -c:v mpeg4 -q:v 4");
}
std::string SixChannels48k()
{
    return MakeMedia("six.wav", "-f lavfi -i sine=r=48000:d=1 -ac 6 -c:a pcm_s16le");
}
// The sine source is mono and no -ac is given, so this stays at one channel; the SwfKeeps22050 row
// relies on that.
std::string Mono22k()
{
    return MakeMedia("mono22.wav", "-f lavfi -i sine=r=22050:d=1 -c:a pcm_s16le");
}
std::string AudioOnly()
{
    return MakeMedia("a.m4a", "-f lavfi -i sine=d=1 -c:a aac");
}

// Probe's answer may run over several lines. Without a newline, find gives npos and substr returns
// the whole text, so a one-line or empty answer passes through unchanged.
std::string First(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

// One row of the table. A null video or audio name means that kind is not asked for, and the test
// then demands that the output has no such stream.
struct RuleCase {
    const char* name;
    // A function rather than a path, so the clip is made when the test runs and not while the
    // static table is being initialised.
    std::function<std::string()> input;
    const char* muxer;
    const char* video;
    const char* audio;
    // Expected by ffprobe; empty or -1: not checked.
    const char* size;      // "WxH"
    int frames;            // video packets
    // A row that names a video encoder has to set this and size: both are compared without a
    // check, and a std::string must not be compared with a null pointer.
    const char* frameRate; // avg_frame_rate (FFmpeg 7 gives MPEG-1/2 field rates as r_frame_rate)
    // Read only when audio is named, as is channels; the -1 in the video-only rows is never
    // compared.
    int sampleRate;
    int channels;
    int streams;
};

// AudioVideo lasts 2 s at 25 fps, hence 50 frames in its rows. The first column becomes part of
// the test's name, so it has to be unique and made of letters and digits.
const RuleCase kRuleCases[] = {
    {"Mpeg1Is352x288At25", AudioVideo, "mpeg", "mpeg1video", nullptr, "352x288", 50, "25/1", -1, -1, 1},
    // 1 s of input at 50 or 10 fps into a 25 fps encoder: 1 s x 25 frames.
    {"Mpeg1From50fpsKeepsTheDuration", Video50, "mpeg", "mpeg1video", nullptr, "352x288", 25, "25/1", -1, -1, 1},
    {"Mpeg2From50fpsKeepsSize", Video50, "mpegts", "mpeg2video", nullptr, "176x144", 25, "25/1", -1, -1, 1},
    {"Mpeg2From10fpsRepeatsPicturesToTheDuration", Video10, "mpegts", "mpeg2video", nullptr, "176x144", 25,
     "25/1", -1, -1, 1},
    {"DvIs720x576", AudioVideo, "avi", "dvvideo", nullptr, "720x576", 50, "25/1", -1, -1, 1},
    {"SnowIsExperimentalYuv420p", AudioVideo, "avi", "snow", nullptr, "176x144", 50, "25/1", -1, -1, 1},
    {"SixChannelsBecomeTwo", SixChannels48k, "mpeg", nullptr, "mp2", nullptr, -1, nullptr, 48000, 2, 1},
    {"SwfTakes48kAs44100", SixChannels48k, "swf", nullptr, "libmp3lame", nullptr, -1, nullptr, 44100, 2, 1},
    {"SwfKeeps22050", Mono22k, "swf", nullptr, "libmp3lame", nullptr, -1, nullptr, 22050, 1, 1},
    {"SpeexInFlvIs16kMono", AudioVideo, "flv", nullptr, "libspeex", nullptr, -1, nullptr, 16000, 1, 1},
    {"OtherAudioInFlvIs44100", SixChannels48k, "flv", nullptr, "libmp3lame", nullptr, -1, nullptr, 44100, 2, 1},
    {"VorbisIs44100", SixChannels48k, "matroska", nullptr, "libvorbis", nullptr, -1, nullptr, 44100, 2, 1},
    {"VideoOnlyOfAnInputWithBoth", AudioVideo, "mp4", "mpeg4", nullptr, "176x144", 50, "25/1", -1, -1, 1},
    {"AudioOnlyOfAnInputWithBoth", AudioVideo, "mp4", nullptr, "aac", nullptr, -1, nullptr, 44100, 2, 1},
    {"BothKinds", AudioVideo, "matroska", "mpeg4", "libmp3lame", "176x144", 50, "25/1", 44100, 2, 2},
    // libxvid cannot be drained: its last B-frames are lost at the end, with
    // the ffmpeg command line too, so its frames are not counted.
    {"XvidWithQpelAndBFrames", AudioVideo, "avi", "libxvid", "ac3", "176x144", -1, "25/1", 44100, 2, 2},
    {"PcmTakesAnyFrameSize", AudioVideo, "mov", nullptr, "pcm_s16be", nullptr, -1, nullptr, 44100, 2, 1},
};

class ConvertRulesInFiles : public ConvertFixture, public ::testing::WithParamInterface<RuleCase> {};
class ConvertStart : public ConvertFixture {
protected:
    // Nothing of a failed start stays referenced.
    void ExpectNothingLeft()
    {
        EXPECT_FALSE(m_engine->HasConversion());
        EXPECT_FALSE(m_engine->HoldsConversionOutput());
        EXPECT_FALSE(m_engine->Converting());
        // Measured against an earlier count rather than zero, so messages already received do not
        // count against this start.
        EXPECT_EQ(m_notify.Count(WM_CONVERT_FINISHED), m_finishedBefore);
    }
};
} // namespace

TEST_P(ConvertRulesInFiles, ReachTheFile)
{
    const RuleCase& c = GetParam();
    // Encoders depend on how FFmpeg was built. Null names are passed over, and the skip leaves the
    // test before anything is opened.
    for (const char* name : {c.video, c.audio})
        if (name && !avcodec_find_encoder_by_name(name))
            GTEST_SKIP() << "this FFmpeg build has no " << name;
    Open(c.input(), c.muxer);
    const std::string out = NewPath(std::string(c.name) + ".out");
    ASSERT_EQ(Start(c.video, c.audio, out), 1);
    ASSERT_EQ(Finish(), CRunStatus::Done);
    // Has to come before the checks that expect an empty answer for an absent kind: a file ffprobe
    // cannot read could satisfy those too.
    ASSERT_FALSE(Probe(out, "format=format_name").empty());
    EXPECT_EQ(Probe(out, "format=nb_streams"), std::to_string(c.streams));
    if (c.video) {
        // Encoder and codec names differ (libmp3lame writes mp3), so the expected name is taken
        // from the encoder's codec id. The lookup cannot be null here, as the loop above has
        // skipped missing encoders.
        const AVCodec* enc = avcodec_find_encoder_by_name(c.video);
        EXPECT_EQ(First(Probe(out, "stream=codec_name", "v:0")), avcodec_get_name(enc->id));
        EXPECT_EQ(First(Probe(out, "stream=width", "v:0")) + "x" + First(Probe(out, "stream=height", "v:0")),
                  c.size);
        if (c.frames >= 0) {
            EXPECT_EQ(First(Probe(out, "stream=nb_read_packets -count_packets", "v:0")), std::to_string(c.frames));
        }
        EXPECT_EQ(First(Probe(out, "stream=avg_frame_rate", "v:0")), c.frameRate);
    } else {
        EXPECT_EQ(Probe(out, "stream=codec_type", "v"), "");
    }
    if (c.audio) {
        const AVCodec* enc = avcodec_find_encoder_by_name(c.audio);
        EXPECT_EQ(First(Probe(out, "stream=codec_name", "a:0")), avcodec_get_name(enc->id));
        EXPECT_EQ(First(Probe(out, "stream=sample_rate", "a:0")), std::to_string(c.sampleRate));
        EXPECT_EQ(First(Probe(out, "stream=channels", "a:0")), std::to_string(c.channels));
    } else {
        EXPECT_EQ(Probe(out, "stream=codec_type", "a"), "");
    }
    EXPECT_TRUE(DecodesCleanly(out));
}

INSTANTIATE_TEST_SUITE_P(Table, ConvertRulesInFiles, ::testing::ValuesIn(kRuleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConvertStart, RefusalsCreateNothing)
{
    struct Refusal {
        const char* name;
        std::function<std::string()> input;
        const char* muxer;
        const char* video;
        const char* audio;
    };
    // A null name means not asked for, while an empty one is a request that no encoder can meet;
    // both are refused, for different reasons.
    const Refusal refusals[] = {
        {"video ticked for an audio-only input", AudioOnly, "mp4", "mpeg4", "aac"},
        {"nothing asked for", AudioVideo, "mp4", nullptr, nullptr},
        {"empty video name", AudioVideo, "mp4", "", nullptr},
        {"unknown audio name", AudioVideo, "mp4", nullptr, "no-such-encoder"},
        {"audio encoder named for video", AudioVideo, "mp4", "aac", nullptr},
        {"dnxhd below every profile's size", Video160, "mov", "dnxhd", nullptr},
        {"smc, which takes palette formats only", Video160, "mov", "smc", nullptr},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        Open(r.input(), r.muxer);
        // Each round uses the same file name, so a file left by one refusal would also disturb the
        // next.
        const std::string out = NewPath("refused.out");
        EXPECT_EQ(Start(r.video, r.audio, out), 0);
        EXPECT_FALSE(FileExists(out));
        ExpectNothingLeft();
    }
    // Without a muxer.
    Open(AudioVideo(), "mp4");
    // Asked for after Open has chosen mp4, so the failed lookup is what the start has to be
    // refused for.
    m_engine->FindOutputFormat("no-such-muxer");
    const std::string out = NewPath("no_muxer.out");
    EXPECT_EQ(Start("mpeg4", "aac", out), 0);
    EXPECT_FALSE(FileExists(out));
    ExpectNothingLeft();
}

TEST_F(ConvertStart, AnExistingOutputIsNeverWrittenOver)
{
    Open(AudioVideo(), "mp4");
    const std::string out = NewPath("existing.mp4");
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // Start looks at the path.
    std::ofstream(out, std::ios::binary) << "the user's own file";
    EXPECT_EQ(Start("mpeg4", "aac", out), 0);
    ExpectNothingLeft();
    std::ifstream in(out, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              "the user's own file");
}

TEST_F(ConvertStart, AFailedStartRemovesTheFileItCreated)
{
    // The ipod muxer refuses MPEG-2 video only when it writes the header,
    // after the file was created.
    Open(AudioVideo(), "ipod");
    const std::string out = NewPath("refused_header.m4v");
    EXPECT_EQ(Start("mpeg2video", "aac", out), 0);
    EXPECT_FALSE(FileExists(out));
    ExpectNothingLeft();

    // The engine is clean: the next start works.
    ASSERT_EQ(m_engine->FindOutputFormat("ipod"), 1);
    const std::string good = NewPath("after_refusal.m4v");
    // Uses the input opened before the refusal, without a second Open, so a failed start must
    // leave it usable.
    ASSERT_EQ(Start("libx264", "aac", good), 1);
    EXPECT_EQ(Finish(), CRunStatus::Done);
    EXPECT_EQ(Probe(good, "format=nb_streams"), "2");
}

TEST_F(ConvertStart, Mpeg4ClampsA120fpsTimeBase)
{
    // The demuxers round a 120000/1001 stream's guessed rate to 120/1, so
    // the opened stream is given that rate here.
    Open(Video10(), "avi");
    // Has to stand between Open, which creates the stream, and Start, which is to work from the
    // changed rate.
    m_engine->InputFormat()->streams[m_engine->VideoStreamIndex()]->r_frame_rate = AVRational{120000, 1001};
    const std::string out = NewPath("mpeg4_120.avi");
    ASSERT_EQ(Start("mpeg4", nullptr, out), 1);
    ASSERT_EQ(Finish(), CRunStatus::Done);
    EXPECT_EQ(First(Probe(out, "stream=codec_name", "v:0")), "mpeg4");
    // avi keeps the encoder's time base (in lowest terms) as the stream's.
    const std::string tb = First(Probe(out, "stream=time_base", "v:0"));
    const long num = std::atol(tb.c_str());
    // Without a slash the denominator becomes 0, and the two checks below cannot then both pass.
    const long den = tb.find('/') == std::string::npos ? 0 : std::atol(tb.c_str() + tb.find('/') + 1);
    // One frame lasts 1001/120000 s; over 65535 that is 546.67, cut to 546. Lowest terms make it
    // 182/21845, so the fractions are compared by cross-multiplying.
    EXPECT_EQ(num * 65535, den * 546) << tb;
    EXPECT_GT(num, 0);
    EXPECT_TRUE(DecodesCleanly(out));
}

TEST_F(ConvertStart, OneSecondFramesAreCutToTheBufferAndLoseNothing)
{
    // PCM has no frame size and the wav decoder none either: a frame is one
    // second of input, 6 x 2 x 48000 bytes, more than the 192000-byte
    // buffers hold.
    Open(SixChannels48k(), "matroska");
    const std::string out = NewPath("pcm_split.mkv");
    ASSERT_EQ(Start(nullptr, "pcm_s16le", out), 1);
    ASSERT_EQ(Finish(), CRunStatus::Done);
    EXPECT_EQ(First(Probe(out, "stream=channels", "a:0")), "2");
    EXPECT_NEAR(StreamSpan(out, "a:0"), 1.0, 0.001);
    // Keeps the upper limit below from passing when no packet durations were found.
    EXPECT_GT(LongestPacket(out, "a:0"), 0.0);
    // Two channels of 16 bits take 4 bytes per sample, so 192000 bytes are 48000 samples, or 1 s
    // at 48 kHz; the small addition absorbs rounding.
    EXPECT_LE(LongestPacket(out, "a:0"), 192000.0 / 4 / 48000 + 1e-6);
    EXPECT_TRUE(DecodesCleanly(out));
}

LUMATRANS_DISPLAY_TEST_MAIN()
