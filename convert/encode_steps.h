#pragma once
// Encoding and writing, used by the conversion thread. Results are the
// thread's statuses: 0 done, -4 the encoder failed, -5 the muxer refused.
#include <cstdint>

class CMediaEngine;
struct AVFrame;

// Sends picture to the video encoder (null: drain it) and writes every
// packet that comes out.
int EncodeVideoFrame(CMediaEngine& engine, const AVFrame* picture);

// Encodes the samples gathered in m_pAudioFrameBuf (m_audioFrameFill bytes,
// interleaved) as one frame and empties the buffer. Nothing gathered: no
// frame. drain: then drains the encoder.
int EncodeAudioFrame(CMediaEngine& engine, bool drain);

// Moves interleaved samples from source (size bytes, from pos on) into
// the gathered frame until it is full or the source is used up; full tells
// which. False without an audio encoder or frame size.
bool FillAudioFrame(CMediaEngine& engine, const uint8_t* source, int size, int& pos, bool& full);
