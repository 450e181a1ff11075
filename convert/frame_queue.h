#pragma once
// The small bounded queue between the conversion's decoding thread and its
// encoding thread. It carries decoded frames by reference (never copied),
// stamped on the input's timeline, in the order the packets came; the last
// item says how the input ended. A stop wakes every waiter.
#include "engine/ffmpeg_raii.h"
#include "engine/run_status.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

struct CDecodedItem {
    enum Kind { kVideo, kAudio, kEnd };
    Kind kind = kEnd;
    FramePtr frame;                 // kVideo / kAudio
    int64_t ptsUs = AV_NOPTS_VALUE; // AV_TIME_BASE units, the input's own timeline
    int track = 0;                  // kAudio: the soundtrack (the conversion's index)
    CRunStatus status = CRunStatus::Done; // kEnd: how decoding ended
    bool endOfInput = false;        // kEnd: the input was read to its end
    bool reachedOut = false;        // kEnd: ... or to the cut's Out
};

class CFrameQueue {
public:
    explicit CFrameQueue(size_t capacity) : m_capacity(capacity) {}

    // Waits for room, then takes item over. False once the queue is aborted
    // (the item is dropped).
    bool Put(CDecodedItem&& item);
    // Waits for an item. False once the queue is aborted.
    bool Get(CDecodedItem& item);
    // Wakes every waiter and drops what is queued; later calls fail at once.
    void Abort();

private:
    const size_t m_capacity;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<CDecodedItem> m_items; // guarded by m_mutex
    bool m_bAborted = false;          // guarded by m_mutex
};
