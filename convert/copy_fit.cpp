// Which streams of the open input the Copy entries of the encoder lists
// stand for, and whether the chosen muxer takes them unchanged.
#include "convert/copy_check.h"
#include "convert/track_check.h"
#include "engine/convert_control.h"

namespace {
// Enough of a stream's start to show what a muxer makes of its packets.
constexpr int kSamplesPerStream = 2;
} // namespace

bool InputStreamTakenUnchanged(const AVOutputFormat* muxer, const AVFormatContext* input, int stream,
                               const StreamSamples& samples)
{
    if (!muxer || !input || stream < 0 || stream >= static_cast<int>(input->nb_streams))
        return false;
    const auto found = samples.find(stream);
    // A stream without packets in the file read afresh is no stream to
    // carry as it is.
    if (found == samples.end() || found->second.empty())
        return false;
    return MuxerTakesStream(muxer, input->streams[stream], found->second);
}

bool ReadCopySamples(const std::string& path, int videoStream, const std::vector<int>& soundtracks,
                     CopySamples& samples)
{
    std::vector<int> streams = soundtracks;
    if (videoStream >= 0)
        streams.insert(streams.begin(), videoStream);
    return !streams.empty() && ReadStreamSamples(path, streams, kSamplesPerStream, samples);
}

CCopyFit FindCopyFit(const AVOutputFormat* muxer, const AVFormatContext* input, int videoStream,
                     const std::vector<int>& soundtracks, int defaultAudio, const CopySamples& samples)
{
    CCopyFit fit;
    if (!muxer || !input)
        return fit;
    fit.video = InputStreamTakenUnchanged(muxer, input, videoStream, samples);
    // The default soundtrack goes always; the others only into a muxer
    // that holds more than one.
    fit.audio = InputStreamTakenUnchanged(muxer, input, defaultAudio, samples);
    if (!fit.audio && soundtracks.size() > 1 &&
        MuxerTakesSeveralAudio(muxer, avcodec_find_encoder(muxer->video_codec), avcodec_find_encoder(muxer->audio_codec)))
        for (const int stream : soundtracks)
            fit.audio = fit.audio || InputStreamTakenUnchanged(muxer, input, stream, samples);
    return fit;
}
