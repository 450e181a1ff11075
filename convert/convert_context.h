#pragma once
// What a conversion is given, for its set-up and its threads: the input it
// reads, the video area it shows pictures in, the record of what outlives
// it, the muxer chosen and the screen's refresh rate (fixed when the
// conversion is made, read-only afterwards), and whether it is running.
#include "engine/media_input.h"
#include "engine/run_flag.h"
#include "engine/run_record.h"
#include "engine/video_area.h"
#include "platform/critical_section.h"

extern "C" {
#include <libavformat/avformat.h>
}

class CConvertContext {
public:
    CConvertContext(CMediaInput& input, CVideoArea& area, CRunRecord& record, const AVOutputFormat* muxer,
                    double refreshHz)
        : m_input(input), m_area(area), m_record(record), m_pOutFormat(muxer), m_refreshHz(refreshHz),
          m_cut(CCutRange::Of(input.Marks(), input.InputStartUs()))
    {
    }
    CConvertContext(const CConvertContext&) = delete;
    CConvertContext& operator=(const CConvertContext&) = delete;

    CMediaInput& Input() { return m_input; }
    const CMediaInput& Input() const { return m_input; }
    CVideoArea& Area() { return m_area; }
    CRunRecord& Record() { return m_record; }
    const AVOutputFormat* OutputFormat() const { return m_pOutFormat; }
    double DisplayRefreshRate() const { return m_refreshHz; }
    NotifyHandle NotifyTarget() const { return m_area.NotifyTarget(); }
    uint32_t RunNumber() const { return m_record.runNumber.load(); }

    // The input as the conversion reads it (CMediaInput says what each is).
    const AVFormatContext* InputFormat() const { return m_input.Format(); }
    int VideoStreamIndex() const { return m_input.VideoStreamIndex(); }
    int AudioStreamIndex() const { return m_input.AudioStreamIndex(); }
    const AVCodecContext* VideoDecoder() const { return m_input.VideoDecoder(); }
    CMediaInput::PictureGeometry SourceGeometry() const { return m_input.SourceGeometry(); }
    const std::vector<CMediaInput::AudioTrack>& AudioTracks() const { return m_input.AudioTracks(); }
    int ReadInputPacket(AVPacket* pkt) { return m_input.ReadPacket(pkt); }
    int64_t InputStartUs() const { return m_input.InputStartUs(); }
    int64_t InputEndUs() const { return m_input.InputEndUs(); }
    int64_t VideoFrameDurationUs() const { return m_input.VideoFrameDurationUs(); }

    // The part converted, as the marks gave it when the conversion was
    // made (no cut without marks), and the output's origin on the input's
    // timeline: In, or the input's start.
    const CCutRange& Cut() const { return m_cut; }
    int64_t OriginUs() const { return m_cut.inUs != AV_NOPTS_VALUE ? m_cut.inUs : m_input.InputStartUs(); }
    // Where the output ends on the input's timeline: Out, else the input's
    // stated end (AV_NOPTS_VALUE: unknown).
    int64_t EndUs() const { return m_cut.outUs != AV_NOPTS_VALUE ? m_cut.outUs : m_input.InputEndUs(); }

    // Whether the conversion is running and not yet asked to stop; any
    // thread. Raised by the start before the thread exists, dropped by a
    // stop or by the thread at its end.
    bool Converting() const { return ReadFlag(m_csConvert, m_bConverting); }
    void SetConverting(bool on) { WriteFlag(m_csConvert, m_bConverting, on); }
    // Drops the flag when it is raised; whether it was. onStop runs under
    // the flag's lock when it was (the stop marks its run there).
    template <class OnStop>
    bool EndConverting(OnStop onStop)
    {
        std::lock_guard<CCriticalSection> lock(m_csConvert);
        if (!m_bConverting)
            return false;
        onStop();
        m_bConverting = false;
        return true;
    }

private:
    // ---- given at the construction (the dialog's thread, before the
    // conversion thread exists); they outlive the conversion
    CMediaInput& m_input;
    CVideoArea& m_area;
    CRunRecord& m_record;
    const AVOutputFormat* const m_pOutFormat;
    const double m_refreshHz;
    const CCutRange m_cut;

    // ---- the running flag: guarded by m_csConvert
    bool m_bConverting = false;
    mutable CCriticalSection m_csConvert;
};
