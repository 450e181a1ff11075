// Stopping a conversion.
#include "engine/io_interrupt.h"
#include "engine/media_engine.h"

bool CMediaEngine::RequestConversionStop()
{
    if (!m_pConvertThread)
        return false;
    {
        std::lock_guard<CCriticalSection> lock(m_csConvert);
        if (!m_bConverting)
            return false;
        m_bStopAsked = true;
        m_bConverting = false;
    }
    // Wakes a read that would not come back; the join ends the marking.
    BeginIoStop(*this);
    return true;
}

int CMediaEngine::StopConversion()
{
    if (!m_pConvertThread)
        return 0;
    RequestConversionStop();
    // Whatever the run still waits for in its I/O gives way for the join.
    BeginIoStop(*this);
    m_pConvertThread.Wait();
    EndIoStop(*this);
    return 1;
}
