#include "convert/output_release.h"
#include "engine/media_engine.h"

void ReleaseOutput(CMediaEngine& e)
{
    NoteOutputError(e);
    e.m_pVideoEncCtx.reset();
    e.m_videoChunks = ChunkPlan{};
    e.m_pAudioEncCtx.reset();
    // The context does not own its byte stream: free it first, then close
    // the stream, which flushes what the muxer left in its buffer.
    e.m_pOutFmtCtx.reset();
    e.m_pOutIO.reset();
    e.m_pVideoEncoder = nullptr;
    e.m_pAudioEncoder = nullptr;
    e.m_pEncFrame.reset();
    e.m_pAudioEncFrame.reset();
    e.m_pOutPacket.reset();
    e.m_pAudioOutPacket.reset();
}
