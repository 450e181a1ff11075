#pragma once
// Making the output streams' encoders (used by StartConversion).
#include "convert/encoder_rules.h"
#include "engine/picture_scale.h"

class CConversion;
class CConvertContext;
struct CAudioTrackOut;

// What the video encoder is set up from.
struct VideoSource {
    int width = 0;
    int height = 0;
    AVRational frameRate{0, 1};
    int gopSize = 12;
    AVRational sampleAspect{0, 1}; // 0/1: not known
    // The decoded pictures' format and colours.
    AVPixelFormat pixFmt = AV_PIX_FMT_NONE;
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    PictureColours colours;
    // The muxer the pictures go to (null: none in particular).
    const char* muxerName = nullptr;
};

// The fixed rules' pixel format (Snow always 4:2:0), adapted to what the
// encoder lists and swscale can write; NONE when there is none.
AVPixelFormat ChooseEncoderPixelFormat(const AVCodec* encoder, AVPixelFormat wanted);
// Sets a video encoder context by the fixed rules, then bends size, profile
// and compliance to what the encoder takes. False: no size fits. picture
// (when given) gets where the pictures go in the encoder's frame: all of
// it, or a box between black bars where the frame's sample aspect cannot
// carry their display aspect.
bool ConfigureVideoEncoder(AVCodecContext* ctx, const AVCodec* encoder, const VideoSource& in, AVPixelFormat encFmt,
                           int& outW, int& outH, SDL_Rect* picture = nullptr);
// The fixed audio rules, then the nearest rate and channel count that the
// encoder takes.
AudioParams EncoderAudioParams(const AVCodec* encoder, int inRate, int inChannels, const char* muxerName);

// Sets the video encoder context by the fixed rules from the input's
// video, and the output's picture size from what the encoder takes.
bool SetupVideoEncoder(const CConvertContext& context, CConversion& conversion);
// Sets a soundtrack's encoder context's parameters by the fixed rules, from
// the track's decoded samples.
bool SetupAudioEncoder(const CConvertContext& context, const AVCodec* encoder, CAudioTrackOut& track);
// After a soundtrack's encoder is open: refuses an encoder frame that does
// not fit the work buffers, and makes the frame that carries samples to it
// and the packet that comes out.
bool PrepareAudioFrame(const AVCodec* encoder, CAudioTrackOut& track);
// The thread count for an encoder on this many processors: one a processor
// for slice threads (at most 16, and a slice a row of 16 pixels of a
// picture this high, 0 = not known), 0 (the automatic count) for frame
// threads or a library's own, -1 (leave it) for an encoder without threads.
int EncoderThreadCount(const AVCodec* encoder, int processors, int height);
// Sets both encoders' thread counts by EncoderThreadCount, and plans runs
// on several video encoders (ChunkPlan, without its opener yet) where the
// encoder gains from them: the video encoder then gets a run's share.
void ChooseEncoderThreads(CConversion& conversion);
// Completes the runs' plan once the video encoder is open; leaves it empty
// when there is none or a run's encoder would differ from the stream's.
void ChooseVideoChunks(const CConvertContext& context, CConversion& conversion);
