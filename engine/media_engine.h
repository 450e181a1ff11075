#pragma once
// The one media engine: video area, input and decoders, the conversion
// being run (an object of its own), packet queues, work buffers and worker
// threads.

#include "engine/engine_report.h"
#include "engine/media_input.h"
#include "engine/video_area.h"
#include "engine/ffmpeg_raii.h"
#include "engine/frame_rate.h"
#include "engine/frame_rotation.h"
#include "engine/packet_queue.h"
#include "engine/picture.h"
#include "engine/picture_scale.h"
#include "engine/play_control.h"
#include "engine/presentation_log.h"
#include "engine/run_flag.h"
#include "engine/run_record.h"
#include "engine/run_status.h"
#include "engine/sdl_raii.h"
#include "engine/stream_timeline.h"
#include "platform/critical_section.h"
#include "platform/native_window.h"
#include "platform/notify.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// One conversion's own state (convert/conversion.h); its deleter is
// defined there, so that the engine needs only its name.
class CConversion;
struct CConversionDeleter {
    void operator()(CConversion* conversion) const;
};
using CConversionPtr = std::unique_ptr<CConversion, CConversionDeleter>;

class CMediaEngine {
public:
    // Size of the PCM buffer.
    static constexpr int kAudioBufBytes = CMediaInput::kAudioBufBytes;

    CMediaEngine();
    ~CMediaEngine();
    CMediaEngine(const CMediaEngine&) = delete;
    CMediaEngine& operator=(const CMediaEngine&) = delete;

    // ---- lifecycle (media_engine.cpp)
    void Release();

    // ---- the video area (engine/video_area.h): handed to it
    CVideoArea& Area() { return m_area; }
    const CVideoArea& Area() const { return m_area; }
    bool CreateVideoArea(CNativeParent& parent, const WindowRect& rect, NotifyHandle notify)
    {
        return m_area.Create(parent, rect, notify);
    }
    // A running play or conversion goes on through a resize.
    bool ResizeVideoArea(int w, int h) { return m_area.Resize(w, h, !m_pPlayback && !m_pConversion); }
    bool CreateWatermark() { return m_area.CreateWatermark(); }
    bool CreateVideoTexture() { return m_area.CreateVideoTexture(); }
    bool CreateAreaTexture() { return m_area.CreateAreaTexture(); }
    void DestroyVideoTexture() { m_area.DestroyVideoTexture(); }
    bool PresentPicture(const CPicture* picture, bool* presented = nullptr)
    {
        return m_area.PresentPicture(picture, presented);
    }
    bool ScaleToDisplay() { return m_area.ScaleToDisplay(); }
    bool PresentDisplayPicture(bool* presented) { return m_area.PresentDisplayPicture(presented); }
    bool ShowIdlePicture() { return m_area.ShowIdlePicture(); }
    bool ReadVideoArea(std::vector<uint8_t>& rgb, int& w, int& h) { return m_area.ReadBack(rgb, w, h); }
    void RunOnDisplay(const std::function<void()>& fn) { m_area.RunOnDisplay(fn); }
    // Counts a picture the play run presented at pts (PresentedPictures,
    // PresentationLog); the video thread.
    void NotePresented(int64_t pts)
    {
        m_record.presentLog.Note(pts);
        ++m_record.presentedPictures;
    }

