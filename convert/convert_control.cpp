// Stopping a conversion.
#include "engine/io_interrupt.h"
#include "engine/media_engine.h"

int CMediaEngine::StopConversion()
{
    if (!m_pConvertThread)
        return 0;
    if (ReadFlag(m_csConvert, m_bConverting))
        m_bStopAsked = true;
    WriteFlag(m_csConvert, m_bConverting, false);
    BeginIoStop(*this);
    m_pConvertThread.Wait();
    EndIoStop(*this);
    return 1;
}
