#include "engine/decoder_receive.h"

namespace {
// Failures in a row after which a decoder counts as stuck: far more than the
// packets a decoder holds at once (its frame threads and its reordering).
constexpr int kMaxFailuresInRow = 64;
} // namespace

int ReceiveDecodedFrame(AVCodecContext* decoder, AVFrame* frame)
{
    int got = 0;
    for (int failures = 0; failures < kMaxFailuresInRow; ++failures) {
        got = avcodec_receive_frame(decoder, frame);
        if (got >= 0 || got == AVERROR(EAGAIN) || got == AVERROR_EOF)
            return got;
        // Out of memory is no damaged packet: trying again will not help.
        if (got == AVERROR(ENOMEM))
            return got;
    }
    return got;
}
