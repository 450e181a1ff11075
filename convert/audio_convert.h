#pragma once
// The conversion's one audio converter: decoded frames go, in their own
// format, rate and channel layout, through a single resampler straight to
// the encoder's format, rate and layout, and wait in a FIFO until a whole
// encoder frame is there. A stream whose format changes midway gets a new
// resampler after the old one has given up what it held.
#include "engine/ffmpeg_raii.h"

extern "C" {
#include <libavutil/audio_fifo.h>
}

#include <cstdint>
#include <memory>
#include <vector>

struct AudioFifoFreer {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoFreer>;

class CAudioConverter {
public:
    // Output side: the encoder's format, rate and channel layout. False
    // without memory.
    bool Init(const AVCodecContext* encoder);
    // Makes sure the resampler takes frame's format, rate and layout. False
    // when no resampler can be made for it.
    bool Prepare(const AVFrame* frame);
    bool Ready() const { return m_pSwr != nullptr; }
    // The rate of the samples going in (the last frame's).
    int InRate() const { return m_inRate; }
    // Converts count input samples per channel (planes as in a frame of the
    // prepared format, already moved to the first sample) into the FIFO.
    bool Convert(const uint8_t* const* planes, int count);
    // Converts count input samples of silence, after what the resampler
    // holds.
    bool Silence(int64_t count);
    // Gives up what the resampler holds (the end of the stream).
    bool Flush();
    // Output samples held by the resampler, not yet in the FIFO.
    int64_t Delay() const;
    AVAudioFifo* Fifo() const { return m_pFifo.get(); }

private:
    bool Take(const uint8_t* const* planes, int count);

    AVChannelLayout m_outLayout{};
    AVSampleFormat m_outFmt = AV_SAMPLE_FMT_NONE;
    int m_outRate = 0;
    SwrPtr m_pSwr;
    AVChannelLayout m_inLayout{};
    int m_inFmt = -1;
    int m_inRate = 0;
    AudioFifoPtr m_pFifo;
    // Converted samples on their way into the FIFO; grown when needed.
    BufferPtr m_pScratch;
    int m_scratchSamples = 0;
    std::vector<uint8_t*> m_scratchPlanes;
    // Silence in the input's format, made when first needed.
    BufferPtr m_pSilence;
    int m_silenceSamples = 0;
    std::vector<uint8_t*> m_silencePlanes;

public:
    CAudioConverter() = default;
    ~CAudioConverter();
    CAudioConverter(const CAudioConverter&) = delete;
    CAudioConverter& operator=(const CAudioConverter&) = delete;
};
