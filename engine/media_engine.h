#pragma once
// The one media engine: video area, input and decoders, output and
// encoders, packet queues, work buffers and worker threads.

#include "engine/engine_report.h"
#include "engine/ffmpeg_raii.h"
#include "engine/packet_queue.h"
#include "engine/picture.h"
#include "engine/sdl_raii.h"
#include "platform/critical_section.h"
#include "platform/native_window.h"
#include "platform/notify.h"
#include "playback/master_clock.h"
#include "playback/play_run.h"

#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct AvioCloser {
    void operator()(AVIOContext* io) const { avio_closep(&io); }
};
using AvioPtr = std::unique_ptr<AVIOContext, AvioCloser>;

class CMediaEngine {
public:
    // Sizes of the work buffers.
    static constexpr int kAudioBufBytes = 192000;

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
    static int EventThread(void* unused);

    // ---- display and watermark (watermark.cpp, video_display.cpp)
    bool CreateWatermark();
    bool CreateVideoTexture();
    void DestroyVideoTexture();
    // Shows a display picture (m_dispPixFmt at window size) with the
    // watermark. FALSE: nothing presented (no renderer, or a draw failed).
    // TRUE with presented false: no picture or no video texture; the last
    // frame was presented again. TRUE with presented true: drawn and shown.
    bool PresentPicture(const CPicture* picture, bool* presented = nullptr);
    // Draws and presents the idle picture: black with the watermark.
    bool ShowIdlePicture();
    // Composes the current frame (last picture or idle picture, watermark on
    // top) and reads it back as RGB24, rows of w * 3 bytes. False without a
    // renderer or when the read fails.
    bool ReadVideoArea(std::vector<uint8_t>& rgb, int& w, int& h);
    // Runs fn on the display thread (inline when called on it, or when there
    // is no display thread) and waits for it.
    void RunOnDisplay(const std::function<void()>& fn);

    // ---- input and decoding (input.cpp, decode.cpp, audio_decode.cpp)
    // Opens path: stops any mode, closes the previous input, picks the
    // lowest-numbered video and audio streams, opens their decoders and
    // shows the first picture (idle picture without video). On FALSE
    // everything it opened is closed again.
    bool OpenInput(const std::string& path);
    // Sends pkt to the video decoder (null: drain at the end of the input)
    // and takes the first picture it gives into m_srcPicture. The packet
    // stays the caller's. A packet may decode to several pictures: call
    // ReceiveVideoPicture until gotPicture is false before the next send,
    // otherwise the decoder refuses the packet (FALSE). Sending null to a
    // drained decoder is no error. FALSE on a decode error or without a
    // video decoder; g_videoClockMs follows every picture taken.
    bool DecodeVideoPacket(AVPacket* pkt, bool& gotPicture);
    // Takes the next picture that the packets sent so far decode to.
    // m_srcPicture always keeps the geometry fixed at open: a picture of
    // another size or format is scaled into it (skipped when that cannot be
    // done).
    bool ReceiveVideoPicture(bool& gotPicture);
    // sws_scale of srcHeight rows; FALSE when a picture has no buffer or its
    // size or format does not match the scaler, or no row was written.
    bool ConvertPicture(const CPicture& src, CPicture& dst, SwsContext* scaler, int srcHeight);
    // Sends pkt to the audio decoder (null: drain) and puts interleaved PCM
    // into m_pAudioBuf: m_audioBufSize bytes (= decodedBytes), m_audioBufPos
    // 0, in m_audioOutFmt / m_audioOutChannels / m_audioOutRate. The buffer
    // is never overrun: what does not fit, and further frames of the same
    // packet, come from ReceiveAudioSamples. Call that until it gives 0
    // bytes before sending the next packet. g_audioClockMs follows the
    // frames taken.
    bool DecodeAudioPacket(AVPacket* pkt, int& decodedBytes);
    // Takes more PCM that the packets sent so far decode to (what did not
    // fit into m_pAudioBuf before, or further frames); 0 bytes when none.
    // Resets m_audioBufSize / m_audioBufPos like DecodeAudioPacket.
    bool ReceiveAudioSamples(int& decodedBytes);
    void CloseInput();

    // ---- container and encoder lists (convert/container_list.cpp)
    int FindOutputFormat(const char* name);
    int ListEncoders(std::vector<std::string>& videoTexts, std::vector<uint32_t>& videoIds,
                     std::vector<std::string>& audioTexts, std::vector<uint32_t>& audioIds);

