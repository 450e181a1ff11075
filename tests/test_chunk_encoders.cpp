// Pictures encoded in runs of whole GOPs on two encoders at once: the file
// the runs make is one valid stream whose every picture decodes (with the
// ffmpeg command line) to its own source picture at its own time, also when
// a later run finishes first; a failing writer or encoder ends the encoding
// without a hang, and nothing of a run is written out of order. Also the
// plan that decides on runs.
#include "convert/chunk_encoders.h"
#include "convert/chunk_plan.h"
#include "engine/ffmpeg_raii.h"
#include "tests/support/media.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/imgutils.h>
}

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

namespace {
constexpr int kW = 176;
constexpr int kH = 144;
constexpr int kGop = 12;

// Picture i: a smooth background that drifts and a bright square that
// moves 5 pixels a picture, so that each picture differs clearly from its
// neighbours while staying easy to predict.
FramePtr SourcePicture(int i)
{
    FramePtr f(av_frame_alloc());
    f->format = AV_PIX_FMT_YUV420P;
    f->width = kW;
    f->height = kH;
    if (av_frame_get_buffer(f.get(), 0) < 0)
        return nullptr;
    const int sx = (i * 5) % (kW - 32);
    const int sy = 16 + (i * 3) % (kH - 48);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const bool square = x >= sx && x < sx + 32 && y >= sy && y < sy + 32;
            f->data[0][y * f->linesize[0] + x] = static_cast<uint8_t>(square ? 220 : 40 + (x + y + 2 * i) % 120);
        }
    for (int p = 1; p < 3; ++p)
        for (int y = 0; y < kH / 2; ++y)
            for (int x = 0; x < kW / 2; ++x)
                f->data[p][y * f->linesize[p] + x] = static_cast<uint8_t>(p == 1 ? 100 + x / 2 : 150 - y / 2);
    f->pts = i;
    return f;
}

double LumaPsnr(const uint8_t* decoded, const AVFrame* source)
{
    double sum = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const double d = decoded[y * kW + x] - source->data[0][y * source->linesize[0] + x];
            sum += d * d;
        }
    const double mse = sum / (kW * kH);
    return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

struct Codec {
    const char* encoder;
    const char* muxer;
    const char* ext;
};

// An encoder as a conversion sets one up: fixed quantiser, B-frames, one
// slice.
CodecContextPtr OpenEncoder(const AVCodec* codec, bool globalHeader)
{
    CodecContextPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx)
        return nullptr;
    ctx->width = kW;
    ctx->height = kH;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->time_base = AVRational{1, 25};
    ctx->framerate = AVRational{25, 1};
    ctx->gop_size = kGop;
    ctx->max_b_frames = 2;
    ctx->flags |= AV_CODEC_FLAG_QSCALE | (globalHeader ? AV_CODEC_FLAG_GLOBAL_HEADER : 0);
    ctx->global_quality = 4 * FF_QP2LAMBDA;
    ctx->thread_count = 1;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0)
        return nullptr;
    return ctx;
}

