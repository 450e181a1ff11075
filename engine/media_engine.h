#pragma once
// The one media engine: video area, input and decoders, the conversion
// being run (an object of its own), packet queues, work buffers and worker
// threads.

#include "engine/engine_report.h"
#include "engine/media_input.h"
#include "engine/ffmpeg_raii.h"
#include "engine/frame_rate.h"
#include "engine/frame_rotation.h"
#include "engine/packet_queue.h"
#include "engine/picture.h"
#include "engine/picture_scale.h"
#include "engine/presentation_log.h"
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

// One play run's own state (playback/playback.h); destroyed where its
// type is known.
class CPlayback;
struct CPlaybackDeleter {
    void operator()(CPlayback* run) const;
};
using CPlaybackPtr = std::unique_ptr<CPlayback, CPlaybackDeleter>;

class CMediaEngine {
public:
    // Size of the PCM buffer.
    static constexpr int kAudioBufBytes = CMediaInput::kAudioBufBytes;

    CMediaEngine();
    ~CMediaEngine();
    CMediaEngine(const CMediaEngine&) = delete;
    CMediaEngine& operator=(const CMediaEngine&) = delete;

    // ---- lifecycle and video area (media_engine.cpp, display_thread.cpp)
    void Release();
    // Makes the video child window inside parent at rect, adopts it for SDL
    // on the display thread, draws the idle picture. notify receives the
    // finished messages. False when the area exists already or cannot be made.
    bool CreateVideoArea(CNativeParent& parent, const WindowRect& rect, NotifyHandle notify);
    // Thread functions and the audio callback get the engine as their
    // argument.
    static int EventThread(void* engineArg);
    // The dialog's thread only: the area's window now has w x h device
    // pixels. Waits for SDL to see that size, remakes what depends on it
    // (video texture, view and watermark places, display picture) and shows
    // the current picture, or the idle picture, again at the new size. A
    // running play or conversion goes on. False without an area.
    bool ResizeVideoArea(int w, int h);

    // ---- display and watermark (watermark.cpp, video_display.cpp)
    bool CreateWatermark();
    bool CreateVideoTexture();
    // (Re)makes the video texture at the area's size in the display format,
    // which PresentPicture fills; the part of CreateVideoTexture that needs
    // no input. False without a renderer.
    bool CreateAreaTexture();
    void DestroyVideoTexture();
    // Shows a display picture (m_dispPixFmt at window size) with the
    // watermark. FALSE: nothing presented (no renderer, or a draw failed).
    // TRUE with presented false: no picture or no video texture; the last
    // frame was presented again. TRUE with presented true: drawn and shown.
    bool PresentPicture(const CPicture* picture, bool* presented = nullptr);
    // The picture last decoded, scaled into the display picture (the area's
    // size, aspect kept, bars black); false when the scale fails. Then
    // presented (PresentPicture's outcomes). Whoever shows pictures in the
    // current mode.
    bool ScaleToDisplay();
    // Presents the display picture; scaled again first when the area's size
    // changed since ScaleToDisplay, so that it always fits the area.
    bool PresentDisplayPicture(bool* presented);
    // Counts a picture the play run presented at pts (PresentedPictures,
    // PresentationLog); the video thread.
    void NotePresented(int64_t pts)
    {
        m_presentLog.Note(pts);
        ++m_presentedPictures;
    }
    // Draws and presents the idle picture: black with the watermark.
    bool ShowIdlePicture();
    // Composes the current frame (last picture or idle picture, watermark on
    // top) and reads it back as RGB24, rows of w * 3 bytes. False without a
    // renderer or when the read fails.
    bool ReadVideoArea(std::vector<uint8_t>& rgb, int& w, int& h);
    // Runs fn on the display thread (inline when called on it, or when there
    // is no display thread) and waits for it.
    void RunOnDisplay(const std::function<void()>& fn);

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
    // sws_scale of srcHeight rows into the rectangle into of dst; FALSE when
    // a picture has no buffer or its size or format does not match the
    // scaler, or no row was written.
    bool ConvertPicture(const CPicture& src, CPicture& dst, SwsContext* scaler, int srcHeight, const SDL_Rect& into);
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
    bool SwitchAudioTrack();
    // The soundtrack the play run plays, or was last asked to switch to
    // (index into AudioTracks(); the default one without a run).
    int PlayedAudioTrack() const;
    void SwapAudioDecoder(CodecContextPtr& decoder, AVRational& timeBase)
    {
        m_input.SwapAudioDecoder(decoder, timeBase);
    }