    // ---- the input (engine/media_input.h): opening and closing here, the
    // rest handed to it
    // Opens path: stops any mode, closes the previous input, picks the
    // lowest-numbered video and audio streams, opens their decoders and
    // shows the first picture (idle picture without video). On FALSE
    // everything it opened is closed again.
    bool OpenInput(const std::string& path);
    void CloseInput();
    bool ShowFirstPicture();
    CMediaInput& Input() { return m_input; }
    const CMediaInput& Input() const { return m_input; }
    bool DecodeVideoPacket(AVPacket* pkt, bool& gotPicture) { return m_input.DecodeVideoPacket(pkt, gotPicture); }
    bool ReceiveVideoPicture(bool& gotPicture) { return m_input.ReceiveVideoPicture(gotPicture); }
    bool DecodeAudioPacket(AVPacket* pkt, int& decodedBytes) { return m_input.DecodeAudioPacket(pkt, decodedBytes); }
    bool ReceiveAudioSamples(int& decodedBytes) { return m_input.ReceiveAudioSamples(decodedBytes); }
    void SkipAudioBytes(int bytes) { m_input.SkipAudioBytes(bytes); }
    int ReadInputPacket(AVPacket* pkt) { return m_input.ReadPacket(pkt); }
    // Puts the input back at its true beginning for a new run (play or
    // conversion), once the last play run has gone, as a new run number.
    // False when the input cannot be rewound; the run must not start then.
    bool RewindInput();
    bool SeekInput(int64_t targetUs) { return m_input.Seek(targetUs); }
    void RestartVideoDecoding(int64_t fromUs) { m_input.RestartVideoDecoding(fromUs); }
    void RestartAudioDecoding(int64_t fromUs) { m_input.RestartAudioDecoding(fromUs); }
    bool InputUsedUp() const { return m_input.UsedUp(); }
    int64_t VideoFrameDurationUs() const { return m_input.VideoFrameDurationUs(); }
    int64_t InputStartUs() const { return m_input.InputStartUs(); }
    int64_t InputEndUs() const { return m_input.InputEndUs(); }
    int64_t InputDurationUs() const { return m_input.InputDurationUs(); }

    // ---- soundtracks (engine/media_input.h, playback/audio_switch.cpp)
    // One soundtrack of the input that can be decoded: its stream, and the
    // language and title the file gives it (empty when none).
    using AudioTrack = CMediaInput::AudioTrack;
    // The input's soundtracks in its order, found when it opens; the
    // dialog's thread, read-only during a run.
    const std::vector<AudioTrack>& AudioTracks() const { return m_input.AudioTracks(); }
    // The soundtrack the input's audio decoder is for (index into
    // AudioTracks(); -1: none).
    int DefaultAudioTrack() const { return m_input.DefaultAudioTrack(); }
    // Moves the play run on to the next soundtrack (after the last, the
    // first), from the position it plays, pictures and sound together; the
    // dialog's thread. False without a run that plays sound, or when the
    // input has one soundtrack.
    bool SwitchAudioTrack() { return m_pPlayback && m_pPlayback->SwitchAudioTrack(); }
    // The soundtrack the play run plays, or was last asked to switch to
    // (index into AudioTracks(); the default one without a run).
    int PlayedAudioTrack() const { return m_pPlayback ? m_pPlayback->PlayedAudioTrack() : DefaultAudioTrack(); }

    // ---- container and encoder lists (convert/container_list.cpp)
    int FindOutputFormat(const char* name);
    int ListEncoders(std::vector<std::string>& videoTexts, std::vector<uint32_t>& videoIds,
                     std::vector<std::string>& audioTexts, std::vector<uint32_t>& audioIds);
    // The same lists for any muxer, on any thread (the trials' results are
    // shared under a lock).
    static bool ListMuxerEncoders(const AVOutputFormat* muxer, std::vector<std::string>& videoTexts,
                                  std::vector<uint32_t>& videoIds, std::vector<std::string>& audioTexts,
                                  std::vector<uint32_t>& audioIds);