    // ---- playback (playback/)
    int StartPlayback();
    int StopPlayback();
    static int ReadThread(void* unused);
    static int VideoThread(void* unused);
    static void AudioCallback(void* userdata, Uint8* stream, int len);
    static Uint32 CloseAudioCallback(Uint32 interval, void* param);
    // Closes the audio device once, from whichever thread asks first.
    void CloseAudioDevice();

    // ---- conversion (convert/)
    int StartConversion(const char* videoName, const char* audioName, const std::string& outputPath);
    bool SetupVideoEncoder();
    static AVPixelFormat ChoosePixelFormat(const AVCodec* encoder, AVPixelFormat wanted);
    static AVSampleFormat ChooseSampleFormat(const AVCodec* encoder, AVSampleFormat wanted);
    // Started with the engine as its argument.
    static int ConvertThread(void* engine);
    int StopConversion();

    // ---- snapshot (snapshot/)
    // Asks where to save; gets the proposed file name, returns the chosen
    // full path or nothing when the user cancelled.
    using SnapshotChooser = std::function<std::optional<std::string>(const std::string& proposedName)>;
    void SetSnapshotChooser(SnapshotChooser chooser) { m_snapshotChooser = std::move(chooser); }
    int TakeSnapshot();

    // ================================================================ state
    // Video area and display pictures.
    std::unique_ptr<CNativeWindow> m_wnd;
    NotifyHandle m_hNotifyWnd;
    SdlWindowPtr m_pWindow;
    AVPixelFormat m_srcPixFmt = AV_PIX_FMT_NONE;
    AVPixelFormat m_dispPixFmt = AV_PIX_FMT_RGB565LE;
    Uint32 m_texFormat = 0;
    SDL_Rect m_viewRect{};
    SDL_Rect m_srcRect{};
    SDL_Rect m_markRect{};
    SDL_Rect m_outRect{};
    int& m_srcW = m_srcRect.w;
    int& m_srcH = m_srcRect.h;
    int& m_outW = m_outRect.w;
    int& m_outH = m_outRect.h;
    int m_winW = 0;
    int m_winH = 0;
    int m_markW = 0;
    int m_markH = 0;
    SurfacePtr m_pMarkSurface;
    RendererPtr m_pRenderer;
    TexturePtr m_pMarkTexture;
    TexturePtr m_pVideoTexture;

    // Display thread: the only thread that calls SDL's video functions.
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
    std::atomic<SDL_threadID> m_displayThreadId{0};
    bool m_bShowingPicture = false; // display thread only: last frame had a picture
    bool m_bAreaReady = false;      // set by the display thread at start-up

    // Input and decoding.
    InputFormatPtr m_pInFmtCtx;
    CodecContextPtr m_pVideoDecCtx;
    CodecContextPtr m_pAudioDecCtx;
    const AVCodec* m_pVideoDecoder = nullptr;
    const AVCodec* m_pAudioDecoder = nullptr;
    int m_videoStream = -1;
    int m_audioStream = -1;
    FramePtr m_pDecFrame;
    CPicture m_srcPicture;
    CPicture m_dispPicture;
    SwsPtr m_pDispSws;
    CPacketQueue m_videoQueue;
    CPacketQueue m_audioQueue;
    SDL_AudioSpec m_wantedSpec{};
    SDL_AudioSpec m_obtainedSpec{};
    SDL_AudioDeviceID m_audioDevice = 0; // guarded by m_csAudioDevice
    CCriticalSection m_csAudioDevice;

    // Output (conversion).
    OutputFormatPtr m_pOutFmtCtx;
    const AVOutputFormat* m_pOutFormat = nullptr;
    AvioPtr m_pOutIO;
    CodecContextPtr m_pVideoEncCtx;
    CodecContextPtr m_pAudioEncCtx;
    const AVCodec* m_pVideoEncoder = nullptr;
    const AVCodec* m_pAudioEncoder = nullptr;

    // Work buffers, allocated once by the constructor.
    BufferPtr m_pAudioBuf;
    int m_audioBufSize = 0;
    int m_audioBufPos = 0;

    // Output streams and converters.
    int m_outVideoStream = -1;
    int m_outAudioStream = -1;
    SwsPtr m_pEncSws;
    AVPixelFormat m_encPixFmt = AV_PIX_FMT_NONE;
    AVSampleFormat m_encSampleFmt = AV_SAMPLE_FMT_NONE;

