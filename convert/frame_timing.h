#pragma once
// Placing decoded pictures and samples on the output's timeline, as pure
// functions. Times are microseconds from the input's start (the earliest
// stream start); output frame k of a constant-rate output stands at
// k x frame duration.
#include "engine/ffmpeg_raii.h"

#include <cstdint>

// Microseconds of one frame of a rate; fallbackUs for an unusable rate.
double FrameUsOfRate(AVRational rate, double fallbackUs);
// Microseconds of one tick of a frame time base (40 ms when unusable).
double FrameUsOfTimeBase(AVRational timeBase);

// The output frame nearest to timeUs (never below 0): a picture stamped a
// few milliseconds after a frame's time, or before it, goes on that frame,
// as the command line places pictures on a constant-rate output.
int64_t NearestFrame(double timeUs, double frameUs);

// How much earlier a video stream's pictures go when its first picture
// stands at firstUs: the first one onto a frame, the others with their
// distances to it kept. Rounded one by one, pictures half a frame off the
// frames would each fall on either side and clash or leave holes. A first
// picture within the first frame goes on it (the stream then starts with
// the others, not a frame late); a later one on the frame nearest to it.
int64_t FirstPictureLeadUs(int64_t firstUs, double frameUs);

// Time of a decoded picture: its own timestamp when it has one (ptsUs,
// AV_NOPTS_VALUE when not, on the input's timeline), else one input frame
// after the picture before (previousUs, AV_NOPTS_VALUE for the first
// picture, which then stands at the start). Relative to startUs.
int64_t PictureTime(int64_t ptsUs, int64_t startUs, int64_t previousUs, double inFrameUs);

// Whether the output needs every stream to begin at its start: the muxer
// stores no start offset (AVI keeps none; swf and MPEG-2 video need frames
// without gaps). Late video then begins with black pictures and late audio
// with silence.
bool NeedsCommonStart(AVCodecID videoEncoderId, const char* muxerName);

// How the next audio chunk, stamped chunkPos (in output samples from the
// start), fits where the output stands (writtenPos): a positive result is
// a gap to fill with that many samples of silence, a negative one an
// overlap of that many samples to drop from the chunk's start; 0 when the
// two lie within tolerance samples of each other (jitter is kept as is).
int64_t AudioMismatch(int64_t chunkPos, int64_t writtenPos, int64_t tolerance);
