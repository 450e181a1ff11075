#pragma once
// Which subtitle packets a part's reading hands to their tracks, so that
// each line goes in once. Lines that begin before In were taken by the
// look-back read (from coverFrom up to In); those the reading meets again
// are left. After the input was moved back, the packets read once more up
// to where the reading had got are left too. Times in AV_TIME_BASE units
// on the input's timeline. The decoding thread only.
#include <cstdint>
#include <map>

extern "C" {
#include <libavutil/avutil.h>
}

class CCutSubtitleReads {
public:
    // The look-back read took the lines that begin in [fromUs, toUs).
    void Covered(int64_t fromUs, int64_t toUs)
    {
        m_coverFromUs = fromUs;
        m_coverToUs = toUs;
    }
    // Whether a packet of stream that begins at startUs goes to its track.
    bool Take(int stream, int64_t startUs)
    {
        if (startUs == AV_NOPTS_VALUE)
            return true; // the track leaves it out
        if (startUs >= m_coverFromUs && startUs < m_coverToUs)
            return false;
        auto& s = m_streams[stream];
        if (s.resumeAfterUs != AV_NOPTS_VALUE && startUs <= s.resumeAfterUs)
            return false;
        if (s.lastTakenUs == AV_NOPTS_VALUE || startUs > s.lastTakenUs)
            s.lastTakenUs = startUs;
        return true;
    }
    // The input was moved back: what was taken is read again.
    void MovedBack()
    {
        for (auto& [stream, s] : m_streams)
            if (s.lastTakenUs != AV_NOPTS_VALUE)
                s.resumeAfterUs = s.lastTakenUs;
    }

private:
    struct Stream {
        int64_t lastTakenUs = AV_NOPTS_VALUE;
        int64_t resumeAfterUs = AV_NOPTS_VALUE;
    };
    int64_t m_coverFromUs = 0;
    int64_t m_coverToUs = 0; // empty until Covered
    std::map<int, Stream> m_streams;
};