    // ---- playback: the play run (engine/play_control.h, playback/) does it
    int StartPlayback();
    // Stops the play run, joins its threads and closes its audio device;
    // always 1.
    int StopPlayback();
    // Closes the run's audio device once, from whichever thread asks first.
    void CloseAudioDevice()
    {
        if (m_pPlayback)
            m_pPlayback->CloseAudioDevice();
    }
    // Ends a play run whose threads have finished by themselves: joins them
    // and closes the audio device. False while the run is still going.
    bool JoinEndedPlayback();
    // What the play run is at: the dialog's thread, which starts and joins
    // runs. A run that has ended by itself is answered for until it is
    // joined.
    // Whether a run is on (its reading or playing flag is raised).
    bool Playing() const { return m_pPlayback && m_pPlayback->Running(); }
    // Whether a run's reader or video thread is still to be joined.
    bool PlayThreadsRecorded() const { return m_pPlayback && m_pPlayback->ThreadsRecorded(); }
    bool AudioDeviceOpen() const { return m_pPlayback && m_pPlayback->AudioDeviceOpen(); }
    // The format the run's device was opened with ({} without a run).
    SDL_AudioSpec AudioDeviceSpec() const { return m_pPlayback ? m_pPlayback->AudioDeviceSpec() : SDL_AudioSpec{}; }
    // Decoded bytes the audio callback handed to the device in the run.
    long long AudioBytesHanded() const { return m_pPlayback ? m_pPlayback->AudioBytesHanded() : 0; }
    // Packets waiting in the run's two queues.
    int QueuedPlayPackets() const { return m_pPlayback ? m_pPlayback->QueuedPackets() : 0; }
    // Stops (true) or resumes (false) pictures and sound together; the
    // dialog's thread. False without a run that is on.
    bool PausePlayback(bool paused) { return m_pPlayback && m_pPlayback->Pause(paused); }
    // Whether the play run is paused; the dialog's thread.
    bool PlaybackPaused() const { return m_pPlayback && m_pPlayback->Paused(); }
    // Asks the run to go on from the first picture at or after targetUs
    // (the input's own timeline, kept within its start and end); the
    // dialog's thread. The run's reader carries it out; a seek the input
    // refuses leaves the run going on from where it was. False without a
    // run that is on.
    bool SeekPlayback(int64_t targetUs) { return m_pPlayback && m_pPlayback->Seek(targetUs); }
    // The same, offsetUs from where the run is (or from the seek asked for
    // and not yet carried out); the dialog's thread.
    bool SeekPlaybackBy(int64_t offsetUs) { return m_pPlayback && m_pPlayback->SeekBy(offsetUs); }
    // Seeks the run carried out, and those the input refused; the dialog's
    // thread (0 without a run).
    int PlaySeeksDone() const { return m_pPlayback ? m_pPlayback->SeeksDone() : 0; }
    int PlaySeeksFailed() const { return m_pPlayback ? m_pPlayback->SeeksFailed() : 0; }
    // How the last play run ended: its first failure, Done when it reached
    // its end or was stopped. Known once its reader has ended.
    CRunStatus PlayStatus() const { return m_record.playStatus.load(); }

    // ---- conversion (convert/)
    int StartConversion(const char* videoName, const char* audioName, const std::string& outputPath);
    static AVPixelFormat ChoosePixelFormat(const AVCodec* encoder, AVPixelFormat wanted);
    static AVSampleFormat ChooseSampleFormat(const AVCodec* encoder, AVSampleFormat wanted);
    // Started with the engine as its argument.
    static int ConvertThread(void* engine);
    // Stops a conversion and joins its thread (also one that has ended by
    // itself); 0 when none was started.
    int StopConversion();
    // Asks a running conversion to stop and returns at once: its thread
    // finishes the file and posts WM_CONVERT_FINISHED; StopConversion then
    // joins it. False when no conversion is running.
    bool RequestConversionStop();
    // Whether a conversion is running and not yet asked to stop; any thread.
    bool Converting() const;
    // Whether a conversion exists that has not been joined yet (running, or
    // ended by itself).
    bool HasConversion() const { return m_pConversion != nullptr; }
    // Whether a conversion still holds its output or an encoder for it. The
    // dialog's thread, while no conversion thread runs (joined, or after its
    // finished message).
    bool HoldsConversionOutput() const;
    // The muxer FindOutputFormat chose; null when none.
    const AVOutputFormat* OutputFormat() const { return m_pOutFormat; }

    // ---- snapshot (snapshot/)
    // Asks where to save; gets the proposed file name, returns the chosen
    // full path or nothing when the user cancelled.
    using SnapshotChooser = std::function<std::optional<std::string>(const std::string& proposedName)>;
    void SetSnapshotChooser(SnapshotChooser chooser) { m_snapshotChooser = std::move(chooser); }
    int TakeSnapshot();
    // The file the last TakeSnapshot wrote; empty when it wrote none.
    const std::string& SavedSnapshotPath() const { return m_strSavedSnapshot; }

