#pragma once
// Shows the conversion's newest picture from a thread of its own, never
// more often than the screen refreshes, and never making the conversion
// wait: handing a picture over only replaces the one waiting. A picture
// that was replaced before its turn is never scaled.
#include "engine/ffmpeg_raii.h"
#include "engine/picture_scale.h"
#include "engine/run_status.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class CConvertContext;

// Pictures a second worth showing while converting: no more than the screen
// refreshes (60 when unknown), nor than the video itself has (pictureUs, one
// picture's duration; ignored when unknown or below a few a second, so that
// a slide show converting fast still moves on screen).
double ShownPictureRate(double refreshHz, double pictureUs);

class CDisplayFeeder {
public:
    // Shows at most refreshHz pictures a second (60 when not above 0).
    CDisplayFeeder(CConvertContext& context, double refreshHz);
    ~CDisplayFeeder();
    CDisplayFeeder(const CDisplayFeeder&) = delete;
    CDisplayFeeder& operator=(const CDisplayFeeder&) = delete;

    // Hands over a reference to frame (a decoded picture of any geometry)
    // as the newest picture. Returns how showing the earlier pictures went:
    // Done, DisplayScaleFailed or DisplayFailed.
    CRunStatus Show(const AVFrame* frame);
    // Waits until the newest picture handed over is on screen; the status
    // as above.
    CRunStatus Finish();
    // A stop: the picture waiting to be shown is dropped (one being shown
    // is finished). Does not wait.
    void DropPending();

private:
    void Loop();
    CRunStatus Present(const AVFrame* frame);

    CConvertContext& m_e;
    const std::chrono::steady_clock::duration m_interval;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    FramePtr m_pNewest;      // guarded by m_mutex
    bool m_bPending = false; // guarded by m_mutex: m_pNewest waits to be shown
    bool m_bBusy = false;    // guarded by m_mutex: a picture is being shown
    bool m_bQuit = false;    // guarded by m_mutex
    CRunStatus m_status = CRunStatus::Done; // guarded by m_mutex
    // The feeder's thread only.
    FramePtr m_pShowing;
    CColourScaler m_scaler;
    CPicture m_half; // a picture shown at half its size or less, halved
    SDL_Rect m_shownRect{}; // where the last picture went in the area
    uint32_t m_shownGeneration = 0; // the area's size it went in at
    std::thread m_thread;
};
