#pragma once
// The open input: its demuxer, the streams and soundtracks chosen, their
// decoders, and what decoding gives (the source picture and the PCM
// buffer). Reading, seeking and rewinding go through it, for play and
// conversion runs alike.

#include "engine/cut_marks.h"
#include "engine/engine_report.h"
#include "engine/ffmpeg_raii.h"
#include "engine/frame_rate.h"
#include "engine/frame_rotation.h"
#include "engine/picture.h"
#include "engine/picture_scale.h"
#include "engine/stream_input.h"
#include "engine/stream_timeline.h"

#include <SDL_rect.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avio.h>
}

class CMediaInput {
public:
    // Size of the PCM buffer.
    static constexpr int kAudioBufBytes = 192000;

    // interrupt: given to the demuxer and to a FIFO's reading end, so that
    // a stop never waits on I/O. shownRect: where the area shows the
    // picture now (its size decides whether the source picture is kept
    // halved); any thread.
    CMediaInput(AVIOInterruptCB interrupt, std::function<SDL_Rect()> shownRect);
    CMediaInput(const CMediaInput&) = delete;
    CMediaInput& operator=(const CMediaInput&) = delete;

    // Why an open failed: reason None means that avformat's open or stream
    // search failed with averror; any other reason goes with subject.
    struct OpenFault {
        CReason reason = CReason::None;
        std::string subject;
        int averror = 0;
    };
    // ---- opening and closing (input.cpp): the dialog's thread
    // Opens path, picks the lowest-numbered video and audio streams and
    // opens their decoders. On false, fault says why; the caller closes
    // what was opened.
    bool Open(const std::string& path, OpenFault& fault);
    void Close();
    // The video's pictures as the open fixed them, from the video decoder
    // (size, format, aspect, turned upright). False when they are not
    // usable. Then the work pictures: the source picture at keptW x keptH
    // and the decoding frame.
    bool FixSourceGeometry();
    bool AllocPictures(int keptW, int keptH);
    void FreePictures();
    // Reads up to the first picture (or the end) and decodes it into the
    // source picture; an input that cannot go back keeps what it read for
    // the first run. False only when memory runs out; gotPicture says
    // whether a picture came.
    bool DecodeFirstPicture(bool& gotPicture);
    // The end of the open: the open's stall limit of a FIFO is lifted; false
    // when its data stopped coming during the open.
    bool FinishOpen();

    // ---- reading (read_packet.cpp, seek_input.cpp, rewind.cpp): the run's
    // one reader, or the dialog's thread between runs
    // Reads the input's next packet into pkt. 1: a packet; 0: the end of
    // the input; -1: a failure that cannot be got past. A damaged region is
    // skipped (the demuxer finds its way back in), never taken for the end.
    int ReadPacket(AVPacket* pkt);
    // The same from the demuxer itself, past the packets the open kept: the
    // open reads on with it while it keeps what it read.
    int ReadDemuxedPacket(AVPacket* pkt);
    // Puts the input back at its true beginning for a new run: decoders
    // flushed, decoded-frame state dropped. False when the input cannot be
    // rewound. An input that cannot go back (a FIFO) has its beginning
    // kept for the first run only.
    bool Rewind();
    bool Reopen();
    // Moves the input to the keyframe at or before targetUs (the input's own
    // timeline, AV_TIME_BASE units), or the first one after it when there
    // is none before. False when the input cannot be sought (an input that
    // cannot go back, or the demuxer refused): nothing has moved then.
    bool Seek(int64_t targetUs);
    // Whether the input can be moved at all (a FIFO cannot), and whether to
    // a time: not without timestamps of its own (a raw stream, whose
    // pictures are timed by counting from where reading began).
    bool CanSeek() const { return m_pInFmtCtx && !m_pStreamInput; }
    bool CanSeekByTime() const;
    // Whether the input is a FIFO that an earlier run has read from.
    bool UsedUp() const { return m_pStreamInput && m_bStreamUsed; }