    // ---- watermark and screen settings: the dialog's thread
    void SetWatermarkScale(double scale) { m_area.SetWatermarkScale(scale); }
    double WatermarkScale() const { return m_area.WatermarkScale(); }
    void SetFontLocator(std::function<std::string()> locator) { m_area.SetFontLocator(std::move(locator)); }
    // Taken for a screen whose refresh rate is not known.
    static constexpr double kUnknownRefreshHz = 60.0;
    // hz above 0: the screen's refresh rate; anything else means unknown.
    void SetDisplayRefreshRate(double hz) { m_displayRefreshHz = hz > 0.0 ? hz : kUnknownRefreshHz; }
    // The screen's refresh rate as last set (kUnknownRefreshHz: unknown).
    double DisplayRefreshRate() const { return m_displayRefreshHz.load(); }

    // ---- runs and their progress: any thread (atomics, or their own lock)
    // Number of the current run; its finished messages carry it.
    uint32_t RunNumber() const { return m_record.runNumber.load(); }
    // The last command's outcome (its own lock).
    CReportHolder& Report() { return m_record.report; }
    const CReportHolder& Report() const { return m_record.report; }
    // What outlives the runs (engine/run_record.h).
    CRunRecord& Record() { return m_record; }
    const CRunRecord& Record() const { return m_record; }
    // How far a conversion has written / a play run has played, from the
    // input's start.
    int64_t OutputPositionUs() const { return m_record.outputPosUs.load(); }
    int64_t PlayPositionUs() const { return m_record.playPosUs.load(); }
    // Both positions back to 0; the dialog's thread, before a start.
    void ResetPositions();
    // Exit status of the last conversion thread (Done until one fails).
    CRunStatus ConversionStatus() const { return m_record.convertStatus.load(); }
    // Pictures the running or last conversion has shown.
    int ConvertShownPictures() const { return m_record.convertShownPictures.load(); }
    // Pictures the running or last play run has presented.
    int PresentedPictures() const { return m_record.presentedPictures.load(); }
    // Play mode's presented pictures with their times (its own lock).
    CPresentationLog& PresentationLog() { return m_record.presentLog; }

    // ---- the video area as made (CVideoArea): any thread once
    // CreateVideoArea returned
    int AreaWidth() const { return m_area.AreaWidth(); }
    int AreaHeight() const { return m_area.AreaHeight(); }
    SDL_Rect ViewRect() const { return m_area.ViewRect(); }
    SDL_Rect WatermarkRect() const { return m_area.WatermarkRect(); }
    uintptr_t VideoWindowHandle() const { return m_area.VideoWindowHandle(); }
    NotifyHandle NotifyTarget() const { return m_area.NotifyTarget(); }
    bool HasWatermark() const { return m_area.HasWatermark(); }
    bool HasDisplayThread() const { return m_area.HasDisplayThread(); }
    const SDL_Window* VideoWindow() const { return m_area.VideoWindow(); }
    const SDL_Renderer* VideoRenderer() const { return m_area.VideoRenderer(); }
    bool HasVideoTexture() const { return m_area.HasVideoTexture(); }
    bool HasWatermarkTexture() const { return m_area.HasWatermarkTexture(); }

