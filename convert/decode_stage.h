#pragma once
// The conversion's decoding thread: reads the input's packets in their
// order, decodes the streams being converted (the picture and every
// soundtrack) and hands the frames, stamped on the input's timeline, to the
// encoding thread through the frame queue; subtitle packets go straight to
// their tracks, which write each cue once the picture and sound written
// (passedUs) have passed it.
// A part (the conversion's cut): the input is first moved to the keyframe
// at or before In (further back when its first picture comes after In;
// read from its start when it cannot be moved), the picture
// shown at In goes first, stamped In, and nothing of before; sound is cut
// to the sample at In (by the soundtrack's placing at the output's origin)
// and at Out (here); reading ends once every stream has passed Out, which
// counts as the input's end. Sound is held back only while the input may
// still be moved further back (no picture of before In yet), and no more
// than kHeldSoundUs of it. Subtitle lines that begin before In are read
// first, on their own, from up to kSubtitleLookBackUs before In: a line
// that begins before the keyframe and lasts past In shows from the part's
// start.
// Streams copied unchanged are not decoded: their packets are written as
// they are read (copied_track.h), a copied picture's also handed to the
// display's own decoder (copy_display.h); for a part from the keyframe at
// or before In, the input moved further back as for a decoded picture when
// the first keyframe comes after In, up to the first packet shown at Out.
// At the end of the input the decoders are drained; the last item says how
// decoding ended. It ends at once on a stop (the run's flag) or when the
// queue is aborted.
#include "convert/copied_track.h"
#include "convert/cut_subtitle_reads.h"
#include "convert/frame_queue.h"
#include "convert/subtitle_track.h"
#include "engine/frame_rotation.h"
#include "engine/stream_timeline.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

class CConvertContext;
class CCopyDisplay;
struct CAudioTrackOut;

class CDecodeStage {
public:
    // Starts the thread. Only the thread touches the input, the decoders
    // (the soundtracks' own among them) and the subtitle tracks until Join;
    // subtitle packets go out through write. giveWay: decoding runs at a
    // lower priority than encoding.
    CDecodeStage(CConvertContext& context, CFrameQueue& queue, bool video,
                 const std::vector<std::unique_ptr<CAudioTrackOut>>& audio,
                 const std::vector<std::unique_ptr<CSubtitleTrack>>& subtitles, CSubtitleTrack::Writer write,
                 const std::atomic<int64_t>& passedUs, bool giveWay,
                 const std::vector<std::unique_ptr<CCopiedTrack>>& copied = {}, CCopiedTrack::Writer writeCopy = {},
                 CCopyDisplay* display = nullptr);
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
    void AudioPacket(size_t track, const AVPacket* pkt);
    // Sends pkt (null: the end) to dec, the decoder of a stream of this
    // kind (timestamps in tb), and hands over every usable frame it gives
    // back, stamped by the stream's timeline.
    void DecodePacket(AVCodecContext* dec, CDecodedItem::Kind kind, int track, CStreamTimeline& timeline, AVRational tb,
                      const AVPacket* pkt);
    bool Hand(CDecodedItem::Kind kind, int track, int64_t ptsUs, AVFrame* from = nullptr);
    // The cut's part of handing a frame over (Hand when there is none).
    bool HandCut(CDecodedItem::Kind kind, int track, int64_t ptsUs);
    bool HandVideoCut(int64_t ptsUs);
    bool HandAudioCut(int track, int64_t ptsUs);
    // Moves the input to the keyframe before targetUs (the input's start:
    // INT64_MIN) with every decoder and timeline starting again; false when
    // it cannot be moved.
    bool MoveInput(int64_t targetUs);
    // Moves the input further back from In after a first picture that came
    // late: kFirstSeekLeadUs, then four times as far each time, at last to
    // its start.
    void MoveFurtherBack();
    // Whether the input may still be moved further back: moved towards In,
    // and no picture of the part or of before In seen yet (nor a copied
    // stream's keyframe to start with).
    bool MayMoveBack() const;
    // Whether the output has a picture, decoded or copied (the sound waits
    // alike for a copied stream to find its start).
    bool Pictures() const;
    // A packet of a copied stream; moves the input further back when the
    // stream's first keyframe came after In.
    CRunStatus CopiedPacket(CCopiedTrack& track, AVPacket* pkt);
    // Records where a copied picture starts before In (the report's note).
    void NoteCopyStart(const CCopiedTrack& track);
    // Reads the subtitle packets of the lines that begin before In (from a
    // bounded time before it) into their tracks; pkt is a work packet.
    // Whether it moved the input.
    bool LookBackSubtitles(AVPacket* pkt, int64_t originUs, int64_t untilUs);
    // Where a packet begins on the input's timeline (AV_NOPTS_VALUE: no
    // time).
    int64_t PacketStartUs(const AVPacket* pkt) const;
    // Where the picture kept from before In ends.
    int64_t LastPictureEndUs() const;
    // Whether every stream converted has passed the cut's Out.
    bool PastOut() const;
    // Sound held back while the input may still be moved back (it would be
    // read again), then handed over; too much of it ends the holding.
    bool HoldAudio(int track, int64_t ptsUs, int64_t endUs);
    bool HandPendingAudio();
    // The soundtrack / subtitle track of an input stream (-1 / null: none).
    int AudioTrackOf(int stream) const;
    CSubtitleTrack* SubtitleTrackOf(int stream) const;
    CCopiedTrack* CopiedTrackOf(int stream) const;

