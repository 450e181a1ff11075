#include "convert/chunk_encoders.h"
#include "convert/encode_steps.h"

#include <algorithm>

CChunkEncoders::CChunkEncoders(int workers, int64_t runFrames, size_t queueFrames, Opener open, Writer write)
    : m_runFrames(std::max<int64_t>(1, runFrames)), m_open(std::move(open)), m_write(std::move(write))
{
    for (int i = 0; i < std::max(1, workers); ++i)
        m_workers.push_back(std::make_unique<Worker>(std::max<size_t>(1, queueFrames)));
    // Started once every worker exists: a failing one aborts them all.
    for (size_t i = 0; i < m_workers.size(); ++i)
        m_workers[i]->thread = std::thread([this, i] { Loop(i); });
}

CRunStatus CChunkEncoders::Put(const AVFrame* picture)
{
    if (const CRunStatus status = m_status.load(); Failed(status))
        return status;
    CDecodedItem item;
    item.kind = CDecodedItem::kVideo;
    item.frame.reset(av_frame_clone(picture));
    if (!item.frame)
        return CRunStatus::StepFailed;
    const int64_t run = m_handed / m_runFrames;
    Worker& worker = *m_workers[static_cast<size_t>(run % static_cast<int64_t>(m_workers.size()))];
    if (!worker.queue.Put(std::move(item))) {
        const CRunStatus status = m_status.load();
        return Failed(status) ? status : CRunStatus::StepFailed;
    }
    ++m_handed;
    return CRunStatus::Done;
}

CRunStatus CChunkEncoders::Finish()
{
    // The end waits behind each worker's pictures; a failed stage has
    // aborted the queues and refuses it.
    for (auto& worker : m_workers)
        worker->queue.Put(CDecodedItem{});
    JoinAll();
    std::lock_guard<std::mutex> lock(m_orderMutex);
    // Every run that got a picture has been written by now.
    if (!Failed(m_status.load()) && !m_pending.empty())
        m_status = CRunStatus::EncoderFailed;
    return m_status.load();
}

CRunStatus CChunkEncoders::Stop()
{
    DropWaiting();
    return Finish();
}

void CChunkEncoders::Abort()
{
    for (auto& worker : m_workers)
        worker->queue.Abort();
    JoinAll();
}

void CChunkEncoders::JoinAll()
{
    for (auto& worker : m_workers)
        if (worker->thread.joinable())
            worker->thread.join();
}

void CChunkEncoders::Fail(CRunStatus status)
{
    CRunStatus none = CRunStatus::Done;
    m_status.compare_exchange_strong(none, status);
    // Wakes the conversion thread if it waits for room, and the others.
    for (auto& worker : m_workers)
        worker->queue.Abort();
}

void CChunkEncoders::Loop(size_t index)
{
    Worker& worker = *m_workers[index];
    const auto stride = static_cast<int64_t>(m_workers.size());
    // The run this worker does, its encoder and the pictures it has had.
    auto run = static_cast<int64_t>(index);
    CodecContextPtr ctx;
    int64_t inRun = 0;
    PacketPtr pkt(av_packet_alloc());
    if (!pkt) {
        Fail(CRunStatus::StepFailed);
        return;
    }
    for (;;) {
        CDecodedItem item;
        if (!worker.queue.Get(item))
            return;
        const bool end = item.kind == CDecodedItem::kEnd;
        // After a stop only the first picture of all is still encoded.
        if (!end && m_bDropping.load() && !(run == 0 && inRun == 0))
            continue;
        if (!end) {
            if (!ctx)
                ctx = m_open(item.frame->pts);
            if (!ctx) {
                Fail(CRunStatus::EncoderFailed);
                return;
            }
            if (const CRunStatus status = EncodeRun(ctx.get(), run, item.frame.get(), pkt.get()); Failed(status)) {
                Fail(status);
                return;
            }
            ++inRun;
        }
        // A run ends after its pictures, or early at the end of them all.
        if (ctx && (end || inRun == m_runFrames)) {
            CRunStatus status = EncodeRun(ctx.get(), run, nullptr, pkt.get());
            if (!Failed(status))
                status = RunDone(run, inRun < m_runFrames);
            if (Failed(status)) {
                Fail(status);
                return;
            }
            ctx.reset();
            run += stride;
            inRun = 0;
        }
        if (end)
            return;
    }
}

// Sends frame (null: drains the encoder) and delivers what comes out.
CRunStatus CChunkEncoders::EncodeRun(AVCodecContext* ctx, int64_t run, const AVFrame* frame, AVPacket* pkt)
{
    return SendAndReceive(ctx, frame, pkt, [&](AVPacket* out) {
        out->time_base = ctx->time_base;
        return Deliver(run, out);
    });
}

// Writes the packet now if its run is the one being written, else keeps it
// for when the runs before it are done.
CRunStatus CChunkEncoders::Deliver(int64_t run, AVPacket* pkt)
{
    std::lock_guard<std::mutex> lock(m_orderMutex);
    if (run > m_lastRun) {
        av_packet_unref(pkt);
        return CRunStatus::Done;
    }
    if (run == m_writing)
        return m_write(pkt);
    PacketPtr kept(av_packet_alloc());
    if (!kept)
        return CRunStatus::StepFailed;
    av_packet_move_ref(kept.get(), pkt);
    m_pending[run].packets.push_back(std::move(kept));
    return CRunStatus::Done;
}

// A run is drained: the runs after it that are ready follow it out. A run
// cut short ends the file: what was kept of later runs goes.
CRunStatus CChunkEncoders::RunDone(int64_t run, bool cut)
{
    std::lock_guard<std::mutex> lock(m_orderMutex);
    if (run > m_lastRun)
        return CRunStatus::Done;
    if (cut) {
        m_lastRun = run;
        m_pending.erase(m_pending.upper_bound(run), m_pending.end());
    }
    m_pending[run].done = true;
    for (;;) {
        auto current = m_pending.find(m_writing);
        if (current == m_pending.end() || !current->second.done)
            return CRunStatus::Done;
        m_pending.erase(current);
        ++m_writing;
        auto next = m_pending.find(m_writing);
        if (next == m_pending.end())
            return CRunStatus::Done;
        for (PacketPtr& pkt : next->second.packets)
            if (const CRunStatus status = m_write(pkt.get()); Failed(status))
                return status;
        next->second.packets.clear();
    }
}
