// Rewinding the input before a run.
#include "engine/media_input.h"

namespace {
// Whether a freshly opened input has the same streams as the one in use,
// so that the open decoders and the chosen stream numbers still fit it.
bool SameStreams(const AVFormatContext* a, const AVFormatContext* b, int video, int audio)
{
    if (a->nb_streams != b->nb_streams)
        return false;
    for (const int i : {video, audio}) {
        if (i < 0)
            continue;
        const AVStream* sa = a->streams[i];
        const AVStream* sb = b->streams[i];
        if (sa->codecpar->codec_type != sb->codecpar->codec_type || sa->codecpar->codec_id != sb->codecpar->codec_id ||
            av_cmp_q(sa->time_base, sb->time_base) != 0)
            return false;
    }
    return true;
}
} // namespace

bool CMediaInput::Reopen()
{
    if (!m_pInFmtCtx || m_strInputPath.empty())
        return false;
    AVFormatContext* fresh = avformat_alloc_context();
    if (!fresh)
        return false;
    fresh->interrupt_callback = m_interrupt;
    if (avformat_open_input(&fresh, m_strInputPath.c_str(), m_pInFmtCtx->iformat, nullptr) != 0)
        return false;
    InputFormatPtr owner(fresh);
    if (avformat_find_stream_info(fresh, nullptr) < 0 ||
        !SameStreams(m_pInFmtCtx.get(), fresh, m_videoStream, m_audioStream))
        return false;
    m_pInFmtCtx = std::move(owner);
    NoteStreamTimes();
    return true;
}

bool CMediaInput::Rewind()
{
    if (!m_pInFmtCtx)
        return false;
    // Both decoders start afresh: either may have been drained at the end
    // of the last run or while the first picture was looked for. The same
    // file again: its start and end are those noted at the open.
    RestartVideoDecoding(InputStartUs());
    RestartAudioDecoding(InputStartUs());
    // A stream (a FIFO) cannot go back: the first run reads what the open
    // kept and goes on from there; a later one would miss what that run
    // read.
    if (m_pStreamInput) {
        if (m_bStreamUsed)
            return false;
        m_bStreamUsed = true;
        return true;
    }
    // Opening the file again is the one way back to its true beginning that
    // works for every demuxer: no index needed, nothing before the first
    // keyframe or of the stream that starts first is skipped, and the
    // demuxer's own state is fresh.
    if (Reopen())
        return true;
    // The file cannot be opened again (it was removed, say): seek to its
    // first byte where the demuxer allows it, else to its start time.
    AVFormatContext* input = m_pInFmtCtx.get();
    if (!(input->iformat->flags & AVFMT_NO_BYTE_SEEK) && av_seek_frame(input, -1, 0, AVSEEK_FLAG_BYTE) >= 0)
        return true;
    const int64_t start = InputStartUs();
    return avformat_seek_file(input, -1, INT64_MIN, start, start, 0) >= 0;
}
