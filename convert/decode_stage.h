#pragma once
// The conversion's decoding thread: reads the input's packets in their
// order, decodes the streams being converted and hands the frames, stamped
// on the input's timeline, to the encoding thread through the frame queue.
// At the end of the input the decoders are drained; the last item says how
// decoding ended. It ends at once on a stop (the run's flag) or when the
// queue is aborted.
#include "convert/frame_queue.h"
#include "engine/frame_rotation.h"
#include "engine/stream_timeline.h"

#include <thread>

class CMediaEngine;

class CDecodeStage {
public:
    // Starts the thread. Only the thread touches the input and the decoders
    // until Join. giveWay: decoding runs at a lower priority than encoding.
    CDecodeStage(CMediaEngine& engine, CFrameQueue& queue, bool video, bool audio, bool giveWay);
    ~CDecodeStage() { Join(); }
    CDecodeStage(const CDecodeStage&) = delete;
    CDecodeStage& operator=(const CDecodeStage&) = delete;

    // Waits for the thread's end (the queue must be aborted or read to its
    // last item first).
    void Join();

private:
    void Loop();
    // A damaged packet is skipped, never the end of decoding; a queue that
    // was aborted ends it (m_bAborted).
    void VideoPacket(const AVPacket* pkt);
    void AudioPacket(const AVPacket* pkt);
    // Sends pkt (null: the end) to dec, the decoder of a stream of this
    // kind, and hands over every usable frame it gives back, stamped by the
    // stream's timeline.
    void DecodePacket(AVCodecContext* dec, CDecodedItem::Kind kind, CStreamTimeline& timeline,
                      const AVPacket* pkt);
    bool Hand(CDecodedItem::Kind kind, int64_t ptsUs);

    CMediaEngine& m_e;
    CFrameQueue& m_queue;
    const bool m_bVideo;
    const bool m_bAudio;
    const bool m_bGiveWay;
    // Decoding thread only: the frame being decoded and the run's own video
    // decoder (the engine's stays as the open left it).
    FramePtr m_pFrame;
    CodecContextPtr m_pVideoDec;
    CFrameRotator m_rotator; // turns m_pVideoDec's pictures upright
    // The streams' timelines through discontinuities, from the run's start.
    CStreamTimeline m_videoTimeline;
    CStreamTimeline m_audioTimeline;
    bool m_bAborted = false;
    std::thread m_thread;
};
