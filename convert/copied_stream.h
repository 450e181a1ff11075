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
// Where the input's clock may start again (spliceable: a transport stream
// joined to another), a decoding time more than a tenth of a second before
// the last one's, or further than CStreamTimeline's bound from where the
// stream should be, is a splice, as the ffmpeg command line takes it: the
// stream goes on from where it should be, the packets after keep their
// distances to that one.
class CCopiedTimes {
public:
    explicit CCopiedTimes(const AVStream* in, bool spliceable = false) : m_pIn(in), m_bSpliceable(spliceable) {}
    void Fill(AVPacket* pkt);

private:
    int64_t Duration(const AVPacket* pkt) const;
    void FollowSplice(AVPacket* pkt);

    const AVStream* m_pIn;
    const bool m_bSpliceable;
    int64_t m_nextDts = AV_NOPTS_VALUE; // the input's own clock
    // Added to the times since the last splice; the last packet's decoding
    // time and the next one's as they go out.
    int64_t m_shift = 0;
    int64_t m_lastOutDts = AV_NOPTS_VALUE;
    int64_t m_nextOutDts = AV_NOPTS_VALUE;
};
