// Stopping a conversion.
#include "engine/media_engine.h"

int CMediaEngine::StopConversion()
{
    if (!m_pConvertThread)
        return 0;
    WriteFlag(m_csConvert, m_bConverting, false);
    m_pConvertThread.Wait();
    return 1;
}
