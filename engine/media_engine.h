#pragma once
// The media engine: the dialog's one entry point. It holds the input
// (media_input.h), the video area (video_area.h), the record of what
// outlives a run (run_record.h) and the run under way, and hands each call
// to the part that does it: a play run (play_control.h, playback/), a
// conversion (convert_control.h, convert/), a snapshot (snapshot/).

#include "engine/convert_control.h"
#include "engine/engine_report.h"
#include "engine/media_input.h"
#include "engine/play_control.h"
#include "engine/run_record.h" // CPresentationLog, CRunStatus
#include "engine/snapshot_control.h"
#include "engine/video_area.h"
#include "platform/native_window.h"
#include "platform/notify.h"

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CMediaEngine {
public:
    // Size of the PCM buffer.
    static constexpr int kAudioBufBytes = CMediaInput::kAudioBufBytes;

    CMediaEngine();
    ~CMediaEngine();
    CMediaEngine(const CMediaEngine&) = delete;
    CMediaEngine& operator=(const CMediaEngine&) = delete;

    // Stops any run, closes the input, ends the display thread and SDL.
    void Release();
    CMediaInput& Input() { return m_input; }
    const CMediaInput& Input() const { return m_input; }
    CVideoArea& Area() { return m_area; }
    CRunRecord& Record() { return m_record; }
    const CRunRecord& Record() const { return m_record; }

    // ---- the video area (CVideoArea says what each does)
    bool CreateVideoArea(CNativeParent& parent, const WindowRect& rect, NotifyHandle notify)
    {
        return m_area.Create(parent, rect, notify);
    }
    // A running play or conversion goes on through a resize.
    bool ResizeVideoArea(int w, int h) { return m_area.Resize(w, h, !m_pPlayback && !m_pConversion); }
    bool CreateWatermark() { return m_area.CreateWatermark(); }
    bool CreateAreaTexture() { return m_area.CreateAreaTexture(); }
    bool PresentPicture(const CPicture* picture, bool* presented = nullptr)
    {
        return m_area.PresentPicture(picture, presented);
    }
    bool ReadVideoArea(std::vector<uint8_t>& rgb, int& w, int& h) { return m_area.ReadBack(rgb, w, h); }
    void SetWatermarkScale(double scale) { m_area.SetWatermarkScale(scale); }
    double WatermarkScale() const { return m_area.WatermarkScale(); }
    void SetFontLocator(std::function<std::string()> locator) { m_area.SetFontLocator(std::move(locator)); }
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

    // ---- the input (CMediaInput says what each does)
    // Opens path: stops any run, closes the previous input, opens the new
    // one and shows its first picture (idle picture without video). On
    // FALSE everything it opened is closed again.
    bool OpenInput(const std::string& path);
    void CloseInput();
    bool DecodeAudioPacket(AVPacket* pkt, int& decodedBytes) { return m_input.DecodeAudioPacket(pkt, decodedBytes); }
    bool ReceiveAudioSamples(int& decodedBytes) { return m_input.ReceiveAudioSamples(decodedBytes); }
    int ReadInputPacket(AVPacket* pkt) { return m_input.ReadPacket(pkt); }
    int64_t InputStartUs() const { return m_input.InputStartUs(); }
    int64_t InputDurationUs() const { return m_input.InputDurationUs(); }
    using AudioTrack = CMediaInput::AudioTrack;
    const std::vector<AudioTrack>& AudioTracks() const { return m_input.AudioTracks(); }
    const AVFormatContext* InputFormat() const { return m_input.Format(); }
    int VideoStreamIndex() const { return m_input.VideoStreamIndex(); }
    int AudioStreamIndex() const { return m_input.AudioStreamIndex(); }
    bool InputUsedUp() const { return m_input.UsedUp(); }
    const AVCodecContext* VideoDecoder() const { return m_input.VideoDecoder(); }
    const AVCodecContext* AudioDecoder() const { return m_input.AudioDecoder(); }
    bool HasDecodeFrame() const { return m_input.HasDecodeFrame(); }
    bool HasStreamInput() const { return m_input.HasStreamInput(); }
    using PcmFormat = CMediaInput::PcmFormat;
    PcmFormat AudioOutputFormat() const { return m_input.AudioOutputFormat(); }
    const uint8_t* AudioBuffer() const { return m_input.AudioBuffer(); }
    int64_t AudioBufferPts() const { return m_input.AudioBufferPts(); }
    int64_t PicturePts() const { return m_input.PicturePts(); }

    // ---- the In and Out marks (CCutMarks): the dialog's thread
    // Positions from the input's start; a conversion started afterwards
    // converts [In, Out) (from the start without In, to the end without
    // Out). A mark on the wrong side of the other clears the other.
    void SetInMark(int64_t posUs)
    {
        m_input.Marks().SetIn(posUs);
        UpdatePlayBar();
    }
    void SetOutMark(int64_t posUs)
    {
        m_input.Marks().SetOut(posUs);
        UpdatePlayBar();
    }
    void ClearMarks()
    {
        m_input.Marks().Clear();
        UpdatePlayBar();
    }
    int64_t InMarkUs() const { return m_input.Marks().InUs(); }
    int64_t OutMarkUs() const { return m_input.Marks().OutUs(); }
    bool HasMarks() const { return m_input.Marks().Any(); }
    // How long the part the marks give lasts (the input's duration without
    // marks; 0: unknown).
    int64_t MarkedDurationUs() const;
    // Whether a conversion of a part reads the input from its start (it
    // cannot be moved to a time: a FIFO, a raw stream).
    bool PartReadsFromStart() const { return !m_input.CanSeekByTime(); }
    // Whether the last conversion of a part had to read the input from its
    // start (it could not be moved to In).
    bool CutReadFromStart() const { return m_record.cutFromStart.load(); }
    // The most sound of one soundtrack that conversion held back at once
    // before the part's first picture was known.
    int64_t CutHeldSoundUs() const { return m_record.cutHeldSoundUs.load(); }

    // The bar along the video area's bottom (CPlayBar): on while a play run
    // of an input with video and a known length is on with marks set.
    // Follows the marks and the run's start and stop by itself; the dialog
    // calls it once a run has posted its end.
    void UpdatePlayBar();

    // ---- play mode (CPlayControl says what each does): the dialog's thread
    int StartPlayback();
    // Stops the play run, joins its threads and closes its audio device;
    // always 1.
    int StopPlayback();
    bool Playing() const { return m_pPlayback && m_pPlayback->Running(); }
    bool PlayThreadsRecorded() const { return m_pPlayback && m_pPlayback->ThreadsRecorded(); }
    bool AudioDeviceOpen() const { return m_pPlayback && m_pPlayback->AudioDeviceOpen(); }
    SDL_AudioSpec AudioDeviceSpec() const { return m_pPlayback ? m_pPlayback->AudioDeviceSpec() : SDL_AudioSpec{}; }
    long long AudioBytesHanded() const { return m_pPlayback ? m_pPlayback->AudioBytesHanded() : 0; }
    int QueuedPlayPackets() const { return m_pPlayback ? m_pPlayback->QueuedPackets() : 0; }
    bool PausePlayback(bool paused) { return m_pPlayback && m_pPlayback->Pause(paused); }
    bool PlaybackPaused() const { return m_pPlayback && m_pPlayback->Paused(); }
    bool SeekPlayback(int64_t targetUs) { return m_pPlayback && m_pPlayback->Seek(targetUs); }
    bool SeekPlaybackBy(int64_t offsetUs) { return m_pPlayback && m_pPlayback->SeekBy(offsetUs); }
    bool StepPicture(bool forward) { return m_pPlayback && m_pPlayback->StepPicture(forward); }
    int PlaySeeksDone() const { return m_pPlayback ? m_pPlayback->SeeksDone() : 0; }
    int PlaySeeksFailed() const { return m_pPlayback ? m_pPlayback->SeeksFailed() : 0; }
    bool SwitchAudioTrack() { return m_pPlayback && m_pPlayback->SwitchAudioTrack(); }
    // The soundtrack played, or last asked for (the default one without a
    // run); index into AudioTracks().
    int PlayedAudioTrack() const
    {
        return m_pPlayback ? m_pPlayback->PlayedAudioTrack() : m_input.DefaultAudioTrack();
    }

    // ---- conversion (CConvertControl says what each does): the dialog's
    // thread
    // The container for the next conversion, and the encoders it offers.
    int FindOutputFormat(const char* name)
    {
        m_pOutFormat = name ? FindMuxer(name) : nullptr;
        return m_pOutFormat ? 1 : 0;
    }
    // copyFit, when given: whether the lists end with a Copy entry for
    // the open input (FindCopyFit).
    int ListEncoders(std::vector<std::string>& videoTexts, std::vector<uint32_t>& videoIds,
                     std::vector<std::string>& audioTexts, std::vector<uint32_t>& audioIds,
                     CCopyFit* copyFit = nullptr)
    {
        if (copyFit)
            *copyFit = FindCopyFit();
        return ListMuxerEncoders(m_pOutFormat, videoTexts, videoIds, audioTexts, audioIds) ? 1 : 0;
    }
    // Whether the chosen muxer takes the open input's video stream, and a
    // soundtrack a conversion would carry, unchanged. Nothing for an input
    // that cannot be read again from its start for the trial (a FIFO).
    CCopyFit FindCopyFit();
    const AVOutputFormat* OutputFormat() const { return m_pOutFormat; }
    static AVPixelFormat ChoosePixelFormat(const AVCodec* encoder, AVPixelFormat wanted)
    {
        return ::ChoosePixelFormat(encoder, wanted);
    }
    static AVSampleFormat ChooseSampleFormat(const AVCodec* encoder, AVSampleFormat wanted)
    {
        return ::ChooseSampleFormat(encoder, wanted);
    }
    int StartConversion(const char* videoName, const char* audioName, const std::string& outputPath);
    // Stops a conversion and joins its thread (also one that has ended by
    // itself); 0 when none was started.
    int StopConversion();
    // Asks a running conversion to stop and returns at once: its thread
    // finishes the file and posts WM_CONVERT_FINISHED; StopConversion then
    // joins it. False when no conversion is running.
    bool RequestConversionStop() { return m_pConversion && m_pConversion->RequestStop(); }
    bool Converting() const { return m_pConversion && m_pConversion->Converting(); }
    // Whether a conversion exists that has not been joined yet.
    bool HasConversion() const { return m_pConversion != nullptr; }
    // While no conversion thread runs (joined, or after its message).
    bool HoldsConversionOutput() const { return m_pConversion && m_pConversion->HoldsOutput(); }
    // Taken for a screen whose refresh rate is not known.
    static constexpr double kUnknownRefreshHz = CVideoArea::kUnknownRefreshHz;
    // hz above 0: the screen's refresh rate; anything else means unknown.
    void SetDisplayRefreshRate(double hz) { m_displayRefreshHz = hz > 0.0 ? hz : kUnknownRefreshHz; }

    // ---- snapshot (snapshot_control.h)
    using SnapshotChooser = ::SnapshotChooser;
    void SetSnapshotChooser(SnapshotChooser chooser) { m_snapshotChooser = std::move(chooser); }
    int TakeSnapshot() { return SaveAreaSnapshot(m_area, m_snapshotChooser, m_strSavedSnapshot); }
    // The file the last TakeSnapshot wrote; empty when it wrote none.
    const std::string& SavedSnapshotPath() const { return m_strSavedSnapshot; }

    // ---- runs and their progress (CRunRecord): any thread
    uint32_t RunNumber() const { return m_record.runNumber.load(); }
    CReportHolder& Report() { return m_record.report; }
    const CReportHolder& Report() const { return m_record.report; }
    int64_t OutputPositionUs() const { return m_record.outputPosUs.load(); }
    int64_t PlayPositionUs() const { return m_record.playPosUs.load(); }
    // Both positions back to 0; the dialog's thread, before a start.
    void ResetPositions();
    CRunStatus PlayStatus() const { return m_record.playStatus.load(); }
    CRunStatus ConversionStatus() const { return m_record.convertStatus.load(); }
    int ConvertShownPictures() const { return m_record.convertShownPictures.load(); }
    int PresentedPictures() const { return m_record.presentedPictures.load(); }
    CPresentationLog& PresentationLog() { return m_record.presentLog; }

private:
    // The first packets of the open input's streams, read on the first call
    // after an open; null for an input that cannot be read again from its
    // start (a FIFO, or one a run has read from).
    const CopySamples* ReadCopySamplesOnce();
    // The first picture (idle picture without video) of the input just
    // opened.
    bool ShowFirstPicture();
    // Puts the input back at its true beginning for a new run, once the
    // last play run has gone, as a new run number. False when the input
    // cannot be rewound; the run must not start then.
    bool RewindInput();
    // Ends a play run whose threads have finished by themselves. False
    // while the run is still going.
    bool JoinEndedPlayback();
    // Whether the input's decoders and work pictures are ready for a
    // conversion to take them.
    bool VideoInputReady() const;
    bool AudioInputReady() const;

    // ================================================================ state
    // Every group says which thread may touch its fields and how a field
    // that two threads touch is kept safe: an atomic, a named lock, or a
    // hand-over at a thread's start or join. Threads: the dialog's thread
    // (every public call above, unless said otherwise), the area's display
    // thread, the play run's reader and video threads and SDL's audio
    // thread, the conversion thread and its own threads.

    // ---- snapshots and the release: the dialog's thread
    SnapshotChooser m_snapshotChooser;
    std::string m_strSavedSnapshot;
    bool m_bReleased = false;

    // ---- the record, the input and the area (their groups say who
    // touches what): the input is made with the record's interrupt and the
    // area's shown rectangle, the area with the input whose pictures it
    // shows. Declared before the runs, which are given them: a run goes
    // first.
    CRunRecord m_record;
    CMediaInput m_input;
    CVideoArea m_area;

    // ---- the play run: started and stopped by the dialog's thread
    // Made by StartPlayback before the run's threads exist, destroyed only
    // once they are joined and the device is closed (StopPlayback, which
    // every start, open and release passes through); the run's threads and
    // SDL's audio thread get the run itself as their argument.
    std::unique_ptr<CPlayControl> m_pPlayback;

    // ---- the conversion: started and stopped by the dialog's thread
    // The conversion being run, or ended and not yet joined: made by
    // StartConversion before it starts the thread, destroyed only after the
    // thread's join (StopConversion, the next start, OpenInput, Release);
    // the conversion thread gets the conversion itself as its argument.
    // m_pOutFormat: chosen by FindOutputFormat, given to a conversion when
    // it is made.
    std::unique_ptr<CConvertControl> m_pConversion;
    const AVOutputFormat* m_pOutFormat = nullptr;

    // ---- the first packets of the open input's streams, read on the
    // first FindCopyFit after an open: the dialog's thread only; forgotten
    // by the open and the close.
    CopySamples m_copySamples;
    bool m_bCopySamplesRead = false;

    // ---- the screen's refresh rate, which caps how many converted
    // pictures a second are shown: written by the dialog's thread, given to
    // a conversion when it is made; an atomic, no lock.
    std::atomic<double> m_displayRefreshHz{kUnknownRefreshHz};
};