    // ---- container and encoder lists (convert/container_list.cpp)
    int FindOutputFormat(const char* name);
    int ListEncoders(std::vector<std::string>& videoTexts, std::vector<uint32_t>& videoIds,
                     std::vector<std::string>& audioTexts, std::vector<uint32_t>& audioIds);
    // The same lists for any muxer, on any thread (the trials' results are
    // shared under a lock).
    static bool ListMuxerEncoders(const AVOutputFormat* muxer, std::vector<std::string>& videoTexts,
                                  std::vector<uint32_t>& videoIds, std::vector<std::string>& audioTexts,
                                  std::vector<uint32_t>& audioIds);

    // ---- playback (playback/)
    int StartPlayback();
    // Stops the play run, joins its threads and closes its audio device;
    // always 1.
    int StopPlayback();
    static int ReadThread(void* engineArg);
    static int VideoThread(void* engineArg);
    static void AudioCallback(void* userdata, Uint8* stream, int len);
    // Closes the run's audio device once, from whichever thread asks first.
    void CloseAudioDevice();
    bool OpenAudioDevice();
    // Ends a play run whose threads have finished by themselves: joins them
    // and closes the audio device. False while the run is still going.
    bool JoinEndedPlayback();
    // What the play run is at (playback/playback_state.cpp): the dialog's
    // thread, which starts and joins runs. A run that has ended by itself
    // is answered for until it is joined.
    // Whether a run is on (its reading or playing flag is raised).
    bool Playing() const;
    // Whether a run's reader or video thread is still to be joined.
    bool PlayThreadsRecorded() const;
    bool AudioDeviceOpen() const;
    // The format the run's device was opened with ({} without a run).
    SDL_AudioSpec AudioDeviceSpec() const;
    // Decoded bytes the audio callback handed to the device in the run.
    long long AudioBytesHanded() const;
    // Packets waiting in the run's two queues.
    int QueuedPlayPackets() const;
    // Pause and seek of the running play run (playback/play_seek.cpp).
    // Stops (true) or resumes (false) pictures and sound together; the
    // dialog's thread. False without a run that is on.
    bool PausePlayback(bool paused);
    // Whether the play run is paused; the dialog's thread.
    bool PlaybackPaused() const;
    // Asks the run to go on from the first picture at or after targetUs
    // (the input's own timeline, kept within its start and end); the
    // dialog's thread. The run's reader carries it out; a seek the input
    // refuses leaves the run going on from where it was. False without a
    // run that is on.
    bool SeekPlayback(int64_t targetUs);
    // The same, offsetUs from where the run is (or from the seek asked for
    // and not yet carried out); the dialog's thread.
    bool SeekPlaybackBy(int64_t offsetUs);
    // Seeks the run carried out, and those the input refused; the dialog's
    // thread (0 without a run).
    int PlaySeeksDone() const;
    int PlaySeeksFailed() const;
    // How the last play run ended: its first failure, Done when it reached
    // its end or was stopped. Known once its reader has ended.
    CRunStatus PlayStatus() const { return m_playStatus.load(); }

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
    // Watermark size per point (the area's device pixels per logical
    // pixel); set before the video area is made, then CreateWatermark.
    void SetWatermarkScale(double scale) { m_markScale = scale; }
    double WatermarkScale() const { return m_markScale; }
    // Replaces how the watermark's font file is found (before
    // CreateWatermark); lets a missing font be exercised.
    void SetFontLocator(std::function<std::string()> locator) { m_fontLocator = std::move(locator); }
    // Taken for a screen whose refresh rate is not known.
    static constexpr double kUnknownRefreshHz = 60.0;
    // hz above 0: the screen's refresh rate; anything else means unknown.
    void SetDisplayRefreshRate(double hz) { m_displayRefreshHz = hz > 0.0 ? hz : kUnknownRefreshHz; }