// A file with one video stream described by a first encoder; the runs'
// packets are written into it.
class COutput {
public:
    bool Open(const Codec& c, const std::string& path)
    {
        m_codec = avcodec_find_encoder_by_name(c.encoder);
        AVFormatContext* oc = nullptr;
        if (!m_codec || avformat_alloc_output_context2(&oc, nullptr, c.muxer, path.c_str()) < 0)
            return false;
        m_oc.reset(oc);
        m_globalHeader = (oc->oformat->flags & AVFMT_GLOBALHEADER) != 0;
        const CodecContextPtr first = OpenEncoder(m_codec, m_globalHeader);
        AVStream* st = avformat_new_stream(oc, nullptr);
        if (!first || !st || avcodec_parameters_from_context(st->codecpar, first.get()) < 0)
            return false;
        st->time_base = first->time_base;
        st->avg_frame_rate = first->framerate;
        AVIOContext* io = nullptr;
        if (avio_open(&io, path.c_str(), AVIO_FLAG_WRITE) < 0)
            return false;
        m_io.reset(io);
        oc->pb = io;
        return avformat_write_header(oc, nullptr) >= 0;
    }
    CodecContextPtr NewEncoder() const { return OpenEncoder(m_codec, m_globalHeader); }
    CRunStatus Write(AVPacket* pkt)
    {
        AVStream* st = m_oc->streams[0];
        pkt->stream_index = 0;
        av_packet_rescale_ts(pkt, pkt->time_base, st->time_base);
        // dts must rise from packet to packet across the runs.
        if (pkt->dts != AV_NOPTS_VALUE) {
            if (m_lastDts != AV_NOPTS_VALUE && pkt->dts <= m_lastDts)
                ++m_dtsFaults;
            m_lastDts = pkt->dts;
        }
        ++m_packets;
        return av_interleaved_write_frame(m_oc.get(), pkt) < 0 ? CRunStatus::WriteFailed : CRunStatus::Done;
    }
    bool Close()
    {
        const bool ok = av_write_trailer(m_oc.get()) >= 0;
        m_oc.reset();
        m_io.reset();
        return ok;
    }
    int m_packets = 0;
    int m_dtsFaults = 0;

private:
    const AVCodec* m_codec = nullptr;
    bool m_globalHeader = false;
    OutputFormatPtr m_oc;
    AvioPtr m_io;
    int64_t m_lastDts = AV_NOPTS_VALUE;
};

// The pictures the ffmpeg command line decodes from the file, raw 4:2:0.
std::vector<std::vector<uint8_t>> DecodedPictures(const std::string& path, std::string& errors)
{
    const std::string raw = path + ".yuv";
    const std::string err = path + ".err";
    RunCommand("ffmpeg -nostdin -y -v error -i " + ShellQuote(path) + " -f rawvideo -pix_fmt yuv420p " +
               ShellQuote(raw) + " 2> " + ShellQuote(err));
    std::ifstream e(err);
    errors.assign(std::istreambuf_iterator<char>(e), std::istreambuf_iterator<char>());
    std::ifstream in(raw, std::ios::binary);
    const std::vector<uint8_t> all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const size_t size = kW * kH * 3 / 2;
    std::vector<std::vector<uint8_t>> pictures;
    for (size_t at = 0; at + size <= all.size(); at += size)
        pictures.emplace_back(all.begin() + static_cast<ptrdiff_t>(at), all.begin() + static_cast<ptrdiff_t>(at + size));
    return pictures;
}

// Encodes count source pictures in runs and returns the file's path.
std::string EncodeInRuns(const Codec& c, int count, int64_t runFrames, size_t queue, const std::string& name,
                         COutput& out, CRunStatus& status, const CChunkEncoders::Opener& opener = nullptr)
{
    const std::string path = TestDir() + "/" + name + "." + c.ext;
    if (!out.Open(c, path))
        return {};
    CChunkEncoders::Opener open = opener ? opener : [&out](int64_t) { return out.NewEncoder(); };
    CChunkEncoders runs(2, runFrames, queue, open, [&out](AVPacket* pkt) { return out.Write(pkt); });
    status = CRunStatus::Done;
    for (int i = 0; i < count && status == CRunStatus::Done; ++i) {
        const FramePtr f = SourcePicture(i);
        status = f ? runs.Put(f.get()) : CRunStatus::StepFailed;
    }
    const CRunStatus finished = runs.Finish();
    KeepFirst(status, finished);
    out.Close();
    return path;
}

void PrintTo(const Codec& c, std::ostream* os)
{
    *os << c.encoder;
}

class ChunkEncoders : public ::testing::TestWithParam<Codec> {};
} // namespace

