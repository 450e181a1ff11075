#pragma once
// One run of the conversion thread: the loop over the input's packets and
// the draining at its end. The thread's set-up and release are in
// ConvertThread.
//
// Pictures are placed by their timestamps on a constant-rate output: frame
// k shows the input picture due at k x frame duration (the last one that
// began by then), so pictures are repeated or dropped as the input's own
// times say. Audio keeps its position: the first sample goes where its
// timestamp says, gaps are filled with silence and overlaps dropped. At the
// end of the input both streams are carried on to the later of their ends.
#include "convert/display_feeder.h"
#include "engine/ffmpeg_raii.h"
#include "engine/picture.h"

#include <cstdint>
#include <memory>

class CMediaEngine;

class CConvertRun {
public:
    explicit CConvertRun(CMediaEngine& engine);
    // Converts until the input ends, a stop is asked for or a step fails,
    // then drains the decoders (at the end of the input only) and the
    // encoders. Returns the exit status.
    int Run();

private:
    int ReadLoop(bool& endOfInput);
    int VideoPacket(AVPacket* pkt);
    int TakePictures(bool got);
    int Picture();
    int HoldPicture();
    int EncodeHeldUntil(int64_t frame);
    int EncodeBlackUntil(int64_t frame);
    int EncodeUntil(const CPicture& picture, int64_t frame);
    int EncodeAt(int64_t frame);
    int AudioPacket(AVPacket* pkt);
    int TakeSamples(int bytes);
    int AudioChunk();
    int PlaceAudio(int64_t ptsUs, int inSamples, int& dropInSamples);
    int WriteSilence(int64_t outSamples);
    int Feed(const uint8_t* in, int size);
    int Slice(const uint8_t* source, int size);
    int64_t AudioWrittenSamples() const;
    int FinishTimeline(bool endOfInput);
    int DrainResampler();
    int DrainDecoders();
    int DrainEncoders();
    bool Running() const;

    CMediaEngine& m_e;
    // The input's start (earliest stream start), AV_TIME_BASE units.
    int64_t m_startUs = 0;
    bool m_bCommonStart = false;

    // Video: one output frame, one nominal input picture (for pictures
    // without a timestamp), the next output frame to encode, and the
    // picture that stays on screen until the next one is due.
    bool m_bConvertVideo = false;
    double m_frameUs = 40000.0;
    double m_inFrameUs = 40000.0;
    int64_t m_nextFrame = 0;
    int64_t m_videoFrames = 0; // frames handed to the encoder
    CPicture m_held;
    bool m_bHeld = false;
    int64_t m_lastPictureUs = 0; // AV_NOPTS_VALUE before the first picture
    int64_t m_videoEndUs = 0;
    std::unique_ptr<CPicture> m_pBlack;

    // Audio: converter state and where the first sample went.
    bool m_bResample = false;
    int m_inSampleBytes = 0;
    int m_outSampleBytes = 0;
    bool m_bAudioPlaced = false;

    // Shows the decoded pictures while the next ones are encoded.
    std::unique_ptr<CDisplayFeeder> m_pFeeder;
};
