#include "convert/conversion.h"

#include <cstdio>
#include <memory>

CConversion::~CConversion() = default;

std::unique_ptr<CConvertControl> MakeConversion(CMediaInput& input, CVideoArea& area, CRunRecord& record,
                                                const AVOutputFormat* muxer, double refreshHz)
{
    return std::make_unique<CConversion>(input, area, record, muxer, refreshHz);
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
