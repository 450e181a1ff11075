// Opening and closing the input.
#include "engine/clocks.h"
#include "engine/media_engine.h"

void CMediaEngine::CloseInput()
{
    m_pDispSws.reset();
    DestroyVideoTexture();
    m_videoQueue.Flush();
    m_audioQueue.Flush();
    g_videoClockMs = 0.0;
    g_audioClockMs = 0.0;
    m_pVideoDecCtx.reset();
    m_pAudioDecCtx.reset();
    m_pInFmtCtx.reset();
    g_videoTickMs = 0.0;
    g_audioTickMs = 0.0;
    m_pVideoDecoder = nullptr;
    m_pAudioDecoder = nullptr;
    m_videoStream = -1;
    m_audioStream = -1;
    g_bVideoAltTs = false;
    g_bAudioAltTs = false;
}
