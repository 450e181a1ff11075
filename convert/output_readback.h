#pragma once
// Reading a written output back with the demuxer: the proof that a file
// left behind after a failed run is one a reader takes.
#include <cstdint>
#include <string>

// The end of the last packet of the file at path, in microseconds from the
// file's start, after reading every packet; -1 when the file does not
// open, holds no packet or fails to read to its end, and (headerTrue) when
// the length its header gives is not that end within a second.
int64_t ReadBackEndUs(const std::string& path, bool headerTrue = false);
