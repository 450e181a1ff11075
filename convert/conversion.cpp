#include "convert/conversion.h"

#include <cstdio>
#include <memory>

CConversion::~CConversion() = default;

CConversionPtr MakeConversion()
{
    return CConversionPtr(std::make_unique<CConversion>().release());
}

void CConversionDeleter::operator()(CConversion* conversion) const
{
    std::default_delete<CConversion>{}(conversion);
}

void CConversion::RemoveOutputFile()
{
    if (m_bOutputCreated)
        std::remove(m_strOutputPath.c_str());
    m_bOutputCreated = false;
}

void CConversion::NoteOutputError()
{
    const AVFormatContext* oc = m_pOutFmtCtx.get();
    if (oc && oc->pb && oc->pb->error < 0 && m_writeError.load() == 0)
        m_writeError = oc->pb->error;
}

bool CConversion::HoldsOutput() const
{
    return m_pOutFmtCtx || m_pOutIO || m_pVideoEncCtx || !m_audioTracks.empty() || !m_subtitleTracks.empty() ||
           m_pVideoEncoder || m_pAudioEncoder;
}
