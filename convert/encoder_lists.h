#pragma once
// The encoder lists a container offers, worked out ahead: each entry is
// tried with the muxer (a trial encode), which takes long enough for a whole
// list (up to half a second) that the dialog must not wait for it.
extern "C" {
#include <libavformat/avformat.h>
}

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct EncoderLists {
    std::vector<std::string> videoTexts, audioTexts;
    std::vector<uint32_t> videoIds, audioIds;
};

// The lists of one muxer, worked out on the calling thread.
EncoderLists ListEncodersFor(const AVOutputFormat* muxer);

// Works out the lists of the given containers on a thread of its own, in
// their order, from the moment it is made; a container asked for is then
// answered from what is ready, or worked out at once on the asking thread.
class CEncoderListCache {
public:
    explicit CEncoderListCache(std::vector<std::string> muxerNames);
    ~CEncoderListCache();
    CEncoderListCache(const CEncoderListCache&) = delete;
    CEncoderListCache& operator=(const CEncoderListCache&) = delete;

    // False: no such muxer.
    bool Lists(const std::string& muxerName, EncoderLists& lists);
    // Waits until every container is worked out (for measurements).
    void WaitUntilReady();

private:
    void Loop();

    const std::vector<std::string> m_names; // fixed at construction
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::map<std::string, EncoderLists> m_ready; // guarded by m_mutex
    bool m_bDone = false;                        // guarded by m_mutex
    bool m_bStop = false;                        // guarded by m_mutex
    std::thread m_thread;
};
