// How the Linux program has malloc treat its large buffers.
#pragma once

#include <malloc.h>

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

} // namespace tobik::platform