    // ---- runs and their progress: any thread (atomics, or their own lock)
    // Number of the current run; its finished messages carry it.
    uint32_t RunNumber() const { return m_runNumber.load(); }
    // The last command's outcome (its own lock).
    CReportHolder& Report() { return m_report; }
    const CReportHolder& Report() const { return m_report; }
    // How far a conversion has written / a play run has played, from the
    // input's start.
    int64_t OutputPositionUs() const { return m_outputPosUs.load(); }
    int64_t PlayPositionUs() const { return m_playPosUs.load(); }
    // Both positions back to 0; the dialog's thread, before a start.
    void ResetPositions();
    // Exit status of the last conversion thread (Done until one fails).
    CRunStatus ConversionStatus() const { return m_convertStatus.load(); }
    // Pictures the running or last conversion has shown.
    int ConvertShownPictures() const { return m_convertShownPictures.load(); }
    // Pictures the running or last play run has presented.
    int PresentedPictures() const { return m_presentedPictures.load(); }
    // Play mode's presented pictures with their times (its own lock).
    CPresentationLog& PresentationLog() { return m_presentLog; }

    // ---- the video area as made: any thread once CreateVideoArea returned
    // Its size in device pixels (0 x 0 before), the part pictures are
    // drawn in, and where the watermark goes (the watermark's size; 0 x 0
    // without one).
    // A resize changes them: they are read under the area's lock.
    int AreaWidth() const;
    int AreaHeight() const;
    SDL_Rect ViewRect() const;
    SDL_Rect WatermarkRect() const;
    // The video child window's native handle; 0 without one.
    uintptr_t VideoWindowHandle() const { return m_wnd ? m_wnd->NativeHandle() : 0; }
    NotifyHandle NotifyTarget() const { return m_hNotifyWnd; }
    // Whether the watermark's text was rendered (its font found).
    bool HasWatermark() const { return m_pMarkSurface != nullptr; }
    bool HasDisplayThread() const { return static_cast<bool>(m_pEventThread); }
    // The display thread's objects, for their identity and existence only:
    // ask while the display thread is idle (after CreateVideoArea or a
    // RunOnDisplay returned).
    const SDL_Window* VideoWindow() const { return m_pWindow.get(); }
    const SDL_Renderer* VideoRenderer() const { return m_pRenderer.get(); }
    bool HasVideoTexture() const { return m_pVideoTexture != nullptr; }
    bool HasWatermarkTexture() const { return m_pMarkTexture != nullptr; }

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
    // otherwise), the display thread (EventThread), the reader and video
    // threads and SDL's audio thread (the audio callback) of a play run, the
    // conversion thread and its display feeder.

    // ---- set-up: the dialog's thread, before any other thread exists
    // Written by the constructor, CreateVideoArea and the dialog before it
    // makes the video area; read-only while other threads run (they are
    // started after these are set, which hands them over).
    std::unique_ptr<CNativeWindow> m_wnd;
    NotifyHandle m_hNotifyWnd; // posting is thread-safe (its own lock)
    AVPixelFormat m_dispPixFmt = AV_PIX_FMT_RGB565LE;
    SurfacePtr m_pMarkSurface;
    int m_markW = 0;
    int m_markH = 0;
    // Watermark size per point (the area's device pixels per logical
    // pixel); set before the video area is made.
    double m_markScale = 1.0;
    SnapshotChooser m_snapshotChooser;
    // The dialog's thread (TakeSnapshot runs there).
    std::string m_strSavedSnapshot;
    // Finds the watermark's font file; replaceable so that a missing font
    // can be exercised.
    std::function<std::string()> m_fontLocator;
    bool m_bReleased = false;

    // ---- video area geometry: written by the display thread
    // SetUpDisplay fills these before the display thread raises
    // m_bDisplayStarted under m_displayMutex; CreateVideoArea waits for that
    // flag. Afterwards only ResizeVideoArea changes them, on the display
    // thread while the dialog's thread holds m_areaMutex for it: the display
    // thread reads them freely, the dialog's thread (the only resizer) too,
    // any other thread under m_areaMutex. (m_markRect's size is the
    // watermark's, set by the constructor before the display thread starts.)
    SDL_Rect m_viewRect{};
    SDL_Rect m_markRect{};
    int m_winW = 0;
    int m_winH = 0;

