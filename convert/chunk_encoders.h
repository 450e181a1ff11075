#pragma once
// The pictures of a conversion encoded in runs of whole GOPs on several
// encoders at once. An encoder that threads only by slices leaves
// processors idle while it does a picture's serial work; two encoders, each
// on its own run of pictures, keep them busy. Every run starts with a key
// picture on a fresh encoder and is drained at its end, so no picture refers
// to one of another run. The runs' packets reach the writer in the order of
// the runs: a later run's packets wait until the run before it is done.
//
// Threads: Put, Finish and Abort are the conversion thread's; each worker
// owns its encoder. The writer is called by the workers, one at a time
// (under m_orderMutex).
#include "convert/frame_queue.h"
#include "engine/ffmpeg_raii.h"
#include "engine/run_status.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CChunkEncoders {
public:
    // Opens a fresh encoder for a run whose first picture has this pts;
    // null when that fails.
    using Opener = std::function<CodecContextPtr(int64_t firstPts)>;
    // Writes one packet (timestamps in its time_base) and takes its
    // reference; Done, or the failure that ends the conversion.
    using Writer = std::function<CRunStatus(AVPacket*)>;

    // workers encoders at once, runs of runFrames pictures, up to
    // queueFrames pictures waiting for each encoder.
    CChunkEncoders(int workers, int64_t runFrames, size_t queueFrames, Opener open, Writer write);
    ~CChunkEncoders() { Abort(); }
    CChunkEncoders(const CChunkEncoders&) = delete;
    CChunkEncoders& operator=(const CChunkEncoders&) = delete;

    // Hands a picture (stamped with its pts) to the encoder of its run,
    // waiting for room. Done, or the failure that ended the encoding.
    CRunStatus Put(const AVFrame* picture);
    // No more pictures: every queued one is encoded, every run drained and
    // written in order, the workers joined. Returns the status.
    CRunStatus Finish();
    // A stop: DropWaiting, then Finish. Returns the status.
    CRunStatus Stop();
    // From now on the pictures still waiting for an encoder are dropped
    // (but the very first, so that the file has a picture); Finish then
    // drains only what each encoder was handed, and the file ends with the
    // earliest run that was cut short: the runs after it would leave a
    // hole, so they are not written. Does not wait.
    void DropWaiting() { m_bDropping = true; }
    // Drops what is queued, wakes and joins the workers. Runs written so
    // far stay written.
    void Abort();
    CRunStatus Status() const { return m_status.load(); }

private:
    struct Worker {
        explicit Worker(size_t capacity) : queue(capacity) {}
        CFrameQueue queue;
        std::thread thread;
    };
    // Packets of a run that may not be written yet.
    struct Pending {
        std::vector<PacketPtr> packets;
        bool done = false;
    };

    void Loop(size_t index);
    CRunStatus EncodeRun(AVCodecContext* ctx, int64_t run, const AVFrame* frame, AVPacket* pkt);
    CRunStatus Deliver(int64_t run, AVPacket* pkt);
    CRunStatus RunDone(int64_t run, bool cut);
    void Fail(CRunStatus status);
    void JoinAll();

    const int64_t m_runFrames;
    Opener m_open;
    Writer m_write;
    std::vector<std::unique_ptr<Worker>> m_workers;
    // The conversion thread's: pictures handed so far.
    int64_t m_handed = 0;
    std::atomic<CRunStatus> m_status{CRunStatus::Done};
    // Set by Stop before the workers are told the end: queued pictures are
    // dropped from then on.
    std::atomic<bool> m_bDropping{false};

    // The order of the runs: the run now being written, and the later ones'
    // packets and ends. Guarded by m_orderMutex; the writer is called under
    // it. m_lastRun: the run the file ends with, once one was cut short
    // (the last one, or the earliest one a stop cut); later runs' packets
    // are dropped.
    std::mutex m_orderMutex;
    int64_t m_writing = 0;
    int64_t m_lastRun = INT64_MAX;
    std::map<int64_t, Pending> m_pending;
};
