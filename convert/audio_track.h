#pragma once
// One soundtrack of the output: the input stream it comes from, with a
// decoder of its own, and its encoder, output stream and counts. Made by
// StartConversion (the dialog's thread) for every soundtrack converted;
// during the run the decoder is the decoding thread's, the rest the
// track's audio thread's (started and joined by the conversion thread),
// and the conversion thread's again once that is joined.
#include "engine/ffmpeg_raii.h"
#include "engine/media_input.h"

#include <cstdint>

struct CAudioTrackOut {
    int inStream = -1;
    AVRational inTimeBase{0, 1};
    CodecContextPtr decoder;
    // The decoded samples as the track's set-up takes them.
    CMediaInput::PcmFormat pcm{AV_SAMPLE_FMT_NONE, 0, 0};
    int outStream = -1;
    CodecContextPtr encoder;
    AVSampleFormat encSampleFmt = AV_SAMPLE_FMT_NONE;
    // The frame that carries samples to the encoder (one encoder frame in
    // the encoder's layout) and the packet that comes out.
    FramePtr encFrame;
    PacketPtr outPacket;
    // Samples handed to the encoder so far (its frames' pts), and the
    // output samples before the first one: where the track begins on the
    // output's timeline (0 when at the start or preceded by silence).
    int64_t samplesOut = 0;
    int64_t ptsOffset = 0;
};
