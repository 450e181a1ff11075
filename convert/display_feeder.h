#pragma once
// Shows the conversion's pictures from a thread of its own, in order and
// every one of them, so that showing one picture overlaps encoding the
// next. At most one picture waits; the conversion waits for it to be shown
// before it hands over the next.
#include "engine/picture.h"

#include <condition_variable>
#include <mutex>
#include <thread>

class CMediaEngine;

class CDisplayFeeder {
public:
    explicit CDisplayFeeder(CMediaEngine& engine);
    ~CDisplayFeeder();
    CDisplayFeeder(const CDisplayFeeder&) = delete;
    CDisplayFeeder& operator=(const CDisplayFeeder&) = delete;

    // Hands over a copy of picture (the decoder's geometry) once the one
    // before is shown. Returns how showing the earlier pictures went: 0, -6
    // (no display scaler or no rows converted) or -7 (not presented).
    int Show(const CPicture& picture);
    // Waits until every picture handed over is shown; the status as above.
    int Finish();

private:
    void Loop();
    int Present();

    CMediaEngine& m_e;
    CPicture m_copy;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_bPending = false; // guarded by m_mutex
    bool m_bQuit = false;    // guarded by m_mutex
    int m_status = 0;        // guarded by m_mutex
    std::thread m_thread;
};
