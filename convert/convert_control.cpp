// Stopping a conversion, and what the dialog asks about it.
#include "convert/conversion.h"
#include "engine/io_interrupt.h"
#include "engine/media_engine.h"

bool CMediaEngine::RequestConversionStop()
{
    if (!m_pConversion)
        return false;
    {
        std::lock_guard<CCriticalSection> lock(m_csConvert);
        if (!m_bConverting)
            return false;
        // The stop belongs to this run: its report says it was stopped.
        m_pConversion->m_bStopAsked = true;
        m_bConverting = false;
    }
    // Wakes a read that would not come back; the join ends the marking.
    BeginIoStop(m_record);
    return true;
}

int CMediaEngine::StopConversion()
{
    if (!m_pConversion)
        return 0;
    RequestConversionStop();
    // Whatever the run still waits for in its I/O gives way for the join.
    BeginIoStop(m_record);
    m_pConversion->m_pConvertThread.Wait();
    EndIoStop(m_record);
    // Joined: nothing reaches the run's state any more.
    m_pConversion.reset();
    return 1;
}

bool CMediaEngine::Converting() const
{
    std::lock_guard<CCriticalSection> lock(m_csConvert);
    return m_bConverting;
}

bool CMediaEngine::HoldsConversionOutput() const
{
    return m_pConversion && m_pConversion->HoldsOutput();
}
