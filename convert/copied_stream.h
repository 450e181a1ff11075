#pragma once
// An output stream that carries an input stream's packets unchanged: its
// parameters, tag, side data, picture shape and timing taken from the
// input stream (names and flags go as for converted tracks: track_names.h).
#include "engine/convert_control.h" // kCopyEncoderName
#include "engine/ffmpeg_raii.h"


// Fills out, a new stream of a file for muxer, from in. False when memory
// runs out.
bool SetUpCopiedStream(AVStream* out, const AVStream* in, const AVOutputFormat* muxer);

// Decoding times for copied packets that come without one (Matroska's
// first pictures before a reordering is known): the first is the first
// presentation time less the reordering delay, each further one the last
// one's end; a packet's own time always wins. In the input stream's time
// base; one per copied stream, fed its packets in order.
class CCopiedTimes {
public:
    explicit CCopiedTimes(const AVStream* in) : m_pIn(in) {}
    void Fill(AVPacket* pkt);

private:
    int64_t Duration(const AVPacket* pkt) const;

    const AVStream* m_pIn;
    int64_t m_nextDts = AV_NOPTS_VALUE;
};
