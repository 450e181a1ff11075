#pragma once
// One run of the conversion thread: the loop over the input's packets and
// the draining at its end. The thread's set-up and release are in
// ConvertThread.
#include "convert/display_feeder.h"
#include "convert/frame_timing.h"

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
    int EncodePicture();
    int AudioPacket(AVPacket* pkt);
    int TakeSamples(int bytes);
    int AudioChunk();
    int Slice(const uint8_t* source, int size);
    int DrainResampler();
    int DrainDecoders();
    int DrainEncoders();
    bool Running() const;

    CMediaEngine& m_e;
    int64_t m_pictureCount = 0;
    int64_t m_outputCount = 0;
    bool m_bConvertVideo = false;
    bool m_bRepeatForGap = false;
    double m_outFrameMs = 40.0;
    CFrameRateAdapter m_adapter{40.0, 40.0};
    bool m_bResample = false;
    int m_inSampleBytes = 0;
    int m_outSampleBytes = 0;
    // Shows the encoded pictures while the next ones are encoded.
    std::unique_ptr<CDisplayFeeder> m_pFeeder;
};