    // ---- the open input and the last decode's output (CMediaInput)
    const AVFormatContext* InputFormat() const { return m_input.Format(); }
    int VideoStreamIndex() const { return m_input.VideoStreamIndex(); }
    int AudioStreamIndex() const { return m_input.AudioStreamIndex(); }
    const AVCodecContext* VideoDecoder() const { return m_input.VideoDecoder(); }
    const AVCodecContext* AudioDecoder() const { return m_input.AudioDecoder(); }
    using PictureGeometry = CMediaInput::PictureGeometry;
    PictureGeometry SourceGeometry() const { return m_input.SourceGeometry(); }
    bool HasDecodeFrame() const { return m_input.HasDecodeFrame(); }
    bool HasStreamInput() const { return m_input.HasStreamInput(); }
    using PcmFormat = CMediaInput::PcmFormat;
    PcmFormat AudioOutputFormat() const { return m_input.AudioOutputFormat(); }
    static PcmFormat PcmFormatOf(const AVCodecContext* decoder) { return CMediaInput::PcmFormatOf(decoder); }
    const uint8_t* AudioBuffer() const { return m_input.AudioBuffer(); }
    int64_t AudioBufferPts() const { return m_input.AudioBufferPts(); }
    int64_t PicturePts() const { return m_input.PicturePts(); }

private:
    // ================================================================ state
    // Every group below says which thread may touch its fields and how a
    // field that two threads touch is kept safe: an atomic, a named lock, or
    // a hand-over at a thread's start or join (the thread that starts or
    // joins another sees everything written before the start / join).
    // Threads: the dialog's thread (every public call above, unless said
    // otherwise), the area's display thread, the reader and video
    // threads and SDL's audio thread (the audio callback) of a play run, the
    // conversion thread and its display feeder.

    // ---- snapshots and the release: the dialog's thread
    SnapshotChooser m_snapshotChooser;
    // The dialog's thread (TakeSnapshot runs there).
    std::string m_strSavedSnapshot;
    bool m_bReleased = false;

    // ---- the play run: started and stopped by the dialog's thread
    // m_pPlayback holds the run's own state (its threads, flags, clock,
    // queues, audio device and the audio callback's state). The dialog's
    // thread makes it in StartPlayback before the run's threads exist and
    // destroys it only once they are joined and the device is closed
    // (StopPlayback, which every start, open and release passes through);
    // in between the run's threads and SDL's audio thread reach it as their
    // argument (the run itself, which does not go while they run).
    std::unique_ptr<CPlayControl> m_pPlayback;

    // ---- the conversion: started and stopped by the dialog's thread
    // A conversion's own state is in its CConversion (m_pConversion,
    // below). m_bConverting: a conversion is running and not yet asked to
    // stop; raised by StartConversion before the thread exists, dropped by a
    // stop or by the thread at its end; guarded by m_csConvert. What
    // outlives the run is in the record (below).
    bool m_bConverting = false; // guarded by m_csConvert
    mutable CCriticalSection m_csConvert;

    // The conversion being run, or ended and not yet joined: made by
    // StartConversion, which sets it up before it starts the thread
    // (hand-over at the start); destroyed only after the thread's join
    // (StopConversion, the next start, OpenInput, Release). The dialog's
    // thread only; the conversion thread reaches it from its start to its
    // end, during which the pointer does not change.
    CConversionPtr m_pConversion;
    // Chosen by the dialog's thread (FindOutputFormat) while no conversion
    // runs; read by the conversion thread.
    const AVOutputFormat* m_pOutFormat = nullptr;

    // ---- conversion speed (convert/): the screen's refresh rate, which
    // caps how many converted pictures a second are shown. Written by the
    // dialog's thread (SetDisplayRefreshRate), read by the conversion thread
    // when a run starts; an atomic, no lock. During a conversion the
    // conversion thread runs two more threads of its own, each started with
    // the run's objects and joined before the run ends: the decoding thread
    // (CDecodeStage: owns the input's reading, the decoders and the input's
    // video decoding group until its join) and the display feeder
    // (CDisplayFeeder: the area's display picture under its lock, and the
    // display through RunOnDisplay).
    std::atomic<double> m_displayRefreshHz{kUnknownRefreshHz};

    // ---- what outlives the runs (its groups say who touches what): the
    // runs' numbers, ends and positions, the report and the I/O stops
    CRunRecord m_record;

    // ---- the input and the video area (their groups say who touches
    // what): the input made with its interrupt and the area's shown
    // rectangle, the area with the input whose pictures it shows
    CMediaInput m_input;
    CVideoArea m_area;

    // ================================================================ helpers
    // Whether the input's decoders and work pictures are ready for a
    // conversion to take them (convert/output_setup.cpp).
    bool VideoInputReady() const;
    bool AudioInputReady() const;
};

