#pragma once
// Which of the input's tracks a conversion carries into the chosen muxer,
// and how many it has to leave out: every soundtrack that decodes where the
// muxer holds more than one (else the default one); with the picture, every
// subtitle track the muxer holds as it is or in a text format of its own,
// and the attached files (fonts) it keeps. Where the muxer keeps no mark of
// the default track, the default soundtrack (and the default subtitle
// track) goes first, the others following in the input's order.
#include "engine/ffmpeg_raii.h"

#include <vector>

struct CTrackPlan {
    struct Subtitle {
        int stream;      // the input's
        AVCodecID codec; // the output's: the input's own when copied
    };
    std::vector<int> audio; // input streams, in the input's order (but for the default one)
    std::vector<Subtitle> subtitles;
    std::vector<int> attachments;
    int audioLeftOut = 0;
    int subtitlesLeftOut = 0;
    // Where the muxer keeps a track's name (null: nowhere).
    const char* nameKey = nullptr;
};

// video, audio: the chosen encoders (null: that kind is not converted);
// soundtracks: the input's decodable audio streams in its order (as found
// when it was opened); defaultAudio: the one played by default.
CTrackPlan PlanTracks(const AVFormatContext* input, const AVOutputFormat* muxer, const AVCodec* video,
                      const AVCodec* audio, const std::vector<int>& soundtracks, int defaultAudio);
