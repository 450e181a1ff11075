#pragma once
// A stream carried into the output unchanged: each of its packets keeps
// its bytes, flags and times, the times moved by the output's origin (the
// input's start) and the decoding times a demuxer leaves out filled in.
// As the command line's stream copy does, packets before the stream's
// first keyframe are dropped: nothing could decode them, and a soundtrack's
// times go into the output's time base by its samples, so that a coarse
// input time base (Matroska's milliseconds) does not jitter them.
#include "convert/copied_stream.h"
#include "engine/run_status.h"

#include <cstdint>
#include <functional>
#include <optional>

// The output's origin where streams are copied: the input's start, as
// the command line moves copied packets by default (AV_TIME_BASE units).
int64_t CopyOriginUs(const AVFormatContext* input);

class CCopiedTrack {
public:
    // Writes a packet (timestamps in tb) into output stream index; takes
    // its reference.
    using Writer = std::function<CRunStatus(AVPacket* pkt, int index, AVRational tb)>;

    // inStream: the input's stream; outStream: its output stream's index.
    CCopiedTrack(int inStream, int outStream) : m_inStream(inStream), m_outStream(outStream) {}

    int InputStream() const { return m_inStream; }
    int OutputStream() const { return m_outStream; }
    // Before the first packet, with the input as the run reads it (the
    // start may have opened it afresh): the stream's times begin again.
    void Begin(const AVFormatContext* input);
    // The output stream's time base, as the muxer's header left it.
    void SetOutputTimeBase(AVRational tb) { m_outTimeBase = tb; }
    // Takes pkt's reference (a packet dropped is unreferenced).
    CRunStatus Packet(AVPacket* pkt, const Writer& write);

private:
    // A soundtrack's packet moved into the output's time base (pts = dts).
    CRunStatus SoundPacket(AVPacket* pkt, const Writer& write);

    const int m_inStream;
    const int m_outStream;
    // Set with the output, before the run (read-only then).
    AVRational m_outTimeBase{0, 1};
    // Set by Begin (the decoding thread's from then on).
    AVRational m_timeBase{1, AV_TIME_BASE};
    int64_t m_origin = 0; // in m_timeBase
    std::optional<CCopiedTimes> m_times;
    bool m_bStarted = false;
    // A soundtrack: its parameters, and where the last packet's samples
    // ended (in samples, for av_rescale_delta).
    AVCodecParameters* m_pSound = nullptr;
    int64_t m_lastSoundEnd = AV_NOPTS_VALUE;
};
