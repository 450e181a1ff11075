#pragma once
extern "C" {
#include <libavformat/avformat.h>
}

// True when the demuxer interpolates the stream's timestamps through a
// parser, so that its presentation timestamps are the ones to follow. Only
// three demuxers do that: "avi" for audio other than AAC with extradata and
// FLAC, "mxf" for every track but data, "rm" for video; and only once a
// parser is attached (after avformat_find_stream_info).
bool UsesInterpolatedTimestamps(const AVFormatContext* input, const AVStream* stream);

// Milliseconds per tick of a time base; 0 for an invalid one.
double TickMs(AVRational timeBase);

// A stream timestamp in milliseconds; 0 for a missing timestamp.
double ClockMs(int64_t timestamp, double tickMs);