    // ---- SDL video objects: display thread only
    // Other threads reach them through RunOnDisplay (the task is handed over
    // under m_displayMutex). Before the display thread starts and after
    // Release has joined it, the dialog's thread. The dialog's thread only
    // asks whether m_pWindow exists, which the set-up hand-over covers.
    SdlWindowPtr m_pWindow;
    RendererPtr m_pRenderer;
    TexturePtr m_pMarkTexture;
    TexturePtr m_pVideoTexture;
    bool m_bShowingPicture = false; // the last frame had a picture

    // ---- the display thread's start, stop and task queue
    // m_pEventThread: the dialog's thread (CreateVideoArea starts it,
    // Release joins it). The rest: guarded by m_displayMutex, except the
    // thread's id, an atomic.
    CSdlThread m_pEventThread;
    std::mutex m_displayMutex;
    std::condition_variable m_displayCond;
    struct DisplayTask {
        const std::function<void()>* fn;
        bool done;
    };
    std::deque<DisplayTask*> m_displayTasks; // guarded by m_displayMutex
    bool m_bDisplayQuit = false;             // guarded by m_displayMutex
    bool m_bDisplayStarted = false;          // guarded by m_displayMutex
    bool m_bDisplayRunning = false;          // guarded by m_displayMutex
    bool m_bAreaReady = false;               // guarded by m_displayMutex
    std::atomic<SDL_threadID> m_displayThreadId{0};

    // ---- the video texture's format: the dialog's thread (set while the
    // display thread is idle, read by it in the task that makes the texture)
    Uint32 m_texFormat = 0;

    // ---- the display picture: guarded by m_areaMutex
    // Used by whoever shows pictures in the current mode (the dialog's
    // thread at open and between runs, the video thread in play, the
    // conversion's display feeder), and remade at a new size by
    // ResizeVideoArea on the dialog's thread. A picture is scaled under the
    // lock and presented under it after a look at m_dispGeneration (scaled
    // again when the size changed in between), so it is never scaled for
    // one size and shown at another, and no buffer goes while it is read.
    // m_dispPicture is the area's size; the decoded picture is scaled into
    // m_dispRect (display aspect kept) and the bars around it stay black.
    // m_shownRect: where the picture last put into m_dispPicture lies, and
    // whether it came from m_srcPicture (ScaleToDisplay) rather than from
    // the conversion's feeder. m_dispGeneration counts the area's sizes.
    mutable std::mutex m_areaMutex;
    CPicture m_dispPicture;
    SDL_Rect m_dispRect{};
    CColourScaler m_dispScaler;
    PictureColours m_dispColours; // the decoder's colours at open
    SDL_Rect m_shownRect{};
    bool m_bShownFromSource = false;
    uint32_t m_dispGeneration = 0;
    // The generation ScaleToDisplay last scaled for.
    uint32_t m_scaledGeneration = 0;

    // ---- the play run: started and stopped by the dialog's thread
    // m_pPlayback holds the run's own state (its threads, flags, clock,
    // queues, audio device and the audio callback's state). The dialog's
    // thread makes it in StartPlayback before the run's threads exist and
    // destroys it only once they are joined and the device is closed
    // (StopPlayback, which every start, open and release passes through);
    // in between the run's threads and SDL's audio thread reach it through
    // the pointer, which does not change while they run. m_playStatus: set
    // by the reader at the run's end and by StopPlayback after the join,
    // reset by StartPlayback; an atomic, read anywhere.
    CPlaybackPtr m_pPlayback;
    std::atomic<CRunStatus> m_playStatus{CRunStatus::Done};
    // Written by the video thread, reset by StartPlayback before the threads
    // exist, read anywhere: the pictures presented so far.
    std::atomic<int> m_presentedPictures{0};

    // ---- pictures presented in play mode, with their times (video thread
    // writes, anyone reads; own lock). Records only once enabled.
    CPresentationLog m_presentLog;

