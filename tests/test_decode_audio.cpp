// Audio decoding: every frame of every packet comes out, interleaved, and
// never more than the PCM buffer holds at a time.
#include "engine/media_engine.h"
#include "tests/support/device_sound.h"
#include "tests/support/display_main.h"
#include "tests/support/engine_area.h"
#include "tests/support/join_packets.h"
#include "tests/support/media.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {
struct AudioCase {
    const char* name;
    const char* file;
    const char* args;
    int join; // packets joined into one (1: as made)
};

const AudioCase kCases[] = {
    {"AacPlanarFloat", "aac.m4a", "-f lavfi -i sine=d=1.5 -ac 2 -c:a aac", 1},
    {"Mp3PlanarFloat", "mp3.mp3", "-f lavfi -i sine=d=1.5 -ac 2 -c:a libmp3lame", 1},
    {"VorbisPlanarFloat", "vorbis.ogg", "-f lavfi -i sine=d=1.5 -ac 2 -c:a libvorbis", 1},
    {"Mp2SeveralFramesPerPacket", "mp2.nut", "-f lavfi -i sine=d=1.5 -ac 2 -c:a mp2", 3},
    {"PcmFramesLargerThanTheBuffer", "pcm32.nut", "-f lavfi -i sine=d=1.5:sample_rate=48000 -ac 2 -c:a pcm_s32le",
     200},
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
    // The buffer holds the decoder's own samples, interleaved: the format,
    // channels and rate ffprobe reports for the stream.
    const AVSampleFormat decoded = av_get_sample_fmt(Probe(path, "stream=sample_fmt", "a:0").c_str());
    ASSERT_NE(decoded, AV_SAMPLE_FMT_NONE);
    const AVSampleFormat packed = av_get_packed_sample_fmt(decoded);
    const int channels = std::atoi(Probe(path, "stream=channels", "a:0").c_str());
    const int rate = std::atoi(Probe(path, "stream=sample_rate", "a:0").c_str());
    const char* raw = RawFormatForSample(packed);
    ASSERT_NE(raw, nullptr) << av_get_sample_fmt_name(packed);
    const long long reference = ReferenceBytes(path, raw);
    ASSERT_GT(reference, 0);

    ASSERT_TRUE(m_engine->OpenInput(path));
    const CMediaEngine::PcmFormat pcm = m_engine->AudioOutputFormat();
    ASSERT_EQ(pcm.format, packed) << av_get_sample_fmt_name(pcm.format);
    EXPECT_EQ(pcm.channels, channels);
    EXPECT_EQ(pcm.rate, rate);
    const int frameBytes = channels * av_get_bytes_per_sample(packed);
    PacketPtr pkt(av_packet_alloc());
    long long total = 0;
    int largest = 0;
    // Each buffer's timestamp carries on from where the one before ended
    // (the sound has no gaps): timestamps travel with the samples.
    int64_t nextPts = AV_NOPTS_VALUE;
    const int64_t sampleUs = AV_TIME_BASE / rate + 1;
    auto takeAll = [&](int bytes) {
        while (bytes > 0) {
            ASSERT_EQ(bytes % frameBytes, 0);
            ASSERT_NE(m_engine->AudioBufferPts(), AV_NOPTS_VALUE);
            if (nextPts != AV_NOPTS_VALUE) {
                EXPECT_NEAR(static_cast<double>(m_engine->AudioBufferPts()), static_cast<double>(nextPts),
                            static_cast<double>(sampleUs))
                    << "after " << total << " bytes";
            }
            nextPts = m_engine->AudioBufferPts() + av_rescale(bytes / frameBytes, AV_TIME_BASE, rate);
            total += bytes;
            largest = std::max(largest, bytes);
            ASSERT_TRUE(m_engine->ReceiveAudioSamples(bytes));
        }
    };
    while (m_engine->ReadInputPacket(pkt.get()) > 0) {
        if (pkt->stream_index == m_engine->AudioStreamIndex()) {
            int bytes = 0;
            ASSERT_TRUE(m_engine->DecodeAudioPacket(pkt.get(), bytes));
            takeAll(bytes);
        }
        av_packet_unref(pkt.get());
    }
    int bytes = 0;
    ASSERT_TRUE(m_engine->DecodeAudioPacket(nullptr, bytes)); // drain
    takeAll(bytes);
    ASSERT_TRUE(m_engine->DecodeAudioPacket(nullptr, bytes)); // a second drain is harmless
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
