#pragma once
// The In and Out marks of the part of the input to convert or play, as
// positions from the input's start (AV_TIME_BASE units; AV_NOPTS_VALUE:
// not set). In always stays before Out: a mark set on the wrong side of
// the other clears the other.
#include <cstdint>

extern "C" {
#include <libavutil/avutil.h>
}

class CCutMarks {
public:
    void SetIn(int64_t posUs)
    {
        m_inUs = posUs < 0 ? 0 : posUs;
        if (m_outUs != AV_NOPTS_VALUE && m_inUs >= m_outUs)
            m_outUs = AV_NOPTS_VALUE;
    }
    void SetOut(int64_t posUs)
    {
        m_outUs = posUs < 0 ? 0 : posUs;
        if (m_inUs != AV_NOPTS_VALUE && m_outUs <= m_inUs)
            m_inUs = AV_NOPTS_VALUE;
    }
    void Clear() { m_inUs = m_outUs = AV_NOPTS_VALUE; }
    int64_t InUs() const { return m_inUs; }
    int64_t OutUs() const { return m_outUs; }
    bool Any() const { return m_inUs != AV_NOPTS_VALUE || m_outUs != AV_NOPTS_VALUE; }

private:
    int64_t m_inUs = AV_NOPTS_VALUE;
    int64_t m_outUs = AV_NOPTS_VALUE;
};

// The part the marks give on the input's own timeline (AV_TIME_BASE
// units): from inUs (the input's start without In) up to outUs
// (AV_NOPTS_VALUE: the input's end).
struct CCutRange {
    int64_t inUs = AV_NOPTS_VALUE;
    int64_t outUs = AV_NOPTS_VALUE;
    bool Cuts() const { return inUs != AV_NOPTS_VALUE || outUs != AV_NOPTS_VALUE; }
    static CCutRange Of(const CCutMarks& marks, int64_t inputStartUs)
    {
        CCutRange r;
        if (marks.InUs() != AV_NOPTS_VALUE)
            r.inUs = inputStartUs + marks.InUs();
        if (marks.OutUs() != AV_NOPTS_VALUE)
            r.outUs = inputStartUs + marks.OutUs();
        return r;
    }
};
