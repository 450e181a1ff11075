#pragma once
// The pictures of a copied video stream, decoded for the video area alone
// on a thread of its own: the copy hands over references to the packets it
// writes (CGopHandoff, which never makes it wait) and this thread decodes
// what it gets with a decoder of its own and hands the pictures to the
// display feeder. Keeping up, it decodes every packet; behind (packets
// were dropped), whole GOPs are skipped: the pictures of the GOP it was
// decoding come out, then the newest keyframe is decoded on its own, its
// picture at once, and the rest of its GOP skipped. With a part set, only
// the part's pictures are shown.
#include "convert/gop_handoff.h"
#include "engine/cut_marks.h"
#include "engine/frame_rotation.h"

#include <chrono>
#include <thread>

class CDisplayFeeder;

class CCopyDisplay {
public:
    // stream: the input's video stream, read here (before the copy starts
    // reading the input); rotation: degrees that turn its pictures upright;
    // feeder: outlives this object. Starts the thread.
    CCopyDisplay(const AVStream* stream, int rotation, const CCutRange& cut, CDisplayFeeder& feeder);
    // Aborts what is left and joins.
    ~CCopyDisplay();
    CCopyDisplay(const CCopyDisplay&) = delete;
    CCopyDisplay& operator=(const CCopyDisplay&) = delete;

    // The copying thread: a packet of the stream as read (a reference is
    // taken; never waits).
    void Packet(const AVPacket* pkt) { m_handoff.Put(pkt); }
    // After the last Packet (the copy's end, a stop or a failure): what
    // waits is dropped, the picture being decoded finished. Returns once
    // the thread is joined.
    void Finish();

private:
    void Loop();
    // Sends pkt (null: drains the decoder) and hands the pictures that come
    // out to the feeder; false once the feeder has failed.
    bool Decode(const AVPacket* pkt);

    CGopHandoff m_handoff;
    // Set at the construction; read by the thread.
    CodecParametersPtr m_pParams;
    const AVRational m_timeBase;
    const CCutRange m_cut;
    CDisplayFeeder& m_feeder;
    // The thread's own.
    CodecContextPtr m_pDecoder;
    FramePtr m_pFrame;
    CFrameRotator m_rotator;
    std::chrono::steady_clock::time_point m_lastHanded{}; // the last picture given to the feeder
    std::thread m_thread;
};
