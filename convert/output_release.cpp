#include "convert/output_release.h"
#include "convert/conversion.h"

void ReleaseOutput(CConversion& c)
{
    c.NoteOutputError();
    c.m_pVideoEncCtx.reset();
    c.m_videoChunks = ChunkPlan{};
    c.m_pAudioEncCtx.reset();
    // The context does not own its byte stream: free it first, then close
    // the stream, which flushes what the muxer left in its buffer.
    c.m_pOutFmtCtx.reset();
    c.m_pOutIO.reset();
    c.m_pVideoEncoder = nullptr;
    c.m_pAudioEncoder = nullptr;
    c.m_pEncFrame.reset();
    c.m_pAudioEncFrame.reset();
    c.m_pOutPacket.reset();
    c.m_pAudioOutPacket.reset();
}
