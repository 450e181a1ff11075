#pragma once
// A stream carried into the output unchanged: each of its packets keeps
// its bytes, flags and times, the times moved by the output's origin (the
// input's start, or In for a part) and the decoding times a demuxer leaves
// out filled in.
// As the command line's stream copy does, packets before the stream's
// first keyframe are dropped: nothing could decode them.
// A part starts with the keyframe at or before In, the latest of them that
// the reading meets: the packets of its GOP are held until a later
// keyframe, or a packet decoded after In, shows that no later one comes
// before In (or the GOP grows too large to hold). They go out before the origin (negative times), which the
// muxer hides (an edit list) or moves the whole output by. Pictures that
// show before that keyframe yet follow it (an open GOP's) are dropped:
// they refer to the GOP before. The copy ends at the first packet, in
// decoding order, that shows at or after Out: the packets after it may
// refer to it.
// A soundtrack's times go into the output's time base by its samples, so
// that a coarse input time base (Matroska's milliseconds) does not jitter
// them.
#include "convert/copied_stream.h"
#include "engine/cut_marks.h"
#include "engine/run_status.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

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
    // Whether the output hides what goes before its origin (set with the
    // output, before the run).
    void SetLeadHidden(bool hidden) { m_bLeadHidden = hidden; }
    bool LeadHidden() const { return m_bLeadHidden; }
    // Before the first packet, with the input as the run reads it (the
    // start may have opened it afresh) and the part copied: the stream's
    // times begin again.
    void Begin(const AVFormatContext* input, const CCutRange& cut = {});
    // The input was moved back: what is held goes, the stream starts again.
    void Restart();
    // The output stream's time base, as the muxer's header left it.
    void SetOutputTimeBase(AVRational tb) { m_outTimeBase = tb; }
    // Takes pkt's reference (a packet dropped or held is unreferenced).
    // mayMoveBack: the input may still be moved further back, so a first
    // keyframe after In is only noted (WantsEarlier), not written.
    CRunStatus Packet(AVPacket* pkt, const Writer& write, bool mayMoveBack = false);
    // At the input's end: the packets still held go out.
    CRunStatus Finish(const Writer& write);

    // The first keyframe the reading met came after In and was dropped:
    // the input should be moved further back.
    bool WantsEarlier() const { return m_bWantsEarlier; }
    // Whether the keyframe the copy starts with is known, and its time on
    // the input's timeline (AV_TIME_BASE units; AV_NOPTS_VALUE: not yet).
    bool Found() const { return m_startUs != AV_NOPTS_VALUE; }
    int64_t StartUs() const { return m_startUs; }
    // Whether the copy reached the first packet shown at or after Out.
    bool PastOut() const { return m_bPastOut; }
    AVMediaType Type() const { return m_type; }

private:
    int64_t ToUs(int64_t ts) const;
    // filled: the packet's times were filled in when it was held or
    // weighed (filling twice would count a splice twice).
    CRunStatus Write(AVPacket* pkt, const Writer& write, bool filled = false);
    CRunStatus WriteHeld(const Writer& write);
    bool Hold(AVPacket* pkt);

    // A soundtrack's packet moved into the output's time base (pts = dts).
    CRunStatus SoundPacket(AVPacket* pkt, const Writer& write);

    const int m_inStream;
    const int m_outStream;
    // Set with the output, before the run (read-only then).
    bool m_bLeadHidden = false;
    AVRational m_outTimeBase{0, 1};
    // Set by Begin (the decoding thread's from then on).
    AVRational m_timeBase{1, AV_TIME_BASE};
    AVMediaType m_type = AVMEDIA_TYPE_UNKNOWN;
    int64_t m_origin = 0; // in m_timeBase
    CCutRange m_cut;
    const AVStream* m_pIn = nullptr;
    bool m_bSpliceable = false;
    std::optional<CCopiedTimes> m_times;
    // The start keyframe's time (us) and its own (m_timeBase); whether
    // packets go out (the start is settled), the GOP held meanwhile, and
    // whether the copy passed Out.
    int64_t m_startUs = AV_NOPTS_VALUE;
    int64_t m_startPts = AV_NOPTS_VALUE;
    bool m_bWriting = false;
    std::vector<PacketPtr> m_held;
    size_t m_heldBytes = 0;
    bool m_bWantsEarlier = false;
    bool m_bPastOut = false;
    // A soundtrack: its parameters, and where the last packet's samples
    // ended (in samples, for av_rescale_delta).
    AVCodecParameters* m_pSound = nullptr;
    int64_t m_lastSoundEnd = AV_NOPTS_VALUE;
};