    // ---- decoding (decode.cpp, audio_decode.cpp): whoever decodes that
    // stream in the current mode
    // Sends pkt to the video decoder (null: drain at the end of the input)
    // and takes the first picture it gives into the source picture. The
    // packet stays the caller's. A packet may decode to several pictures:
    // call ReceiveVideoPicture until gotPicture is false before the next
    // send, otherwise the decoder refuses the packet (false). Sending null
    // to a drained decoder is no error. False on a decode error or without
    // a video decoder. PicturePts() is the picture's time.
    bool DecodeVideoPacket(AVPacket* pkt, bool& gotPicture);
    // Takes the next picture that the packets sent so far decode to. The
    // source picture always keeps the geometry fixed at open (halved while
    // the area shows the picture at half its size or less): a picture of
    // another size or format is scaled into it (skipped when that cannot be
    // done).
    bool ReceiveVideoPicture(bool& gotPicture);
    // Sends pkt to the audio decoder (null: drain) and puts interleaved PCM
    // into the PCM buffer: decodedBytes bytes from its start, in
    // AudioOutputFormat(). The buffer is never overrun: what does not fit,
    // and further frames of the same packet, come from
    // ReceiveAudioSamples. Call that until it gives 0 bytes before sending
    // the next packet. AudioBufferPts() is the time of the buffer's first
    // sample.
    bool DecodeAudioPacket(AVPacket* pkt, int& decodedBytes);
    // Takes more PCM that the packets sent so far decode to (what did not
    // fit into the buffer before, or further frames); 0 bytes when none.
    bool ReceiveAudioSamples(int& decodedBytes);
    // Leaves out the next bytes of the decoded PCM (its read position moves
    // on, never past its fill).
    void SkipAudioBytes(int bytes) { m_audioBufPos = std::min(m_audioBufSize, m_audioBufPos + std::max(bytes, 0)); }
    // Leaves out all the decoded PCM not handed on yet.
    void DropBufferedAudio() { m_audioBufPos = m_audioBufSize; }
    // The decoded PCM not handed on yet: where it starts, how many bytes,
    // and its read position in the buffer.
    const uint8_t* BufferedAudio() const { return m_pAudioBuf.get() + m_audioBufPos; }
    int BufferedAudioBytes() const { return m_audioBufSize - m_audioBufPos; }
    int AudioBufferPosition() const { return m_audioBufPos; }
    // The decoder's state of before a jump in the input dropped: the video
    // (or audio) decoder flushed, its pictures (samples) and timeline start
    // again at fromUs.
    void RestartVideoDecoding(int64_t fromUs);
    void RestartAudioDecoding(int64_t fromUs);
    // Both decoders flushed (a conversion's end: it used its own).
    void FlushDecoders();
    // The audio callback, at a seek's mark: the decoder of another
    // soundtrack (with its stream's time base) takes the place of the one
    // in use, which comes back in the arguments. The dialog's thread gives
    // the input's own back the same way once the device is closed.
    void SwapAudioDecoder(CodecContextPtr& decoder, AVRational& timeBase);
    // Swaps the video decoder for a fresh one before a conversion, which
    // decodes with one of its own.
    void RenewVideoDecoder();

    // ---- the marks of the part to convert: the dialog's thread; a
    // conversion takes its own copy when it is made. The open and the close
    // clear them.
    const CCutMarks& Marks() const { return m_marks; }
    CCutMarks& Marks() { return m_marks; }

    // ---- what the open found and fixed: the dialog's thread while no run
    // is on, read-only during a run
    struct AudioTrack {
        int stream = -1;
        std::string language;
        std::string title;
    };
    const std::vector<AudioTrack>& AudioTracks() const { return m_audioTracks; }
    // The soundtrack the input's audio decoder is for (index into
    // AudioTracks(); -1: none).
    int DefaultAudioTrack() const;
    const AVFormatContext* Format() const { return m_pInFmtCtx.get(); }
    // The path the input was opened from ("" when none is open).
    const std::string& Path() const { return m_strInputPath; }
    int VideoStreamIndex() const { return m_videoStream; }
    int AudioStreamIndex() const { return m_audioStream; }
    const AVCodecContext* VideoDecoder() const { return m_pVideoDecCtx.get(); }
    const AVCodecContext* AudioDecoder() const { return m_pAudioDecCtx.get(); }
    const AVCodec* VideoCodec() const { return m_pVideoDecoder; }
    // Whether the decoders were really opened.
    bool VideoDecoderOpen() const { return m_pVideoDecCtx && avcodec_is_open(m_pVideoDecCtx.get()); }
    bool AudioDecoderOpen() const { return m_pAudioDecCtx && avcodec_is_open(m_pAudioDecCtx.get()); }
    // Degrees clockwise that turn the video's pictures upright.
    int VideoRotation() const { return m_videoRotation; }
    struct PictureGeometry {
        int width;
        int height;
        AVPixelFormat pixFmt;
        AVRational sampleAspect;
    };
    PictureGeometry SourceGeometry() const { return {m_srcRect.w, m_srcRect.h, m_srcPixFmt, m_srcSar}; }
    // The last decoded picture (see ReceiveVideoPicture for its size).
    const CPicture& SourcePicture() const { return m_srcPicture; }
    bool HasDecodeFrame() const { return m_pDecFrame != nullptr; }
    bool HasStreamInput() const { return m_pStreamInput != nullptr; }
    struct PcmFormat {
        AVSampleFormat format;
        int channels;
        int rate;
    };
    PcmFormat AudioOutputFormat() const { return {m_audioOutFmt, m_audioOutChannels, m_audioOutRate}; }
    // The packed PCM an opened audio decoder's samples are handed on in:
    // its own format packed (64-bit samples become float, which the audio
    // device takes), its channel count and rate.
    static PcmFormat PcmFormatOf(const AVCodecContext* decoder);
    const uint8_t* AudioBuffer() const { return m_pAudioBuf.get(); }
    // The PCM buffer goes for good (the engine's release).
    void FreeAudioBuffer() { m_pAudioBuf.reset(); }
    int64_t AudioBufferPts() const { return m_audioBufPts; }
    int64_t PicturePts() const { return m_srcPicturePts; }

