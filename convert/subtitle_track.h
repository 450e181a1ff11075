#pragma once
// One subtitle track of the output: the input's packets copied as they are
// where the muxer holds their codec, or decoded and encoded again into the
// muxer's text format; either way moved by the output's origin. Made by the
// output's set-up (the dialog's thread); its packets are handled on the
// conversion's decoding thread, which reads them.
#include "engine/ffmpeg_raii.h"
#include "engine/run_status.h"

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
    // What one input packet gives, timestamps moved so that originUs (the
    // input's timeline) is the output's 0. A cue that ends before the
    // origin is left out; one that spans it begins at 0. A packet that
    // does not decode is skipped.
    CRunStatus Packet(const AVPacket* pkt, int64_t originUs, const Writer& write);

private:
    CRunStatus Copy(const AVPacket* pkt, int64_t originUs, const Writer& write);
    CRunStatus Convert(const AVPacket* pkt, int64_t originUs, const Writer& write);

    int m_in = -1;
    int m_out = -1;
    AVRational m_inTb{0, 1};
    // Converting: the input's decoder and the output format's encoder,
    // with the encoder's output buffer.
    CodecContextPtr m_pDecoder;
    CodecContextPtr m_pEncoder;
    BufferPtr m_pBuffer;
    PacketPtr m_pPacket;
};
