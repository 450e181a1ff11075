#pragma once
// The input's chapters, copied into the output as the command line copies
// them: same marks and titles, moved with the timeline's origin. Muxers
// that store no chapters leave them out.
extern "C" {
#include <libavformat/avformat.h>
}

// originUs: the input time (AV_TIME_BASE units) that the output's 0 is;
// endUs: the input time where the output ends (AV_NOPTS_VALUE: the
// input's end). Chapters outside are left out, those across either end
// cut there. False only when memory ran out.
bool CopyChapters(const AVFormatContext* in, AVFormatContext* out, int64_t originUs, int64_t endUs);
