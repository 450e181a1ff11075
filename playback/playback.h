#pragma once
// One play run: its threads and flags, its clock and packet queues, the
// audio device it opened and the audio callback's own state, and its
// operations: start, stop, pause, seek, soundtrack switch. The engine's
// StartPlayback makes it before the run's threads exist; it goes only once
// they are joined and the device is closed (Stop), so nothing of a run
// outlives it but what it notes in the record.
#include "engine/ffmpeg_raii.h"
#include "engine/media_input.h"
#include "engine/packet_queue.h"
#include "engine/play_control.h"
#include "engine/run_flag.h"
#include "engine/run_record.h"
#include "engine/run_status.h"
#include "engine/sdl_raii.h"
#include "engine/video_area.h"
#include "platform/critical_section.h"
#include "playback/master_clock.h"
#include "playback/play_run.h"

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class CPlayback : public CPlayControl {
public:
    CPlayback(CMediaInput& input, CVideoArea& area, CRunRecord& record, uint32_t runNumber)
        : m_input(input), m_area(area), m_record(record), m_playRunNumber(runNumber)
    {
    }
    // Stops and joins what is left of the run.
    ~CPlayback() override { Halt(); }
    CPlayback(const CPlayback&) = delete;
    CPlayback& operator=(const CPlayback&) = delete;

    // ---- start and stop (playback_control.cpp, playback.cpp)
    // The run's state is set before the threads exist, so that a stop that
    // comes at once is never lost; a run that plays no stream at all ends
    // at once, with its message.
    StartResult Start() override;
    // Halt, then the input's own soundtrack's decoder goes back to it.
    void Stop() override;
    // Wakes every waiter (the reader in a full queue or at the run's end,
    // the video thread in its queue, its wait for the clock or its pause,
    // the audio callback in its queue), closes the device and joins both
    // threads; the dialog's thread. Harmless when the run has ended or was
    // stopped.
    void Halt();
    // Opens the device for the input's PCM, with the run as the callback's
    // userdata, and starts it; the dialog's thread.
    bool OpenAudioDevice();
    // Closes the device once, from whichever thread asks first; SDL's audio
    // thread has returned for good when this returns.
    void CloseAudioDevice() override;
    bool AudioDeviceOpen() const override;
    // m_bReading or m_bPlaying is raised.
    bool Running() const override;
    // The run's first failure (the reader's, the video thread's or the
    // audio callback's), Done for a run that reached its end or was
    // stopped.
    CRunStatus Status() const override;
    // (playback_state.cpp)
    bool ThreadsRecorded() const override;
    SDL_AudioSpec AudioDeviceSpec() const override { return m_obtainedSpec; }
    long long AudioBytesHanded() const override { return m_audioHandedBytes.load(); }
    int QueuedPackets() override;

    // ---- pause, seeks and soundtracks (play_seek.cpp, audio_switch.cpp)
    bool Pause(bool paused) override;
    bool Paused() override;
    bool Seek(int64_t targetUs) override;
    bool SeekBy(int64_t offsetUs) override;
    bool StepPicture(bool forward) override;
    int SeeksDone() override;
    int SeeksFailed() override;
    int PlayedAudioTrack() const override;
    bool SwitchAudioTrack() override;

    // ---- the run's threads and the audio callback; their argument (the
    // callback's userdata) is the run
    static int ReadThread(void* runArg);
    static int VideoThread(void* runArg);
    static void AudioCallback(void* userdata, Uint8* stream, int len);

    // ---- what the run is given: set at the construction, they outlive it
    // The input it reads and decodes (its groups say which of the run's
    // threads owns what), the area it shows the pictures in, and the
    // record of what outlives the run.
    CMediaInput& m_input;
    CVideoArea& m_area;
    CRunRecord& m_record;

    // ---- the play run: started and stopped by the dialog's thread
    // The thread handles are the dialog's thread's only (StartPlayback,
    // Stop). m_bReading / m_bPlaying: the run is on; raised by
    // StartPlayback before the threads exist, dropped by the reader when
    // the run has ended (or by Stop). The run's number is set at the
    // construction, before the threads exist (handed over at their start).
    // The run's end states, first failure, pause and seeks (m_playRun), its
    // clock and the queues have their own locks.
    CSdlThread m_pReadThread;
    CSdlThread m_pVideoThread;
    bool m_bReading = false; // guarded by m_csRead
    bool m_bPlaying = false; // guarded by m_csPlay
    mutable CCriticalSection m_csRead;
    mutable CCriticalSection m_csPlay;
    const uint32_t m_playRunNumber;
    // The part to play (the input's marks when the run started; marks set
    // during the run are the next run's): written by Start before the
    // threads exist, read-only afterwards.
    CCutRange m_range;
    // Pictures were stepped since the pause: the resume goes on from the
    // picture on screen (the dialog's thread only).
    bool m_bStepped = false;
    CPlayRun m_playRun;
    CMasterClock m_playClock;
    CPacketQueue m_videoQueue;
    CPacketQueue m_audioQueue;

    // ---- the audio device: guarded by m_csAudioDevice
    // Opened by StartPlayback (dialog's thread), closed once by whichever
    // thread asks first (the reader at the run's end, Stop, the engine's
    // Release). m_obtainedSpec is written by the open before SDL's audio
    // thread starts and is read-only afterwards.
    mutable CCriticalSection m_csAudioDevice;
    SDL_AudioDeviceID m_audioDevice = 0; // guarded by m_csAudioDevice
    SDL_AudioSpec m_wantedSpec{};        // dialog's thread (the open)
    SDL_AudioSpec m_obtainedSpec{};

    // ---- the audio callback's own state: SDL's audio thread only
    // While the device is open; set before the open (handed over by it),
    // and given back by the device's close, which joins SDL's audio thread.
    // m_audioHandedBytes is read anywhere. The callback's packet, the
    // audio's end states (drained decoder, last samples handed, end reported
    // to the run), the timeline position of the next byte handed to the
    // device, and the decoded bytes handed to the device in this run
    // (inserted silence not counted). The seek the sound in hand belongs to
    // (from its flush mark), the target before which decoded samples are
    // dropped (AV_NOPTS_VALUE: none), and whether the sound has ended for
    // good (a failure or the stop: no seek brings it back).
    PacketPtr m_pAudioPacket{av_packet_alloc()};
    bool m_bAudioDrained = false;
    bool m_bAudioFinished = false;
    bool m_bAudioEndReported = false;
    bool m_bAudioGone = false;
    int64_t m_audioPosUs = 0;
    uint32_t m_audioSerial = 0;
    int64_t m_audioDropBeforeUs = AV_NOPTS_VALUE;
    std::atomic<long long> m_audioHandedBytes{0};

    // ---- the soundtrack played (playback/audio_switch.cpp)
    // m_wantedAudioTrack: the dialog's thread only; the soundtrack last
    // asked for (index into the input's AudioTracks(); -1: the default).
    // m_audioSwitch: the decoder the reader opened for a switch, with the
    // seek it goes with; filled by the reader, taken by the audio callback
    // at that seek's mark; guarded by m_audioSwitchMutex. m_pInputAudioDec
    // and m_inputAudioTb: the input's own decoder while another soundtrack
    // plays; the audio callback's while the device is open, given back to
    // the input by Stop after the close.
    struct AudioSwitch {
        uint32_t serial = 0;
        CodecContextPtr decoder;
        AVRational timeBase{0, 1};
    };
    int m_wantedAudioTrack = -1;
    std::mutex m_audioSwitchMutex;
    AudioSwitch m_audioSwitch;
    CodecContextPtr m_pInputAudioDec;
    AVRational m_inputAudioTb{0, 1};
};
