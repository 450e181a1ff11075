#pragma once
// Work that allocates and frees the same large buffers again and again
// (a fresh encoder for every run of pictures, each with its picture pool)
// is faster when freed memory stays with the process for reuse: the system
// otherwise hands out fresh pages, each one faulted in and zeroed again.

// Keeps freed blocks of up to tens of megabytes for reuse, for the whole
// process. Where the C library offers no such setting, does nothing.
void KeepFreedMemoryForReuse();
