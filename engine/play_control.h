#pragma once
// What the engine asks of a play run. The run itself (playback/'s
// CPlayback) is made by MakePlayback, which playback/ defines: the engine
// knows the run by this face only, and the run knows the input, the video
// area and the record it is given, never the engine.
#include "engine/run_status.h"

#include <SDL_audio.h>

#include <cstdint>
#include <memory>

class CMediaInput;
class CVideoArea;
struct CRunRecord;

class CPlayControl {
public:
    virtual ~CPlayControl() = default;

    // Starts the run's threads and its audio device; the dialog's thread,
    // once the input was rewound for it. Started: the run is on. Refused:
    // nothing was started (the run is dropped). Failed: some of it started
    // and must be stopped.
    enum class StartResult { Started, Refused, Failed };
    virtual StartResult Start() = 0;
    // Stops the run, joins its threads, closes its device and gives the
    // input its own soundtrack's decoder back; the dialog's thread.
    virtual void Stop() = 0;
    // Closes the run's audio device once, from whichever thread asks first.
    virtual void CloseAudioDevice() = 0;
    // The run's first failure, Done for a run that reached its end or was
    // stopped.
    virtual CRunStatus Status() const = 0;

    // What the run is at: the dialog's thread. A run that has ended by
    // itself is answered for until it is joined.
    virtual bool Running() const = 0;
    virtual bool ThreadsRecorded() const = 0;
    virtual bool AudioDeviceOpen() const = 0;
    virtual SDL_AudioSpec AudioDeviceSpec() const = 0;
    virtual long long AudioBytesHanded() const = 0;
    virtual int QueuedPackets() = 0;

    // Pause, seeks and soundtracks of a run that is on (the engine's
    // PausePlayback, SeekPlayback, SeekPlaybackBy, SwitchAudioTrack say
    // what each does); the dialog's thread. A run started with marks plays
    // the part between them: from the picture shown at In (the latest at or
    // before it; an input that cannot be moved to a time plays from its
    // start) to the last picture before Out, where it ends by itself as at
    // the end of the file. Its seeks stay within the part: to In or before
    // it (Home) shows the picture shown at In, to Out or past it ends the
    // part there. Resuming after picture steps goes on from the picture on
    // screen.
    virtual bool Pause(bool paused) = 0;
    virtual bool Paused() = 0;
    virtual bool Seek(int64_t targetUs) = 0;
    virtual bool SeekBy(int64_t offsetUs) = 0;
    // While paused: shows the next decoded picture (forward) or the one
    // before the picture on screen; steps asked for in quick succession are
    // taken one after the other, each from where the one before landed. At
    // the first picture (of a part: the one shown at In) a step back stays,
    // at the last a step forward. The sound stays paused. False when the run
    // is not paused or has no pictures.
    virtual bool StepPicture(bool forward) = 0;
    virtual int SeeksDone() = 0;
    virtual int SeeksFailed() = 0;
    virtual int PlayedAudioTrack() const = 0;
    virtual bool SwitchAudioTrack() = 0;
};

// A new play run numbered runNumber of input, shown in area, noting what
// outlives it in record (playback/playback.cpp).
std::unique_ptr<CPlayControl> MakePlayback(CMediaInput& input, CVideoArea& area, CRunRecord& record,
                                           uint32_t runNumber);