TEST_P(ChunkEncoders, RunsMakeOneStreamOfEveryPictureInItsPlace)
{
    const Codec c = GetParam();
    // Runs of two GOPs, the last one short; and fewer pictures than a run.
    struct Case {
        int count;
        int64_t runFrames;
        size_t queue;
    };
    for (const Case k : {Case{5 * kGop + 7, 2 * kGop, kGop + 2}, Case{kGop - 3, 2 * kGop, 4}}) {
        SCOPED_TRACE(std::string(c.encoder) + " " + std::to_string(k.count) + " pictures");
        COutput out;
        CRunStatus status = CRunStatus::StepFailed;
        const std::string path =
            EncodeInRuns(c, k.count, k.runFrames, k.queue, std::string("runs_") + c.encoder + std::to_string(k.count),
                         out, status);
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(status, CRunStatus::Done);
        EXPECT_EQ(out.m_dtsFaults, 0) << "a run's packets went out before the run ahead of it had ended";

        std::string errors;
        const auto pictures = DecodedPictures(path, errors);
        EXPECT_EQ(errors, "") << "the decoder complained";
        ASSERT_EQ(static_cast<int>(pictures.size()), k.count);
        // Each decoded picture is its own source picture, closer to it than
        // to its neighbours, and close in itself.
        for (int i = 0; i < k.count; ++i) {
            double best = -1;
            int bestAt = -1;
            for (int j = std::max(0, i - 2); j <= std::min(k.count - 1, i + 2); ++j) {
                const double psnr = LumaPsnr(pictures[i].data(), SourcePicture(j).get());
                if (psnr > best) {
                    best = psnr;
                    bestAt = j;
                }
            }
            EXPECT_EQ(bestAt, i) << "picture " << i;
            EXPECT_GT(best, 30.0) << "picture " << i;
        }
        // A key picture starts every run (ffprobe's own flags).
        std::string flags;
        RunCommand("ffprobe -v error -select_streams v -show_entries packet=pts,flags -of csv=p=0 " + ShellQuote(path),
                   &flags);
        int keys = 0;
        for (size_t at = flags.find(",K"); at != std::string::npos; at = flags.find(",K", at + 1))
            ++keys;
        EXPECT_GE(keys, static_cast<int>((k.count + k.runFrames - 1) / k.runFrames));
    }
}

INSTANTIATE_TEST_SUITE_P(Encoders, ChunkEncoders,
                         ::testing::Values(Codec{"mpeg4", "mp4", "mp4"}, Codec{"mpeg2video", "mpegts", "ts"},
                                           Codec{"mpeg1video", "mpeg", "mpg"}),
                         [](const auto& info) { return std::string(info.param.encoder); });

