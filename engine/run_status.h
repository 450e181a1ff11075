#pragma once
// How a conversion's or a play run's thread ended. Each value has one
// meaning; the dialog's bottom line words each (app/report_line.cpp). The
// numbers are the thread's exit codes.
enum class CRunStatus : int {
    Done = 0,                // the input's end, or a stop
    InputFailed = -1,        // reading the input gave up (a damaged file, a lost device)
    StepFailed = -3,         // a frame, packet or converter could not be made, a picture
                             // scaled or the sound resampled for the encoder, or the sound
                             // decoded for the audio device
    EncoderFailed = -4,      // an encoder could not be opened or refused a frame
    WriteFailed = -5,        // the muxer refused a packet
    DisplayScaleFailed = -6, // a picture could not be scaled for the video area
    DisplayFailed = -7,      // a picture could not be presented
    NothingWritten = -8,     // not one packet reached the file
    TrailerFailed = -9,      // the file could not be finished
};

inline bool Failed(CRunStatus status)
{
    return status != CRunStatus::Done;
}

// The first failure is the one to report: a later one never replaces it.
inline void KeepFirst(CRunStatus& status, CRunStatus next)
{
    if (status == CRunStatus::Done)
        status = next;
}
