#pragma once
// A trial file in memory, written and read back as a file's would be
// (muxers that go back to complete their headers need to seek; the
// dynamic buffer of avio_open_dyn_buf pads at the current position when it
// is closed, inside the file after such a seek).
#include "engine/ffmpeg_raii.h"

#include <cstdint>
#include <memory>
#include <vector>

struct MemoryFile {
    std::vector<uint8_t> data;
    int64_t pos = 0;
};

struct AvioFreer {
    void operator()(AVIOContext* io) const;
};
using MemoryIoPtr = std::unique_ptr<AVIOContext, AvioFreer>;

// A byte stream over file, for writing or for reading.
MemoryIoPtr OpenMemory(MemoryFile& file, bool write);
