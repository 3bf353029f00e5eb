// How the Linux program treats its memory: malloc's large buffers, and the
// shared frames the backends draw into.
#pragma once

#include <malloc.h>
#include <sys/mman.h>

#include <cstddef>

namespace tobik::platform {

// Caption images are tens to hundreds of kB each and come and go at
// character changes. After the first large one is freed glibc raises its
// mmap threshold to that size (and its trim threshold to twice that), so
// the next ones are carved from the heap, whose top is then not given back:
// RSS rises in steps and stays. A fixed threshold keeps each in a mapping
// of its own, returned when freed; at 32 kB the few that stay below it
// leave the heap within some 100 kB of what is in use.
inline void keepLargeBuffersInTheirOwnMappings() {
    mallopt(M_MMAP_THRESHOLD, 32 * 1024);
}

// Gives each page of a shared mapping its memory at once, contents kept, so
// that writing there later takes no page fault; in one call, far cheaper than
// a fault a page, and unlike writing to each page it leaves a buffer the
// display server holds as it is. False where the kernel cannot (before Linux
// 5.14): the pages then come at first write, as before.
inline bool backPages(void* data, std::size_t size) {
    return madvise(data, size, MADV_POPULATE_WRITE) == 0;
}

} // namespace tobik::platform
