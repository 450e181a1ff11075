#pragma once
// The conversion's audio side on a thread of its own: the encoding thread
// hands the decoded audio frames over in their order, and resampling and
// encoding the sound no longer hold up the pictures. The frames are passed
// by reference through a small queue; a stop or a failure on either side
// wakes both.
#include "convert/frame_queue.h"
#include "engine/run_status.h"

#include <atomic>
#include <functional>
#include <thread>

class CAudioStage {
public:
    // Handles one frame (its timestamp on the input's timeline); Done, or
    // the failure that ends the stage.
    using Handler = std::function<CRunStatus(const AVFrame*, int64_t)>;

    CAudioStage(size_t capacity, Handler handler);
    ~CAudioStage() { Abort(); }
    CAudioStage(const CAudioStage&) = delete;
    CAudioStage& operator=(const CAudioStage&) = delete;

    // Waits for room, then takes the frame over. False once the stage has
    // ended (a failure: Status() says which, or an abort).
    bool Put(CDecodedItem&& item);
    // No more frames: waits until every queued one is handled and the
    // thread has ended. Returns the stage's status.
    CRunStatus Finish();
    // Drops what is queued, wakes the thread and waits for its end.
    void Abort();
    // Done, or the handler's failure that ended the stage. Read after Put
    // fails or after Finish/Abort.
    CRunStatus Status() const { return m_status.load(); }

private:
    void Loop();

    CFrameQueue m_queue;
    Handler m_handler;
    std::atomic<CRunStatus> m_status{CRunStatus::Done};
    std::thread m_thread;
};
