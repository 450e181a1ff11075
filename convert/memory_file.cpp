#include "convert/memory_file.h"

#include <algorithm>
#include <cstring>

namespace {
int ReadMemory(void* opaque, uint8_t* buf, int size)
{
    auto* m = static_cast<MemoryFile*>(opaque);
    const int64_t n = std::min<int64_t>(size, static_cast<int64_t>(m->data.size()) - m->pos);
    if (n <= 0)
        return AVERROR_EOF;
    std::memcpy(buf, m->data.data() + m->pos, static_cast<size_t>(n));
    m->pos += n;
    return static_cast<int>(n);
}

#if LIBAVFORMAT_VERSION_MAJOR >= 61
int WriteMemory(void* opaque, const uint8_t* buf, int size)
#else
int WriteMemory(void* opaque, uint8_t* buf, int size)
#endif
{
    auto* m = static_cast<MemoryFile*>(opaque);
    const size_t end = static_cast<size_t>(m->pos) + static_cast<size_t>(size);
    if (end > m->data.size())
        m->data.resize(end);
    std::memcpy(m->data.data() + m->pos, buf, static_cast<size_t>(size));
    m->pos += size;
    return size;
}

int64_t SeekMemory(void* opaque, int64_t offset, int whence)
{
    auto* m = static_cast<MemoryFile*>(opaque);
    const auto size = static_cast<int64_t>(m->data.size());
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE)
        return size;
    const int64_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? size : 0;
    const int64_t to = base + offset;
    if (to < 0)
        return AVERROR(EINVAL);
    m->pos = to;
    return to;
}
} // namespace

void AvioFreer::operator()(AVIOContext* io) const
{
    av_freep(&io->buffer);
    avio_context_free(&io);
}

MemoryIoPtr OpenMemory(MemoryFile& file, bool write)
{
    constexpr int kBufferSize = 4096;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferSize));
    if (!buffer)
        return nullptr;
    AVIOContext* io = avio_alloc_context(buffer, kBufferSize, write ? 1 : 0, &file, write ? nullptr : ReadMemory,
                                         write ? WriteMemory : nullptr, SeekMemory);
    if (!io)
        av_free(buffer);
    return MemoryIoPtr(io);
}
