#pragma once
// Taking decoded frames past damaged data. A decoder answers a send or a
// receive with the failure of a packet that did not decode, yet goes on
// with the packets after it: the failing packet was taken all the same, and
// on frame threads each packet's failure comes out in turn, at the end of
// the input even before the pictures that a reordering decoder was holding
// back. So a failure is skipped and the next frame asked for, until the
// decoder wants more input or has nothing more.
#include "engine/ffmpeg_raii.h"

// 0: a frame in frame; AVERROR(EAGAIN): the decoder wants the next packet;
// AVERROR_EOF: it is drained. Another error only when the decoder fails
// again and again without either (it is not moving on).
int ReceiveDecodedFrame(AVCodecContext* decoder, AVFrame* frame);
