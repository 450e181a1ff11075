#pragma once
// Choosing the input's streams: of each kind the first that can be decoded
// of those marked default, FFmpeg's best, the rest by number, and cover art
// (a video only when nothing else is). A stream whose parameters cannot be
// (no sample rate, no channels, no picture size or format) or that has no
// decoder in this build is passed over: the next one of its kind is tried,
// and without one the file opens with the other kind.
#include "engine/ffmpeg_raii.h"

#include <string>
#include <vector>

// Why a stream was passed over.
enum class CStreamFault {
    None,
    NoDecoder,      // this build has no decoder for its codec
    DecoderRefused, // the decoder did not open with its parameters
    NoSampleRate,
    NoChannels,
    NoPictureSize,
    NoPixelFormat,
};

struct CChosenStream {
    int index = -1; // -1: no stream of the kind can be used
    CodecContextPtr decoder;
    const AVCodec* codec = nullptr;
    // The first stream of the kind that was passed over, and why.
    CStreamFault fault = CStreamFault::None;
    std::string faultCodec;
};

// The stream of type to decode, its decoder opened (FFmpeg's own choice of
// threads).
CChosenStream ChooseStream(const AVFormatContext* input, AVMediaType type);

// The streams of type that can be decoded, in the input's order: those that
// ChooseStream would take, cover art left out.
std::vector<int> DecodableStreams(const AVFormatContext* input, AVMediaType type);

// A few words on a fault, for the report ("0 Hz").
const char* StreamFaultText(CStreamFault fault);