    // ---- the streams' times (decode.cpp)
    // Duration of one picture at the video stream's nominal rate, in
    // AV_TIME_BASE units (40000 when the stream gives no usable rate).
    int64_t VideoFrameDurationUs() const { return m_videoFrameUs; }
    static int64_t FrameDurationUs(const AVStream* stream);
    // Where the timeline begins, in AV_TIME_BASE units: the earliest start
    // of the two streams used (-1: none), else the input's, else 0.
    static int64_t PlayedStartUs(const AVFormatContext* input, int videoStream, int audioStream);
    int64_t InputStartUs() const { return m_inputStartUs; }
    // Its end (start plus duration); AV_NOPTS_VALUE when unknown.
    int64_t InputEndUs() const { return m_inputEndUs; }
    // The input's duration as its open found it (0: unknown). A demuxer may
    // change its own figure while a run reads (FLV does): this one stays.
    int64_t InputDurationUs() const { return m_inputDurationUs; }
    AVRational VideoTimeBase() const { return m_videoTimeBase; }

private:
    // Both streams' timelines start afresh (a new run, a new input).
    void ResetTimelines();
    // Takes the streams' times from the open input.
    void NoteStreamTimes();
    bool CopyDecodedPicture(const AVFrame* frame);
    // swr set up for frame's format, rate and layout; the time of the
    // sample at offset in frame.
    bool PrepareResampler(const AVFrame* frame);
    int64_t SamplePts(const AVFrame* frame, int offset) const;

    // ================================================================ state
    // Every group below says which thread may touch its fields and how a
    // field that two threads touch is kept safe (see the engine's threads).

    // ---- set-up: the constructor; read-only afterwards
    AVIOInterruptCB m_interrupt;
    std::function<SDL_Rect()> m_shownRect;

    // ---- the input and what is fixed when it opens
    // Opened, rewound (Rewind replaces m_pInFmtCtx) and closed by the
    // dialog's thread while no run is on. During a run these are read-only
    // (the dialog reads the input's duration for its title), except that the
    // run's one reader reads packets from m_pInFmtCtx: the reader thread in
    // play, the conversion's decoding thread in a conversion. Handed over at
    // the run's thread starts and given back at their joins.
    InputFormatPtr m_pInFmtCtx;
    // The input's path, kept for reopening it at a rewind.
    std::string m_strInputPath;
    // An input that cannot go back (a FIFO): the packets the open read to
    // find the first picture, which the first run reads before the input's
    // next ones (filled by the open, taken by the run's one reader like the
    // input itself), and whether a run has read from it (the dialog's
    // thread: another run would miss what that one read, so it is refused).
    std::deque<PacketPtr> m_keptPackets;
    bool m_bStreamUsed = false;
    // The In and Out marks (see Marks()).
    CCutMarks m_marks;
    int m_videoStream = -1;
    int m_audioStream = -1;
    // Every soundtrack that can be decoded, in the input's order.
    std::vector<AudioTrack> m_audioTracks;
    const AVCodec* m_pVideoDecoder = nullptr;
    const AVCodec* m_pAudioDecoder = nullptr;
    // Degrees clockwise that turn the video's pictures upright.
    int m_videoRotation = 0;
    // The video's geometry at open, upright (every decoded picture is
    // brought to it), and its pixels' aspect (0/1: not known).
    AVRational m_srcSar{0, 1};
    AVPixelFormat m_srcPixFmt = AV_PIX_FMT_NONE;
    SDL_Rect m_srcRect{};
    int& m_srcW = m_srcRect.w;
    int& m_srcH = m_srcRect.h;
    // What m_pAudioBuf holds after a decode: packed (interleaved) samples in
    // this format, with this channel count and rate. Fixed when the input
    // opens: the packed form of the decoder's sample format, its channel
    // count and rate; frames that differ are converted to it.
    AVSampleFormat m_audioOutFmt = AV_SAMPLE_FMT_NONE;
    int m_audioOutChannels = 0;
    int m_audioOutRate = 0;

