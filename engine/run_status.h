#pragma once
// How a conversion's or a play run's thread ended. Each value has one
// meaning; the dialog's bottom line words each (app/report_line.cpp).
enum class CRunStatus : int {
    Done = 0,           // the input's end, or a stop
    InputFailed,        // reading the input gave up (a damaged file, a lost device)
    StepFailed,         // a frame, packet or converter could not be made, or a picture
                        // scaled or the sound resampled for the encoder
    EncoderFailed,      // an encoder could not be opened or refused a frame
    WriteFailed,        // the muxer refused a packet
    TrailerFailed,      // the file could not be finished
    DisplayScaleFailed, // a picture could not be scaled for the video area
    DisplayFailed,      // a picture could not be presented
    NothingWritten,     // not one packet reached the file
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
