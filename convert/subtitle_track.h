#pragma once
// One subtitle track of the output: the input's packets copied as they are
// where the muxer holds their codec, or decoded and encoded again into the
// muxer's text format; either way moved by the output's origin. Made by the
// output's set-up (the dialog's thread); its packets are handled on the
// conversion's decoding thread, which reads them, and what it still holds
// at the end by the conversion thread once that thread is joined.
//
// A cue never outlasts the film: each is held until the picture or the
// sound written has passed its end, when it goes out as it is; those still
// held when the run ends (stopped or not) are cut where the picture and
// sound end, and one that starts there or later is left out.
// A cue's packets go out in order, and the muxer interleaves them with the
// pictures no further back than ten seconds: a long cue goes out once the
// film is kHoldUs past its start, as it is when it ends before the input's
// stated end. One that reaches that end or beyond is held on, as such
// lines are what make the container say it lasts as long as they do;
// when a later cue is due meanwhile it is cut where the film has got to.

#include "engine/ffmpeg_raii.h"
#include "engine/run_status.h"

#include <cstdint>
#include <deque>
#include <functional>

class CSubtitleTrack {
public:
    // Writes a packet (timestamps in tb) into output stream index.
    using Writer = std::function<CRunStatus(AVPacket* pkt, int index, AVRational tb)>;

    // Adds the output stream for input stream in, going out as codec (the
    // input's own: copied). False when it cannot be made: then without a
    // stream (OutputStream() -1), unless the stream was added already.
    bool Open(const AVStream* in, AVFormatContext* oc, AVCodecID codec);
    int InputStream() const { return m_in; }
    int OutputStream() const { return m_out; }
    // Holds what one input packet gives, timestamps moved so that originUs
    // (the input's timeline) is the output's 0. A cue that ends before the
    // origin is left out; one that spans it begins at 0. A packet that
    // does not decode is skipped. untilUs: where the output ends on its
    // own timeline (AV_NOPTS_VALUE: not known yet): a cue from there on is
    // left out, one across it cut there.
    CRunStatus Packet(const AVPacket* pkt, int64_t originUs, int64_t untilUs = AV_NOPTS_VALUE);
    // How far past a cue's start the film goes before a long cue goes out.
    static constexpr int64_t kHoldUs = 5000000;

    // Writes the held cues, in order, that the picture and sound have
    // passed (passedUs: the end of the latest written, output's timeline),
    // and the long ones as above (statedEndUs: the input's stated end on
    // the output's timeline, AV_NOPTS_VALUE when it states none).
    CRunStatus Release(int64_t passedUs, int64_t statedEndUs, const Writer& write);
    // The run has ended where its picture and sound end (endUs): every cue
    // held goes out cut there, but for those that start there or later,
    // which are left out and counted in leftOut.
    CRunStatus Finish(int64_t endUs, const Writer& write, int& leftOut);

private:
    // A cue ready to go out: its packet (timestamps in tb) and its span on
    // the output's timeline.
    struct Cue {
        PacketPtr packet;
        AVRational tb;
        int64_t startUs;
        int64_t endUs;
    };
    CRunStatus Copy(const AVPacket* pkt, int64_t originUs, int64_t untilUs);
    CRunStatus Convert(const AVPacket* pkt, int64_t originUs, int64_t untilUs);
    CRunStatus Hold(PacketPtr packet, AVRational tb, int64_t untilUs);
    // Writes cue ending at most at endUs.
    CRunStatus Write(Cue& cue, int64_t endUs, const Writer& write);

    int m_in = -1;
    int m_out = -1;
    AVRational m_inTb{0, 1};
    // Converting: the input's decoder and the output format's encoder,
    // with the encoder's output buffer.
    CodecContextPtr m_pDecoder;
    CodecContextPtr m_pEncoder;
    BufferPtr m_pBuffer;
    // The cues not yet written, in the input's order.
    std::deque<Cue> m_held;
};
