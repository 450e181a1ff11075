// Stopping a conversion.
#include "engine/media_engine.h"

int CMediaEngine::StopConversion()
{
    if (!m_pConvertThread)
        return 0;
    if (ReadFlag(m_csConvert, m_bConverting))
        m_bStopAsked = true;
    WriteFlag(m_csConvert, m_bConverting, false);
    m_pConvertThread.Wait();
    return 1;
}
