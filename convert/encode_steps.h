#pragma once
// Encoding and writing, used by the conversion thread. Results are the
// thread's statuses: 0 done, -4 the encoder failed, -5 the muxer refused.
#include <cstdint>

class CMediaEngine;
struct AVFrame;
struct AVAudioFifo;
struct AVPacket;

// Sends picture to the video encoder (null: drain it) and writes every
// packet that comes out.
int EncodeVideoFrame(CMediaEngine& engine, const AVFrame* picture);

// Writes a video packet coded elsewhere (timestamps in its time_base) and
// takes its reference.
int WriteVideoPacket(CMediaEngine& engine, AVPacket* pkt);

// Encodes up to samples samples from the front of fifo (interleaved or
// planar as the encoder takes them) as one frame, stamped by its place on
// the output's timeline. An empty fifo gives no frame. drain: then drains
// the encoder.
int EncodeAudioFrame(CMediaEngine& engine, AVAudioFifo* fifo, int samples, bool drain);
