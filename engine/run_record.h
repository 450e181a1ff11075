#pragma once
// What outlives a run (play or conversion) and what the dialog reads of it:
// the run's number, how it ended, how far it got, the last command's report
// and the stops under way. The engine keeps one; each run and the input are
// given it, never the engine itself.
#include "engine/engine_report.h"
#include "engine/presentation_log.h"
#include "engine/run_status.h"

#include <atomic>
#include <cstdint>

struct CRunRecord {
    // ---- runs and reports: any thread
    // Number of the current run (play or conversion): raised by the
    // engine's RewindInput, which every start passes through, on the
    // dialog's thread; finished messages carry it. report has its own lock:
    // commands and the runs' threads write it, the dialog reads it.
    // playPosUs: written by the play threads (from the input's start), read
    // by the dialog. outputPosUs: the output's position (from the output's
    // start; the conversion's writers under its muxer lock, read by the
    // dialog).
    std::atomic<uint32_t> runNumber{0};
    CReportHolder report;
    std::atomic<int64_t> playPosUs{0};
    std::atomic<int64_t> outputPosUs{0};

    // ---- how the last runs ended and what they showed: atomics, read
    // anywhere
    // playStatus: set by the play run's reader at the run's end and by its
    // stop after the join, reset by its start. presentedPictures: written by
    // the video thread, reset by the play start before the threads exist.
    // convertStatus: the exit status of the last conversion thread;
    // convertShownPictures: the pictures its display feeder has shown
    // (reset by the conversion's start before its thread exists).
    std::atomic<CRunStatus> playStatus{CRunStatus::Done};
    std::atomic<int> presentedPictures{0};
    std::atomic<CRunStatus> convertStatus{CRunStatus::Done};
    std::atomic<int> convertShownPictures{0};
    // cutFromStart: the last conversion of a part read the input from its
    // start, as the input could not be moved to In (its decoding thread,
    // reset by its start before the thread exists).
    std::atomic<bool> cutFromStart{false};
    // cutHeldSoundUs: the most sound (of one soundtrack) that conversion held
    // back at once while it looked for the picture shown at In (its
    // decoding thread; reset by its start).
    std::atomic<int64_t> cutHeldSoundUs{0};
    // copyFromUs: where the last conversion's copied picture starts, from
    // the input's start, when that is a keyframe before In the output
    // shows (AV_NOPTS_VALUE: it starts at In, or no part was copied). Its
    // decoding thread; reset by its start.
    std::atomic<int64_t> copyFromUs{AV_NOPTS_VALUE};

    // ---- pictures presented in play mode, with their times (video thread
    // writes, anyone reads; own lock). Records only once enabled.
    CPresentationLog presentLog;

    // ---- stops that never wait on I/O (engine/io_interrupt.cpp)
    // ioStopSinceUs: when the stop under way began (monotonic microseconds;
    // 0: none). Written by the dialog's thread around the joins of a play
    // run's or a conversion's stop, and for good by the engine's release
    // (ioReleasing); read by whichever thread sits in the input's or the
    // output's I/O, through the interrupt callbacks. Atomics.
    std::atomic<int64_t> ioStopSinceUs{0};
    std::atomic<bool> ioReleasing{false};

    // Counts a picture the play run presented at pts (presentedPictures,
    // presentLog); the video thread.
    void NotePresented(int64_t pts)
    {
        presentLog.Note(pts);
        ++presentedPictures;
    }
};
