#include "convert/output_release.h"
#include "convert/conversion.h"

void ReleaseOutput(CConversion& c)
{
    c.NoteOutputError();
    c.m_pVideoEncCtx.reset();
    c.m_videoChunks = ChunkPlan{};
    c.m_audioTracks.clear();
    c.m_subtitleTracks.clear();
    // The context does not own its byte stream: free it first, then close
    // the stream, which flushes what the muxer left in its buffer.
    c.m_pOutFmtCtx.reset();
    c.m_pOutIO.reset();
    c.m_pVideoEncoder = nullptr;
    c.m_pAudioEncoder = nullptr;
    c.m_pEncFrame.reset();
    c.m_pOutPacket.reset();
}
