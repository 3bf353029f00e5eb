// How the Linux program has malloc treat its large buffers.
#pragma once

#include <malloc.h>

namespace tobik::platform {

// Caption images and stretched picture rows are hundreds of kB each and
// come and go at character changes. After the first one is freed glibc
// raises its mmap threshold to that size (and its trim threshold to twice
// that), so the next ones are carved from the heap, whose top is then not
// given back: RSS rises in steps of about a megabyte at 1080p and stays. A
// fixed threshold keeps each in a mapping of its own, returned when freed.
inline void keepLargeBuffersInTheirOwnMappings() {
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

} // namespace tobik::platform
