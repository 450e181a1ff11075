#pragma once
// What the engine asks of a conversion. The conversion itself (convert/'s
// CConversion) is made by MakeConversion, which convert/ defines: the
// engine knows it by this face only, and the conversion knows the input,
// the video area and the record it is given, never the engine.
#include "engine/ffmpeg_raii.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libavutil/samplefmt.h>
}

struct AVCodec;
struct AVOutputFormat;
class CMediaInput;
class CVideoArea;
struct CRunRecord;

// The first packets of an input's streams, by stream index.
using CopySamples = std::map<int, std::vector<PacketPtr>>;

class CConvertControl {
public:
    virtual ~CConvertControl() = default;

    // Sets up the output (file, muxer, encoders, header) for the encoders
    // named (null: no such stream; kCopyEncoderName: carried as it is); the
    // dialog's thread. copySamples: the first packets of the input's
    // streams, which try whether a soundtrack goes as it is (null: the
    // input could not be read again for them). False: the reason is
    // reported, and what was made is released by GiveUp.
    virtual bool Build(const char* videoName, const char* audioName, const std::string& outputPath,
                       const CopySamples* copySamples) = 0;
    // Whether the output has a video encoder (set up by Build).
    virtual bool EncodesVideo() const = 0;
    // Starts the conversion thread; false when it cannot be started.
    virtual bool Start() = 0;
    // A start that failed: the output is released and its file removed.
    virtual void GiveUp() = 0;
    // Asks a running conversion to stop and returns at once (see the
    // engine's RequestConversionStop). False when it is not running.
    virtual bool RequestStop() = 0;
    // Stops and joins the conversion thread (also one that has ended by
    // itself); the dialog's thread.
    virtual void Stop() = 0;
    // Whether the conversion is running and not yet asked to stop; any
    // thread.
    virtual bool Converting() const = 0;
    // Whether the output, or an encoder for it, is still held.
    virtual bool HoldsOutput() const = 0;
};

// A new conversion of input into muxer, showing its pictures in area at no
// more than refreshHz a second, noting what outlives it in record
// (convert/conversion.cpp).
std::unique_ptr<CConvertControl> MakeConversion(CMediaInput& input, CVideoArea& area, CRunRecord& record,
                                                const AVOutputFormat* muxer, double refreshHz);

// ---- the container and encoder lists (convert/container_list.cpp)
// The muxer of that name; null when there is none.
const AVOutputFormat* FindMuxer(const std::string& name);
// The encoders the dialog offers for muxer, with their ids; false without
// a muxer. Any thread (the trials' results are shared under a lock).
bool ListMuxerEncoders(const AVOutputFormat* muxer, std::vector<std::string>& videoTexts,
                       std::vector<uint32_t>& videoIds, std::vector<std::string>& audioTexts,
                       std::vector<uint32_t>& audioIds);

// ---- the Copy entries of the encoder lists (convert/copy_fit.cpp)
// The choice of an encoder list's Copy entry, given to StartConversion in
// place of an encoder name.
constexpr const char kCopyEncoderName[] = "copy";
// Whether a muxer takes, unchanged, the input's video stream and at least
// one of the soundtracks a conversion would carry.
struct CCopyFit {
    bool video = false;
    bool audio = false;
};
// Reads path afresh (input, the open of the same file, stays where it is)
// for the first packets of its video stream (-1: none) and soundtracks.
// False when the file does not open again.
bool ReadCopySamples(const std::string& path, int videoStream, const std::vector<int>& soundtracks,
                     CopySamples& samples);
// What muxer takes unchanged of input, tried with the streams' samples:
// the video stream, and the default soundtrack or, where the muxer holds
// several, any of them (soundtracks: the decodable ones in the input's
// order). Any thread (the trials' results are shared under a lock).
CCopyFit FindCopyFit(const AVOutputFormat* muxer, const AVFormatContext* input, int videoStream,
                     const std::vector<int>& soundtracks, int defaultAudio, const CopySamples& samples);

// ---- the formats an encoder is given (convert/encoder_setup.cpp)
// wanted when the encoder takes it, else the one it takes that loses least;
// NONE when it takes none (or is not a video / audio encoder).
AVPixelFormat ChoosePixelFormat(const AVCodec* encoder, AVPixelFormat wanted);
AVSampleFormat ChooseSampleFormat(const AVCodec* encoder, AVSampleFormat wanted);
