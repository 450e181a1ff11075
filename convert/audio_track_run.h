#pragma once
// One soundtrack's part of a conversion run, on the track's audio thread:
// decoded frames go through the track's converter to its encoder, placed on
// the output's timeline by their timestamps (gaps filled with silence,
// overlaps dropped), and at the end of the input carried on to where the
// picture ends. Every soundtrack follows the same rules, so all stay in
// sync with the picture.
#include "convert/audio_convert.h"
#include "engine/run_status.h"

#include <cstdint>

class CConversion;
class CConvertContext;
struct CAudioTrackOut;
struct AVFrame;

class CAudioTrackRun {
public:
    // startUs: the output's origin on the input's timeline; commonStart:
    // the track must begin at the output's start (late sound begins with
    // silence).
    CAudioTrackRun(CConvertContext& context, CConversion& conversion, CAudioTrackOut& track, int64_t startUs,
                   bool commonStart);
    // Whether the track can be fed (its encoder frame and converter made).
    bool Ready() const { return m_frameSamples > 0; }
    // One decoded frame stamped ptsUs on the input's timeline.
    CRunStatus Frame(const AVFrame* frame, int64_t ptsUs);
    // Whether sound was placed on the timeline (and can be carried on).
    bool Placed() const;
    // Where the track's sound ends, from the output's start.
    int64_t EndUs() const;
    // Output samples up to now, those waiting in the converter included.
    int64_t WrittenSamples() const;
    // Carries the sound on with silence up to endUs.
    CRunStatus FillTo(int64_t endUs);
    // Encodes what the converter still holds, then drains the encoder (the
    // last, short frame is padded by the encoder).
    CRunStatus Finish(bool drainConverter);

private:
    CRunStatus Place(int64_t ptsUs, int inSamples, int& dropInSamples);
    CRunStatus WriteSilence(int64_t outSamples);
    CRunStatus EncodeFullFrames();
    // Encodes up to samples from the FIFO's front as one frame, stamped by
    // its place on the output's timeline; drain: then drains the encoder.
    CRunStatus EncodeFrame(int samples, bool drain);
    CRunStatus SendAndWrite(const AVFrame* frame);
    bool Running() const;

    CConvertContext& m_e;
    CConversion& m_c;
    CAudioTrackOut& m_t;
    const int64_t m_startUs;
    const bool m_bCommonStart;
    CAudioConverter m_audio;
    int m_frameSamples = 0;
    bool m_bPlaced = false;
};