    // ---- video decoding: whoever decodes video in the current mode
    // The dialog's thread while it opens the input (first picture) and
    // between runs; the video thread during a play run. A conversion
    // decodes with a decoder of its own on its decoding thread and touches
    // nothing here. Handed over at thread start and join.
    // Rewind, which every run passes through, resets the run's state.
    CodecContextPtr m_pVideoDecCtx;
    CFrameRotator m_videoRotator; // turns m_pVideoDecCtx's pictures upright
    FramePtr m_pDecFrame;
    // The last decoded picture as the display scaler reads it (see
    // ReceiveVideoPicture for its size).
    CPicture m_srcPicture;
    // Scales a decoded picture whose size or format differs from
    // m_srcPicture's into m_srcPicture.
    CColourScaler m_frameScaler;
    // Presentation time of the picture in m_srcPicture, in AV_TIME_BASE
    // units (microseconds of the input's own timeline, not relative to its
    // start); AV_NOPTS_VALUE when the decoder gave none.
    int64_t m_srcPicturePts = AV_NOPTS_VALUE;
    // The pictures' timeline through discontinuities and pictures without a
    // timestamp (reset by the open and by Rewind).
    CStreamTimeline m_videoTimeline;

    // ---- audio decoding: whoever decodes audio in the current mode
    // The dialog's thread between runs; SDL's audio thread (the audio
    // callback) while a play run's device is open (handed over by the
    // device's open and given back by its close, which joins SDL's audio
    // thread); the conversion's decoding thread during a conversion (thread
    // start and join; it uses the decoder only). Rewind resets the run's
    // state.
    CodecContextPtr m_pAudioDecCtx;
    // The decoded audio frame being handed out, and how many of its samples
    // went out already (what did not fit into m_pAudioBuf waits here).
    FramePtr m_pAudioFrame;
    int m_audioFrameOffset = 0;
    // Interleaves decoded audio into m_pAudioBuf; rebuilt when the decoded
    // frames' format, rate or layout changes.
    SwrPtr m_pAudioSwr;
    int m_audioSwrInFmt = -1;
    int m_audioSwrInRate = 0;
    AVChannelLayout m_audioSwrInLayout{};
    // Decoded PCM (allocated once by the constructor), its fill and read
    // position.
    BufferPtr m_pAudioBuf;
    int m_audioBufSize = 0;
    int m_audioBufPos = 0;
    // Presentation time of the first sample in m_pAudioBuf after the last
    // DecodeAudioPacket / ReceiveAudioSamples, in AV_TIME_BASE units;
    // AV_NOPTS_VALUE when unknown.
    int64_t m_audioBufPts = AV_NOPTS_VALUE;
    // The sound's timeline through discontinuities (reset like the
    // pictures'), and where the first sample of m_pAudioFrame goes on it.
    CStreamTimeline m_audioTimeline;
    int64_t m_audioFramePtsUs = AV_NOPTS_VALUE;

    // ---- the reading end of an input that is not a regular file (a FIFO)
    // Opened before m_pInFmtCtx and closed after it by the dialog's thread;
    // read by whoever reads the input (see the input's group).
    std::unique_ptr<CStreamInput> m_pStreamInput;

    // ---- the streams' times: the dialog's thread while no run is on
    // (m_audioTimeBase goes with m_pAudioDecCtx: while a play run plays
    // another soundtrack, the audio callback swaps the two together, and
    // the play run's stop gives the input's own back after the device's
    // close). Taken from m_pInFmtCtx when it opens or is reopened
    // (NoteStreamTimes), read-only during a run (handed over at the threads'
    // start). The decoding threads read these, never the demuxer's stream
    // list, which the run's reader may grow (a new stream in a TS) while
    // they decode.
    AVRational m_videoTimeBase{0, 1};
    AVRational m_audioTimeBase{0, 1};
    int64_t m_videoFrameUs = kFallbackFrameUs;
    int64_t m_inputStartUs = 0;
    int64_t m_inputEndUs = AV_NOPTS_VALUE; // start + duration; unknown: none
    int64_t m_inputDurationUs = 0;         // unknown: 0
};
