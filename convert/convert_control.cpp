// Starting and stopping the conversion thread.
#include "convert/conversion.h"
#include "convert/output_release.h"
#include "engine/io_interrupt.h"

bool CConversion::Start()
{
    // Raised before the thread exists, so that a stop in between is never
    // lost.
    m_context.SetConverting(true);
    if (m_pConvertThread.Start(Thread, "convert", this))
        return true;
    m_context.SetConverting(false);
    return false;
}

void CConversion::GiveUp()
{
    ReleaseOutput(*this);
    RemoveOutputFile();
}

bool CConversion::RequestStop()
{
    // The stop belongs to this run: its report says it was stopped.
    if (!m_context.EndConverting([this] { m_bStopAsked = true; }))
        return false;
    // Wakes a read that would not come back; the join ends the marking.
    BeginIoStop(m_context.Record());
    return true;
}

void CConversion::Stop()
{
    RequestStop();
    // Whatever the run still waits for in its I/O gives way for the join.
    BeginIoStop(m_context.Record());
    m_pConvertThread.Wait();
    EndIoStop(m_context.Record());
}
