#pragma once
// Whether a muxer takes an input stream unchanged: the stream set up as the
// copy sets it up (copied_stream.h), its first packets written with it to
// memory, and the file read back; the stream read back must be of the
// same codec and shape and give packets.
#include "engine/ffmpeg_raii.h"

#include <map>
#include <string>
#include <vector>

// The first packets of some of a file's streams, by stream index.
using StreamSamples = std::map<int, std::vector<PacketPtr>>;

// Reads the file at path afresh (the caller's open input stays where it
// is) up to perStream packets of each of the given streams, within a bound
// of packets read; streams that give none are left out. False when the file
// does not open.
bool ReadStreamSamples(const std::string& path, const std::vector<int>& streams, int perStream,
                       StreamSamples& samples);

// Cached by muxer and the stream's parameters; safe to call from any
// thread. samples: the stream's first packets (may be empty: then only the
// header and trailer are tried).
bool MuxerTakesStream(const AVOutputFormat* muxer, const AVStream* in, const std::vector<PacketPtr>& samples);

// The uncached check itself (for testing).
bool TryMuxerWithStream(const AVOutputFormat* muxer, const AVStream* in, const std::vector<PacketPtr>& samples);

// Whether muxer takes input's stream unchanged, tried with its first
// packets in samples (convert/copy_fit.cpp); a stream without any there is
// never taken. Cached as MuxerTakesStream.
bool InputStreamTakenUnchanged(const AVOutputFormat* muxer, const AVFormatContext* input, int stream,
                               const StreamSamples& samples);