    // ---- the conversion: started and stopped by the dialog's thread
    // A conversion's own state is in its CConversion (m_pConversion,
    // below). m_bConverting: a conversion is running and not yet asked to
    // stop; raised by StartConversion before the thread exists, dropped by a
    // stop or by the thread at its end; guarded by m_csConvert. The atomics
    // outlive the run: the dialog reads them while converting and after the
    // join.
    bool m_bConverting = false; // guarded by m_csConvert
    mutable CCriticalSection m_csConvert;
    // Exit status of the last conversion thread, and the pictures it has
    // shown.
    std::atomic<CRunStatus> m_convertStatus{CRunStatus::Done};
    std::atomic<int> m_convertShownPictures{0};
    // The output's position (from the output's start; the conversion's
    // writers under its muxer lock, read by the dialog).
    std::atomic<int64_t> m_outputPosUs{0};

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
    // (CDisplayFeeder: m_dispPicture under m_areaMutex, and the display
    // through RunOnDisplay).
    std::atomic<double> m_displayRefreshHz{kUnknownRefreshHz};

    // ---- runs and reports: any thread
    // Number of the current run (play or conversion): raised by RewindInput,
    // which every start passes through, on the dialog's thread; finished
    // messages carry it. m_report has its own lock: commands and the
    // conversion thread write it, the dialog reads it. m_playPosUs: written
    // by the play threads (from the input's start), read by the dialog.
    std::atomic<uint32_t> m_runNumber{0};
    CReportHolder m_report;
    std::atomic<int64_t> m_playPosUs{0};

    // ---- stops that never wait on I/O (engine/io_interrupt.cpp; the
    // input's interrupt, which its FIFO reading end also asks)
    // m_ioStopSinceUs: when the stop under way began (monotonic
    // microseconds; 0: none). Written by the dialog's thread around the
    // joins of StopPlayback and StopConversion, and for good by Release
    // (m_bIoReleasing); read by whichever thread sits in the input's or the
    // output's I/O, through the interrupt callbacks. Atomics.
    std::atomic<int64_t> m_ioStopSinceUs{0};
    std::atomic<bool> m_bIoReleasing{false};

    // ---- the input (its groups say who touches what): made by the
    // constructor with the input's interrupt and the area's shown rectangle
    CMediaInput m_input;

    // ================================================================ helpers
    // Display-thread side of CreateVideoArea: adopt, renderer, watermark
    // texture, idle picture.
    bool SetUpDisplay(uintptr_t nativeWindow);
    void TearDownDisplay();
    // Draws the current frame into the renderer (no present).
    bool ComposeFrame();
    // Display-thread side of ResizeVideoArea: waits (bounded) until SDL
    // sees the window at w x h, then takes its size and remakes the video
    // texture. showing: whether a picture was on screen; when not, the idle
    // picture is shown again here.
    bool FollowAreaSize(int w, int h, bool& showing);
    // The area's size, view and the watermark's place (top centre) for a
    // window of w x h; the display thread.
    void PlaceInArea(int w, int h);
    // ResizeVideoArea's work under m_areaMutex: the display picture at the
    // new size with the picture shown before scaled into it.
    bool RemakeDisplayPicture(bool showing);
    // Scales the picture last put into old (at m_shownRect) into fresh;
    // where it went.
    bool RescaleShown(const CPicture& old, CPicture& fresh);
    bool ScaleToDisplayLocked();
    void ServeDisplayTasks(std::unique_lock<std::mutex>& lock);
    // Whether the input's decoders and work pictures are ready for a
    // conversion to take them (convert/output_setup.cpp).
    bool VideoInputReady() const;
    bool AudioInputReady() const;

    // The engine's own parts outside its member functions, which keep its
    // state with it: the conversion's stages, and the report and I/O-stop
    // functions that write its positions and stop times.
    friend class CConvertRun;
    friend class CDecodeStage;
    friend class CDisplayFeeder;
    friend void BeginReport(CMediaEngine& e);
    friend void NoteOutputPacket(CMediaEngine& e, const AVPacket* pkt, AVRational tb);
    friend void NotePlayPosition(CMediaEngine& e, int64_t ptsUs);
    friend bool InputInterrupted(const CMediaEngine& e);
    friend bool OutputInterrupted(const CMediaEngine& e);
    friend void BeginIoStop(CMediaEngine& e);
    friend void EndIoStop(CMediaEngine& e);
    friend void BeginIoRelease(CMediaEngine& e);
};

// Reads or writes a run flag under its lock.
bool ReadFlag(CCriticalSection& cs, const bool& flag);
void WriteFlag(CCriticalSection& cs, bool& flag, bool value);