    // Worker threads, run flags and their locks.
    CSdlThread m_pReadThread;
    CSdlThread m_pVideoThread;
    CSdlThread m_pConvertThread;
    // m_bReading / m_bPlaying: a play run is on. Raised by StartPlayback
    // before its threads exist; dropped by the reader when the run has
    // ended (or by StopPlayback).
    bool m_bReading = false;    // guarded by m_csRead
    bool m_bPlaying = false;    // guarded by m_csPlay
    bool m_bConverting = false; // guarded by m_csConvert
    CCriticalSection m_csRead;
    CCriticalSection m_csPlay;
    CCriticalSection m_csConvert;

    SnapshotChooser m_snapshotChooser;
    // Finds the watermark's font file; replaceable so that a missing font
    // can be exercised.
    std::function<std::string()> m_fontLocator;
    bool m_bReleased = false;

    // ---- state added by the input and playback code
    // What m_pAudioBuf holds after a decode: packed (interleaved) samples in
    // this format, with this channel count and rate. Fixed when the input
    // opens: the packed form of the decoder's sample format, its channel
    // count and rate; frames that differ are converted to it.
    AVSampleFormat m_audioOutFmt = AV_SAMPLE_FMT_NONE;
    int m_audioOutChannels = 0;
    int m_audioOutRate = 0;
    // The decoded audio frame being handed out, and how many of its samples
    // went out already (what did not fit into m_pAudioBuf waits here).
    FramePtr m_pAudioFrame;
    int m_audioFrameOffset = 0;
    // Interleaves decoded audio into m_pAudioBuf; rebuilt when the decoded
    // frames' format, rate or layout changes.
    SwrPtr m_pAudioSwr;
    int m_audioSwrInFmt = -1;
    int m_audioSwrInRate = 0;
    AVChannelLayout m_audioSwrInLayout{};
    // Scales a decoded picture whose size or format differs from
    // m_srcPicture's into m_srcPicture.
    SwsPtr m_pFrameSws;
    // Play mode: the audio callback's packet, its end state (callback only;
    // reset by StartPlayback before the device opens), the number of the
    // device's opening (SDL reuses device ids), and the pictures presented
    // so far (video thread).
    PacketPtr m_pAudioPacket;
    bool m_bAudioDrained = false;
    bool m_bAudioFinished = false;
    std::atomic<uint32_t> m_audioOpening{0}; // written under m_csAudioDevice
    std::atomic<int> m_presentedPictures{0};
    // Closes the audio device only when it is still from the given opening:
    // a late close request of an ended run leaves the next run's device alone.
    void CloseAudioDeviceOf(uint32_t opening);
    bool OpenAudioDevice();
    bool OpenInputStreams(const std::string& path);
    // Reads the input's next packet into pkt, for the reader thread and the
    // conversion thread alike. 1: a packet; 0: the end of the input; -1: a
    // failure that cannot be got past. A damaged region is skipped (the
    // demuxer finds its way back in), never taken for the end.
    int ReadInputPacket(AVPacket* pkt);
    // Puts the input back at its true beginning for a new run (play or
    // conversion): decoders flushed, decoded-frame state dropped. False
    // when the input cannot be rewound; the run must not start then.
    bool RewindInput();
    // Presentation time of the picture in m_srcPicture, in AV_TIME_BASE
    // units (microseconds of the input's own timeline, not relative to its
    // start); AV_NOPTS_VALUE when the decoder gave none. Written by whoever
    // decodes video (video thread in play mode, conversion thread).
    int64_t m_srcPicturePts = AV_NOPTS_VALUE;
    // Presentation time of the first sample in m_pAudioBuf after the last
    // DecodeAudioPacket / ReceiveAudioSamples, in AV_TIME_BASE units;
    // AV_NOPTS_VALUE when unknown. Written by whoever decodes audio.
    int64_t m_audioBufPts = AV_NOPTS_VALUE;
    bool ShowFirstPicture();
    bool CopyDecodedPicture(const AVFrame* frame);

