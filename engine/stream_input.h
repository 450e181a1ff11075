#pragma once
// Inputs that are not regular files (a FIFO, a character device, a socket):
// opened without blocking and read through our own AVIOContext, so that a
// writer that never comes or stalls cannot hold a reader: every wait is cut
// into short polls that look at the input's interrupt (a stop).
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

extern "C" {
#include <libavformat/avio.h>
}

class CStreamInput {
public:
    // Whether path names something that is read as a stream (exists and is
    // neither a regular file nor a directory).
    static bool IsStream(const std::string& path);
    // Opens path for reading without waiting for a writer; null when it
    // cannot be opened (errno tells why).
    static std::unique_ptr<CStreamInput> Open(const std::string& path, AVIOInterruptCB interrupt);
    ~CStreamInput();
    CStreamInput(const CStreamInput&) = delete;
    CStreamInput& operator=(const CStreamInput&) = delete;

    AVIOContext* Io() const { return m_io; }
    // Longest wait for data before a read gives up (0: no limit). While the
    // dialog opens the input nothing else could stop a wait.
    void SetStallLimitUs(int64_t us) { m_stallLimitUs = us; }
    // Whether a read gave up because no data came within the limit.
    bool TimedOut() const { return m_bTimedOut; }

private:
    CStreamInput(int fd, AVIOInterruptCB interrupt) : m_fd(fd), m_interrupt(interrupt) {}
    static int Read(void* opaque, uint8_t* buf, int size);
    int ReadSome(uint8_t* buf, int size);

    int m_fd = -1;
    // The input's interrupt: a stop under way ends a wait.
    AVIOInterruptCB m_interrupt;
    AVIOContext* m_io = nullptr;
    // Set by the dialog's thread between runs, read by the reading thread.
    std::atomic<int64_t> m_stallLimitUs{0};
    std::atomic<bool> m_bTimedOut{false};
};
