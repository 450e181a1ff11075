#pragma once
// One conversion: its output, encoders, muxer and end states, and its
// operations: set-up, thread, stop. Made by the engine's StartConversion
// for one run, destroyed once its thread has been joined (the next start,
// StopConversion, OpenInput, Release), so nothing of one run is seen by
// the next but what it notes in the record.
#include "convert/audio_track.h"
#include "convert/chunk_plan.h"
#include "convert/copied_track.h"
#include "convert/subtitle_track.h"
#include "engine/ffmpeg_raii.h"
#include "convert/convert_context.h"
#include "engine/convert_control.h"
#include "engine/sdl_raii.h"

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CConversion : public CConvertControl {
public:
    CConversion(CMediaInput& input, CVideoArea& area, CRunRecord& record, const AVOutputFormat* muxer,
                double refreshHz)
        : m_context(input, area, record, muxer, refreshHz)
    {
    }
    ~CConversion() override;
    CConversion(const CConversion&) = delete;
    CConversion& operator=(const CConversion&) = delete;

    // ---- the run (output_setup.cpp, convert_control.cpp,
    // convert_thread.cpp): the dialog's thread, but Converting
    bool Build(const char* videoName, const char* audioName, const std::string& outputPath,
               const CopySamples* copySamples) override;
    bool EncodesVideo() const override { return m_pVideoEncoder != nullptr; }
    bool Start() override;
    void GiveUp() override;
    bool RequestStop() override;
    void Stop() override;
    bool Converting() const override { return m_context.Converting(); }
    // The conversion thread; its argument is the conversion.
    static int Thread(void* conversionArg);

    // Deletes the output file when this conversion created it (a failed
    // start, or a run that left nothing worth keeping); at most once.
    void RemoveOutputFile();
    // The output's byte stream is about to be closed: keeps its write error.
    void NoteOutputError();
    // Whether an output, or an encoder for it, is still held.
    bool HoldsOutput() const override;

    // ---- what the conversion is given (its own groups say who touches
    // what): set at the construction, read-only afterwards
    CConvertContext m_context;

    // ---- the output: the dialog's thread while StartConversion sets it up;
    // the conversion thread from its start (hand-over) until the join
    // (hand-over back). Each soundtrack's encoder, frame and sample counts
    // belong to its audio thread while it runs (started and joined by the
    // conversion thread), its decoder and the subtitle tracks to the
    // decoding thread (likewise); the muxer is shared under m_muxMutex.
    OutputFormatPtr m_pOutFmtCtx;
    AvioPtr m_pOutIO;
    CodecContextPtr m_pVideoEncCtx;
    // The soundtracks in the plan's order (the input's, but for the default
    // one where the muxer marks none), and the subtitle tracks.
    std::vector<std::unique_ptr<CAudioTrackOut>> m_audioTracks;
    std::vector<std::unique_ptr<CSubtitleTrack>> m_subtitleTracks;
    // The streams carried unchanged (the picture, the soundtracks, when
    // their encoder is the Copy entry): the decoding thread's while it runs.
    std::vector<std::unique_ptr<CCopiedTrack>> m_copiedTracks;
    // Tracks of the input the container cannot hold (the report says so).
    int m_audioLeftOut = 0;
    int m_subtitlesLeftOut = 0;
    // With the sound's Copy entry: the soundtracks that could not go as
    // they are and were converted with m_pAudioEncoder (their numbers among
    // the input's soundtracks, from 1; the encoder's name), and whether the
    // muxer was tried with them (not for an input that cannot be read again
    // for the trial).
    std::vector<int> m_audioConverted;
    std::string m_strAudioConvertedTo;
    bool m_bAudioCopyTried = true;
    // Runs of pictures on several video encoders, when m_pVideoEncCtx (which
    // then only describes the stream) gains from it. Set with the output,
    // read-only while converting; each run's encoder belongs to the thread
    // that encodes the run.
    ChunkPlan m_videoChunks;
    const AVCodec* m_pVideoEncoder = nullptr;
    const AVCodec* m_pAudioEncoder = nullptr;
    // Output streams, picture size and formats; where the pictures go in
    // the encoder's frame (all of it, or a box between black bars).
    SDL_Rect m_outRect{};
    int& m_outW = m_outRect.w;
    int& m_outH = m_outRect.h;
    SDL_Rect m_pictureRect{};
    int m_outVideoStream = -1;
    AVPixelFormat m_encPixFmt = AV_PIX_FMT_NONE;
    // The output path this conversion created (removed again when the start
    // fails or the run leaves nothing) and whether the file is ours.
    std::string m_strOutputPath;
    bool m_bOutputCreated = false;
    // The frame handed to the video encoder (a reference to the picture
    // being encoded) and the packet coming out of it, used by the encoding
    // thread.
    FramePtr m_pEncFrame;
    PacketPtr m_pOutPacket;
    // The muxer is fed by every track's thread: every write into
    // m_pOutFmtCtx while converting, m_outPacketsWritten and the counts
    // after it, and the record's output position are updated under this
    // lock (read without it by the conversion thread once the run's
    // threads are joined).
    std::mutex m_muxMutex;
    // Packets the muxer has taken in this conversion; none means no file.
    int64_t m_outPacketsWritten = 0;
    // Of them: video packets, and the span of the sound (the earliest start
    // to the latest end of any soundtrack's packets, microseconds).
    int64_t m_videoPacketsWritten = 0;
    int64_t m_audioStartUs = INT64_MAX;
    int64_t m_audioEndUs = INT64_MIN;
    // How far the picture and sound handed to the muxer reach (output's
    // timeline, AV_TIME_BASE units; AV_NOPTS_VALUE before the first):
    // moved under m_muxMutex, read by the subtitle tracks' threads.
    std::atomic<int64_t> m_pictureSoundEndUs{AV_NOPTS_VALUE};
    // Subtitle cues left out for their times (refused by the muxer, or
    // starting after the film's end): counted by the thread that holds the
    // subtitle tracks, read by the report after the run.
    std::atomic<int> m_subtitleCuesLeftOut{0};
    // The run reached the input's end without one decoded picture for the
    // video stream it declared, which was filled with black instead: set by
    // the run, read by the report at the conversion thread's end.
    bool m_bNoPictureConverted = false;

    // ---- this run's end states: any thread (atomics)
    // The output's first write error (the conversion thread), and whether a
    // stop was asked for (the dialog's thread, under the running flag's
    // lock; read by the ending conversion thread). A stop of an
    // earlier run marks that run only.
    std::atomic<int> m_writeError{0};
    std::atomic<bool> m_bStopAsked{false};

    // ---- the conversion thread: started and joined by the dialog's thread
    // It runs more threads of its own, each started with the run's
    // objects and joined before the run ends: the decoding thread
    // (CDecodeStage: owns the input's reading, its decoders and its video
    // decoding group until its join) and the display feeder (CDisplayFeeder:
    // the area's display picture under its lock, and the display through
    // RunOnDisplay); a copied picture also the display's decoder
    // (CCopyDisplay: its own decoder, fed packet references). Declared last
    // so that it is joined before any field above goes.
    CSdlThread m_pConvertThread;
};
