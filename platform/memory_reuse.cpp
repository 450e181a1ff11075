#include "platform/memory_reuse.h"

// Any C library header says which C library this is.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void KeepFreedMemoryForReuse()
{
#if defined(__GLIBC__)
    // Blocks below this come from the heap, not from a mapping of their own
    // that is unmapped at free (glibc raises its threshold to this at most
    // by itself, but only after the first such free).
    constexpr int kMapAbove = 32 << 20;
    // The heap keeps this much free space at its top before giving it back.
    constexpr int kKeepFree = 64 << 20;
    mallopt(M_MMAP_THRESHOLD, kMapAbove);
    mallopt(M_TRIM_THRESHOLD, kKeepFree);
#endif
}