    // One soundtrack being decoded: its input stream and decoder, and its
    // timeline.
    struct AudioInput {
        int stream;
        AVCodecContext* decoder;
        AVRational timeBase;
        CStreamTimeline timeline;
        bool pastOut = false;
    };

    CConvertContext& m_e;
    CFrameQueue& m_queue;
    const bool m_bVideo;
    std::vector<AudioInput> m_audio;
    std::vector<CSubtitleTrack*> m_subtitles;
    const CSubtitleTrack::Writer m_write;
    // The streams carried unchanged, written as they are read.
    std::vector<CCopiedTrack*> m_copied;
    const CCopiedTrack::Writer m_writeCopy;
    // Shows the copied picture's packets in the area (null: none copied).
    CCopyDisplay* const m_pDisplay;
    const std::atomic<int64_t>& m_passedUs;
    const bool m_bGiveWay;
    // Decoding thread only: the frame being decoded and the run's own video
    // decoder (the input's stays as the open left it).
    FramePtr m_pFrame;
    CodecContextPtr m_pVideoDec;
    CFrameRotator m_rotator; // turns m_pVideoDec's pictures upright
    // The picture's timeline through discontinuities, from the run's start.
    CStreamTimeline m_videoTimeline;
    bool m_bAborted = false;
    // The cut (decoding thread only): the latest picture before In, whether
    // the part's first picture went out, whether the pictures have passed
    // Out, whether the input was moved towards In (and may be read again
    // from its start), and the sound held back meanwhile.
    FramePtr m_pBeforeIn;
    int64_t m_beforeInUs = AV_NOPTS_VALUE;
    bool m_bVideoStarted = false;
    bool m_bVideoPastOut = false;
    bool m_bMoved = false;
    // How far before In the input was last moved, and how many times.
    int64_t m_seekLeadUs = 0;
    int m_seekTries = 0;
    std::vector<CDecodedItem> m_pendingAudio;
    // How much sound of each soundtrack m_pendingAudio holds, and where the
    // first of it begins (AV_NOPTS_VALUE: none held).
    std::vector<int64_t> m_pendingAudioUs;
    std::vector<int64_t> m_pendingAudioFromUs;
    // Whether sound of the part was handed over or held (since the input
    // was last moved).
    bool m_bPartSound = false;
    // Which subtitle packets the reading hands to their tracks.
    CCutSubtitleReads m_subtitleReads;
    std::thread m_thread;
};