    // ---- play-mode runs, input rewinding and timestamps (engine/, playback/)
    // Number of the current run (play or conversion): raised by RewindInput,
    // which every start passes through; finished messages carry it. Written
    // on the dialog thread, read anywhere.
    std::atomic<uint32_t> m_runNumber{0};
    // The play run's number (written by StartPlayback before the threads
    // exist, read by the reader), its streams' end states and stop (own
    // lock), and its master clock (own lock).
    uint32_t m_playRunNumber = 0;
    CPlayRun m_playRun;
    CMasterClock m_playClock;
    // Audio callback only (StartPlayback sets them before the device
    // opens): the timeline position of the next byte handed to the device,
    // and whether the audio's end was reported to the run.
    int64_t m_audioPosUs = 0;
    bool m_bAudioEndReported = false;
    // Decoded bytes handed to the device in this run, inserted silence not
    // counted. Written by the audio callback.
    std::atomic<long long> m_audioHandedBytes{0};
    // Largest and summed lateness of the pictures against the master clock
    // when they went up in this run, in AV_TIME_BASE units (written by the
    // video thread).
    std::atomic<int64_t> m_maxPictureLateUs{0};
    std::atomic<int64_t> m_sumPictureLateUs{0};
    // The input's path, kept for reopening it at a rewind (dialog thread).
    std::string m_strInputPath;
    // Timestamps that the next picture / audio frame gets when the decoder
    // gives none (raw streams): the previous one plus its duration. Written
    // by whoever decodes (video thread / audio callback / conversion
    // thread), reset by RewindInput.
    int64_t m_nextPicturePts = AV_NOPTS_VALUE;
    int64_t m_nextAudioPts = AV_NOPTS_VALUE;
    // Duration of one picture at the video stream's nominal rate, in
    // AV_TIME_BASE units (40000 when the stream gives no usable rate).
    int64_t VideoFrameDurationUs() const;
    // The input's start time in AV_TIME_BASE units, 0 when unknown.
    int64_t InputStartUs() const;
    bool ReopenInput();
    // Ends a play run whose threads have finished by themselves: joins them
    // and closes the audio device. False while the run is still going.
    bool JoinEndedPlayback();

    // ---- state added by the conversion code
    // The output path this engine created (removed again when the start
    // fails) and whether the file is ours.
    std::string m_strOutputPath;
    bool m_bOutputCreated = false;
    // Frames handed to the encoders, made once per conversion: the video
    // frame points at a picture; the audio frame owns one frame of samples
    // in the encoder's own layout.
    FramePtr m_pEncFrame;
    FramePtr m_pAudioEncFrame;
    PacketPtr m_pOutPacket;
    // Samples handed to the audio encoder so far (its frames' pts).
    int64_t m_audioSamplesOut = 0;
    // Exit status of the last conversion thread, and the pictures it has
    // shown.
    std::atomic<int> m_convertStatus{0};
    std::atomic<int> m_convertShownPictures{0};

    // ---- conversion timing (conversion thread only, while it runs)
    // Output samples before the first one handed to the audio encoder: where
    // the audio begins on the output's timeline (0 when it begins at the
    // input's start or is preceded by silence).
    int64_t m_audioPtsOffset = 0;
    // Packets the muxer has taken in this conversion; none means no file.
    int64_t m_outPacketsWritten = 0;

    // ---- conversion speed (convert/): the screen's refresh rate, which
    // caps how many converted pictures a second are shown. Written by the
    // GUI thread (SetDisplayRefreshRate), read by the conversion thread
    // when a run starts; atomic, no lock.
    std::atomic<double> m_displayRefreshHz{60.0};
    // hz above 0: the screen's refresh rate; anything else means unknown
    // (60 Hz).
    void SetDisplayRefreshRate(double hz) { m_displayRefreshHz = hz > 0.0 ? hz : 60.0; }

    // ---- reports and progress (engine/engine_report.cpp)
    // m_report has its own lock: commands and the conversion thread write
    // it, the dialog reads it. The positions are written by the conversion
    // thread (output, from the output's start) and the play threads (from
    // the input's start), read by the GUI thread. m_writeError: the output's
    // first write error of the run (conversion thread). m_bStopAsked: set
    // by StopConversion, read by the ending conversion thread.
    CReportHolder m_report;
    std::atomic<int64_t> m_outputPosUs{0};
    std::atomic<int64_t> m_playPosUs{0};
    std::atomic<int> m_writeError{0};
    std::atomic<bool> m_bStopAsked{false};
    // Watermark size per point (the area's device pixels per logical
    // pixel); GUI thread, before the video area is made.
    double m_markScale = 1.0;

private:
    // Display-thread side of CreateVideoArea: adopt, renderer, watermark
    // texture, idle picture.
    bool SetUpDisplay(uintptr_t nativeWindow);
    void TearDownDisplay();
    // Draws the current frame into the renderer (no present).
    bool ComposeFrame();
    void ServeDisplayTasks(std::unique_lock<std::mutex>& lock);
};

// Reads or writes a run flag under its lock.
bool ReadFlag(CCriticalSection& cs, const bool& flag);
void WriteFlag(CCriticalSection& cs, bool& flag, bool value);
