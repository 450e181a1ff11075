// Audio decoding: every frame of every packet comes out, interleaved, and
// never more than m_pAudioBuf holds at a time.
#include "engine/media_engine.h"
#include "tests/support/display_main.h"
#include "tests/support/engine_area.h"
#include "tests/support/join_packets.h"
#include "tests/support/media.h"

#include <gtest/gtest.h>

namespace {
struct AudioCase {
    const char* name;
    const char* file;
    const char* args;
    int join;                // packets joined into one (1: as made)
    AVSampleFormat expected; // what m_pAudioBuf holds
    const char* rawFormat;
};

const AudioCase kCases[] = {
    {"AacPlanarFloat", "aac.m4a", "-f lavfi -i sine=d=1.5 -ac 2 -c:a aac", 1, AV_SAMPLE_FMT_FLT, "f32le"},
    {"Mp3PlanarFloat", "mp3.mp3", "-f lavfi -i sine=d=1.5 -ac 2 -c:a libmp3lame", 1, AV_SAMPLE_FMT_FLT, "f32le"},
    {"VorbisPlanarFloat", "vorbis.ogg", "-f lavfi -i sine=d=1.5 -ac 2 -c:a libvorbis", 1, AV_SAMPLE_FMT_FLT,
     "f32le"},
    {"Mp2SeveralFramesPerPacket", "mp2.nut", "-f lavfi -i sine=d=1.5 -ac 2 -c:a mp2", 3, AV_SAMPLE_FMT_S16, "s16le"},
    {"PcmFramesLargerThanTheBuffer", "pcm32.nut", "-f lavfi -i sine=d=1.5:sample_rate=48000 -ac 2 -c:a pcm_s32le",
     200, AV_SAMPLE_FMT_S32, "s32le"},
};

class DecodeAudioTest : public EngineWithArea<::testing::TestWithParam<AudioCase>, 64, 48> {};
} // namespace

TEST_P(DecodeAudioTest, EverySampleComesOutWithinTheBuffer)
{
    const AudioCase& c = GetParam();
    std::string path = MakeMedia(std::string("src_") + c.file, c.args);
    if (c.join > 1) {
        const int before = CountAudioPackets(path);
        path = JoinAudioPackets(path, c.file, c.join);
        ASSERT_FALSE(path.empty());
        // The fixture really holds joined packets.
        ASSERT_LE(CountAudioPackets(path), (before + c.join - 1) / c.join);
    }
    ASSERT_FALSE(path.empty());
    const long long reference = ReferenceBytes(path, c.rawFormat);
    ASSERT_GT(reference, 0);

    ASSERT_TRUE(m_engine.OpenInput(path));
    ASSERT_EQ(m_engine.m_audioOutFmt, c.expected);
    EXPECT_EQ(m_engine.m_audioOutChannels, 2);
    PacketPtr pkt(av_packet_alloc());
    long long total = 0;
    int largest = 0;
    auto takeAll = [&](int bytes) {
        while (bytes > 0) {
            EXPECT_EQ(m_engine.m_audioBufSize, bytes);
            EXPECT_EQ(m_engine.m_audioBufPos, 0);
            total += bytes;
            largest = std::max(largest, bytes);
            ASSERT_TRUE(m_engine.ReceiveAudioSamples(bytes));
        }
    };
    while (av_read_frame(m_engine.m_pInFmtCtx.get(), pkt.get()) >= 0) {
        if (pkt->stream_index == m_engine.m_audioStream) {
            int bytes = 0;
            ASSERT_TRUE(m_engine.DecodeAudioPacket(pkt.get(), bytes));
            takeAll(bytes);
        }
        av_packet_unref(pkt.get());
    }
    int bytes = 0;
    ASSERT_TRUE(m_engine.DecodeAudioPacket(nullptr, bytes)); // drain
    takeAll(bytes);
    ASSERT_TRUE(m_engine.DecodeAudioPacket(nullptr, bytes)); // a second drain is harmless
    EXPECT_EQ(bytes, 0);

    EXPECT_EQ(total, reference);
    EXPECT_LE(largest, CMediaEngine::kAudioBufBytes);
    if (c.join >= 100) {
        // Frames larger than the buffer were split, filling it to the brim.
        EXPECT_EQ(largest, CMediaEngine::kAudioBufBytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, DecodeAudioTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

LUMATRANS_DISPLAY_TEST_MAIN()