TEST(ChunkEncodersOrder, ALaterRunThatEndsFirstWaitsForTheOneAhead)
{
    // The first run's encoder opens late, so the second run is done first.
    const Codec c{"mpeg4", "mp4", "mp4"};
    COutput out;
    CRunStatus status = CRunStatus::StepFailed;
    std::atomic<bool> secondOpened{false};
    const CChunkEncoders::Opener slowFirst = [&out, &secondOpened](int64_t firstPts) {
        if (firstPts == 0) {
            for (int i = 0; i < 200 && !secondOpened; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        } else {
            secondOpened = true;
        }
        return out.NewEncoder();
    };
    const std::string path = EncodeInRuns(c, 3 * kGop, kGop, kGop, "late_first", out, status, slowFirst);
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(secondOpened);
    EXPECT_EQ(status, CRunStatus::Done);
    EXPECT_EQ(out.m_dtsFaults, 0);
    std::string errors;
    EXPECT_EQ(DecodedPictures(path, errors).size(), static_cast<size_t>(3 * kGop));
    EXPECT_EQ(errors, "");
}

TEST(ChunkEncodersFailure, AFailureEndsTheEncodingAndKeepsTheRunsBeforeIt)
{
    const Codec c{"mpeg4", "mp4", "mp4"};
    // The writer refuses the 31st packet; the encoder of the third run
    // cannot be opened. Either way the status says so, Put stops taking
    // pictures, every thread ends, and what was written is in order.
    struct Case {
        const char* what;
        int refuseAt;       // packets before the writer refuses, -1 never
        int64_t failRunPts; // the run whose encoder fails to open, -1 none
        CRunStatus status;
    };
    for (const Case k : {Case{"writer", 30, -1, CRunStatus::WriteFailed}, Case{"encoder", -1, 2 * kGop, CRunStatus::EncoderFailed}}) {
        SCOPED_TRACE(k.what);
        const std::string path = TestDir() + "/fail_" + k.what + ".mp4";
        COutput out;
        ASSERT_TRUE(out.Open(c, path));
        std::atomic<int> written{0};
        CChunkEncoders runs(
            2, kGop, 4,
            [&](int64_t firstPts) { return firstPts == k.failRunPts ? nullptr : out.NewEncoder(); },
            [&](AVPacket* pkt) {
                if (k.refuseAt >= 0 && written.load() >= k.refuseAt) {
                    av_packet_unref(pkt);
                    return CRunStatus::WriteFailed;
                }
                ++written;
                return out.Write(pkt);
            });
        CRunStatus status = CRunStatus::Done;
        int put = 0;
        for (; put < 40 * kGop && status == CRunStatus::Done; ++put)
            status = runs.Put(SourcePicture(put).get());
        const CRunStatus finished = runs.Finish();
        EXPECT_EQ(finished, k.status);
        EXPECT_LT(put, 40 * kGop) << "pictures were still taken after the failure";
        EXPECT_EQ(out.m_dtsFaults, 0);
        out.Close();
        // Nothing of the failing run or after it; what is there decodes.
        std::string errors;
        const size_t decoded = DecodedPictures(path, errors).size();
        EXPECT_EQ(errors, "");
        if (k.failRunPts >= 0) {
            EXPECT_LE(decoded, static_cast<size_t>(k.failRunPts));
        }
    }
}

TEST(ChunkEncodersStop, AbortWhileTheEncodersAreBusyReturnsPromptly)
{
    const Codec c{"mpeg4", "mp4", "mp4"};
    COutput out;
    ASSERT_TRUE(out.Open(c, TestDir() + "/abort.mp4"));
    std::atomic<bool> release{false};
    auto runs = std::make_unique<CChunkEncoders>(
        2, kGop, 4, [&out](int64_t) { return out.NewEncoder(); },
        [&](AVPacket* pkt) {
            // A writer that stalls, like a slow disk, until the test lets go.
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return out.Write(pkt);
        });
    // A feeder that fills both queues and then waits for room.
    std::thread feeder([&] {
        for (int i = 0; i < 10 * kGop; ++i)
            if (runs->Put(SourcePicture(i).get()) != CRunStatus::Done)
                return;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        release = true;
    });
    const auto start = std::chrono::steady_clock::now();
    runs->Abort();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    feeder.join();
    releaser.join();
    std::printf("abort took %.3f s\n", took);
    EXPECT_LT(took, 5.0);
    runs.reset();
    out.Close();
}

TEST(ChunkEncodersStop, AStopDropsWaitingPicturesAndLeavesNoHole)
{
    // Three runs handed over while the first one's writer is held up (a
    // slow disk): the stop drops what waits, the first run ends where its
    // encoder got to, and the runs after it, which would leave a hole, are
    // not written. A stop before any picture was encoded keeps the first.
    const Codec c{"mpeg4", "mp4", "mp4"};
    struct Case {
        const char* what;
        bool holdWriter;
        size_t least, most; // decoded pictures
    };
    constexpr int kHanded = 2 * kGop + 6;
    for (const Case k : {Case{"writer held", true, 1, kGop - 1}, Case{"nothing encoded yet", false, 1, 1}}) {
        SCOPED_TRACE(k.what);
        const std::string path = TestDir() + "/stop_" + std::to_string(k.holdWriter) + ".mp4";
        COutput out;
        ASSERT_TRUE(out.Open(c, path));
        std::mutex mutex;
        std::condition_variable cond;
        bool writing = false, release = !k.holdWriter;
        CChunkEncoders runs(
            2, kGop, kHanded, [&out](int64_t) { return out.NewEncoder(); },
            [&](AVPacket* pkt) {
                std::unique_lock<std::mutex> lock(mutex);
                writing = true;
                cond.notify_all();
                cond.wait(lock, [&] { return release; });
                return out.Write(pkt);
            });
        if (!k.holdWriter)
            runs.DropWaiting();
        for (int i = 0; i < kHanded; ++i)
            ASSERT_EQ(runs.Put(SourcePicture(i).get()), CRunStatus::Done);
        if (k.holdWriter) {
            // The first run's first packet is being written; the stop comes
            // while the rest of its pictures wait.
            std::unique_lock<std::mutex> lock(mutex);
            ASSERT_TRUE(cond.wait_for(lock, std::chrono::seconds(60), [&] { return writing; }));
            runs.DropWaiting();
            release = true;
            cond.notify_all();
        }
        EXPECT_EQ(runs.Stop(), CRunStatus::Done);
        EXPECT_EQ(out.m_dtsFaults, 0);
        ASSERT_TRUE(out.Close());

        std::string errors;
        const auto pictures = DecodedPictures(path, errors);
        EXPECT_EQ(errors, "");
        EXPECT_GE(pictures.size(), k.least);
        EXPECT_LE(pictures.size(), k.most);
        // From the first picture on, without a gap: each is its own source.
        for (size_t i = 0; i < pictures.size(); ++i)
            EXPECT_GT(LumaPsnr(pictures[i].data(), SourcePicture(static_cast<int>(i)).get()), 30.0) << i;
    }
}

TEST(ChunkPlanRules, RunsOnlyForSliceThreadedEncodersWithRoomInMemory)
{
    const size_t hd = 1280 * 720 * 3 / 2;  // a 4:2:0 picture of 1280x720
    const size_t cif = 352 * 288 * 3 / 2;  // and of 352x288
    struct Case {
        const char* encoder;
        int processors;
        int gop;
        size_t bytes;
        int workers;
    };
    const Case cases[] = {
        // Slice threads on two or more processors: runs of whole GOPs, a
        // GOP larger than a run's bytes alone, many small ones together.
        {"mpeg4", 2, 12, hd, 2},
        {"mpeg2video", 8, 12, hd, 2},
        {"mpeg1video", 2, 12, cif, 2},
        // Every picture a key picture: runs of single pictures.
        {"mpeg4", 2, 0, hd, 2},
        {"mpeg4", 2, 1, 1000, 2},
        // A GOP over the most a run may hold, one processor, other
        // threading: one encoder.
        {"mpeg4", 2, static_cast<int>(kChunkMostRunBytes / hd) + 1, hd, 0},
        {"mpeg4", 1, 12, hd, 0},
        {"ffvhuff", 2, 12, hd, 0},
        {"libx264", 2, 12, hd, 0},
        {"mp2", 2, 12, hd, 0},
    };
    for (const Case& k : cases) {
        const AVCodec* enc = avcodec_find_encoder_by_name(k.encoder);
        if (!enc) {
            std::printf("%s not in this FFmpeg\n", k.encoder);
            continue;
        }
        const ChunkPlan plan = PlanChunks(enc, k.processors, k.gop, k.bytes);
        SCOPED_TRACE(std::string(k.encoder) + " gop " + std::to_string(k.gop));
        EXPECT_EQ(plan.workers, k.workers);
        if (plan.workers == 0) {
            EXPECT_EQ(plan.runFrames, 0);
        } else {
            // A run is whole GOPs, at least one; as many as fit the run's
            // bytes and frame count, and no more.
            const int64_t gop = std::max(1, k.gop);
            EXPECT_EQ(plan.runFrames % gop, 0);
            EXPECT_GE(plan.runFrames, gop);
            if (plan.runFrames > gop) {
                EXPECT_LE(static_cast<size_t>(plan.runFrames) * k.bytes, kChunkRunBytes);
                EXPECT_LE(plan.runFrames, kChunkMostRunFrames);
            }
            EXPECT_TRUE(static_cast<size_t>(plan.runFrames + gop) * k.bytes > kChunkRunBytes ||
                        plan.runFrames + gop > kChunkMostRunFrames)
                << "room for another GOP in a run of " << plan.runFrames;
            // Enough waiting for the other encoder to start its run while
            // one finishes, and never a whole run more.
            EXPECT_GE(static_cast<int64_t>(plan.queueFrames) * 2, plan.runFrames);
            EXPECT_LE(static_cast<int64_t>(plan.queueFrames), plan.runFrames + 2);
        }
    }
    EXPECT_EQ(PlanChunks(nullptr, 2, 12, hd).workers, 0);
}
