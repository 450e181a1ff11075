#pragma once
// Opens a decoder context of a stream's own.
#include "engine/ffmpeg_raii.h"

// The stream's decoder, opened with threads decoding threads (0: FFmpeg's
// own choice); null when the build has no decoder for the stream or it does
// not open. decoder (optional) receives the decoder.
CodecContextPtr OpenStreamDecoder(const AVStream* stream, int threads, const AVCodec** decoder = nullptr);
// The same from a copy of a stream's parameters and its time base.
CodecContextPtr OpenStreamDecoder(const AVCodecParameters* params, AVRational timeBase, int threads,
                                  const AVCodec** decoder = nullptr);
