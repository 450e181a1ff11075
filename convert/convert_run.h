#pragma once
// One run of the conversion: the encoding side of it, on the conversion
// thread, fed by a decoding thread of its own (CDecodeStage) through a small
// queue of decoded frames passed by reference. The pictures are encoded on
// the conversion thread, or in runs of whole GOPs on two encoders' threads
// it hands them to (CChunkEncoders); each soundtrack on an audio thread of
// its own (CAudioStage, CAudioTrackRun) it hands that track's frames to.
// The thread's set-up and release are in ConvertThread.
//
// Pictures are placed by their timestamps on a constant-rate output: frame
// k shows the input picture nearest to k x frame duration (the times moved
// so that the first picture stands on a frame), so pictures are repeated
// or dropped as the input's own times say. Audio keeps its position: the first sample goes where its
// timestamp says, gaps are filled with silence and overlaps dropped. At the
// end of the input every stream is carried on to the latest of their ends.
#include "convert/audio_track_run.h"
#include "convert/copy_display.h"
#include "convert/display_feeder.h"
#include "engine/ffmpeg_raii.h"
#include "engine/picture_scale.h"
#include "engine/run_status.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class CConversion;
class CConvertContext;
class CFrameQueue;
class CAudioStage;
class CChunkEncoders;

class CConvertRun {
public:
    CConvertRun(CConvertContext& context, CConversion& conversion);
    ~CConvertRun();
    // Converts until the input ends, a stop is asked for or a step fails,
    // then drains the encoders. Returns the exit status.
    CRunStatus Run();

private:
    using AudioStages = std::vector<std::unique_ptr<CAudioStage>>;
    CRunStatus EncodeLoop(CFrameQueue& queue, AudioStages& audio, bool& endOfInput);
    CRunStatus Picture(const AVFrame* frame, int64_t ptsUs);
    CRunStatus HoldPicture(const AVFrame* frame);
    CRunStatus EncodeHeldUntil(int64_t frame);
    CRunStatus EncodeBlackUntil(int64_t frame);
    CRunStatus EncodeUntil(const AVFrame* picture, int64_t frame);
    CRunStatus FinishTimeline(bool endOfInput);
    // stopped: pictures not yet with an encoder are dropped; drainAudio:
    // what the soundtracks' converters hold is encoded first.
    CRunStatus DrainEncoders(bool stopped, bool drainAudio);
    // After the encoders' drain: the cues the subtitle tracks still hold.
    CRunStatus FinishSubtitles(bool endOfInput);
    bool Running() const;
    // When the stop was asked for (av_gettime_relative's clock).
    int64_t StopAskedUs() const;

    CConvertContext& m_e;
    // The conversion's own state: output, encoders, muxer and end states.
    CConversion& m_c;
    // The output's origin: the input's start (earliest stream start), or
    // In for a part; AV_TIME_BASE units.
    int64_t m_startUs = 0;
    bool m_bCommonStart = false;
    // The decoding stopped at the cut's Out (the encoding thread).
    bool m_bReachedOut = false;

    // Video: one output frame, one nominal input picture (for pictures
    // without a timestamp), the next output frame to encode, and the
    // picture that stays on screen until the next one is due (a reference
    // to the decoded picture, or to one scaled for the encoder).
    double m_frameUs = 40000.0;
    double m_inFrameUs = 40000.0;
    int64_t m_nextFrame = 0;
    int64_t m_videoFrames = 0; // frames handed to the encoder
    FramePtr m_pHeld;
    bool m_bHeld = false;
    int64_t m_lastPictureUs = AV_NOPTS_VALUE; // none before the first picture
    int64_t m_pictureLeadUs = 0; // FirstPictureLeadUs of the first picture
    int64_t m_videoEndUs = 0;
    FramePtr m_pBlack;
    // Pictures scaled for the encoder: a few in turn, each reused once the
    // encoder has let go of it.
    std::array<FramePtr, 8> m_scaled;
    size_t m_nextScaled = 0;
    CColourScaler m_encScaler; // told each picture's colours

    // The soundtracks, in m_c.m_audioTracks' order: each its audio thread's
    // while that runs, the encoding thread's before it starts and once it is
    // joined.
    std::vector<std::unique_ptr<CAudioTrackRun>> m_audio;

    // Shows the newest picture while the next ones are encoded.
    std::unique_ptr<CDisplayFeeder> m_pFeeder;
    // A copied picture's packets decoded for the area (its thread feeds
    // m_pFeeder, so it is joined before the feeder goes).
    std::unique_ptr<CCopyDisplay> m_pCopyDisplay;
    // The pictures' encoders when they work in runs side by side (their
    // threads are joined by Finish, or at the latest by the destructor).
    std::unique_ptr<CChunkEncoders> m_pChunks;
};
