#include "engine/stream_input.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mem.h>
#include <libavutil/time.h>
}

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int kIoBufferBytes = 32768;
// How often a waiting read looks at the input's interrupt (a stop).
constexpr int kPollSliceMs = 20;
} // namespace

bool CStreamInput::IsStream(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

std::unique_ptr<CStreamInput> CStreamInput::Open(const std::string& path, AVIOInterruptCB interrupt)
{
    // O_NONBLOCK: opening a FIFO's reading end does not wait for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    std::unique_ptr<CStreamInput> input(new CStreamInput(fd, interrupt));
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
    if (!buffer) {
        errno = ENOMEM;
        return nullptr;
    }
    input->m_io = avio_alloc_context(buffer, kIoBufferBytes, 0, input.get(), Read, nullptr, nullptr);
    if (!input->m_io) {
        av_free(buffer);
        errno = ENOMEM;
        return nullptr;
    }
    input->m_io->seekable = 0;
    return input;
}

CStreamInput::~CStreamInput()
{
    if (m_io) {
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
    if (m_fd >= 0)
        close(m_fd);
}

int CStreamInput::Read(void* opaque, uint8_t* buf, int size)
{
    return static_cast<CStreamInput*>(opaque)->ReadSome(buf, size);
}

int CStreamInput::ReadSome(uint8_t* buf, int size)
{
    const int64_t start = av_gettime_relative();
    for (;;) {
        if (m_interrupt.callback && m_interrupt.callback(m_interrupt.opaque))
            return AVERROR_EXIT;
        pollfd p{m_fd, POLLIN, 0};
        const int ready = poll(&p, 1, kPollSliceMs);
        if (ready < 0 && errno != EINTR)
            return AVERROR(errno);
        if (ready > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR))) {
            // Data, or the last writer has gone (read gives 0 then: the end).
            const ssize_t got = read(m_fd, buf, static_cast<size_t>(size));
            if (got > 0)
                return static_cast<int>(got);
            if (got == 0)
                return AVERROR_EOF;
            if (errno != EAGAIN && errno != EINTR)
                return AVERROR(errno);
        }
        // Nothing yet: a FIFO without a writer so far, or a stalled writer.
        const int64_t limit = m_stallLimitUs.load();
        if (limit > 0 && av_gettime_relative() - start > limit) {
            m_bTimedOut = true;
            return AVERROR(ETIMEDOUT);
        }
    }
}
