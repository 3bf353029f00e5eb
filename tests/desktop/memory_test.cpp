// Backing a shared frame mapping ahead: its pages then take no fault when drawn
// into, and what they held stays.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

#include "platform/desktop/memory.h"

namespace tobik::platform {
namespace {

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

TEST(BackPages, LaterWritesTakeNoFaultAndContentsStay) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t pages = 256;
    const std::size_t size = page * pages;
    const int fd = memfd_create("tobik-test", MFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* data = static_cast<unsigned char*>(mapped);
    // A frame already drawn in part: one page written before.
    std::memset(data + 3 * page, 0x5a, page);

    ASSERT_TRUE(backPages(data, size));

    const long before = minorFaults();
    for (std::size_t i = 0; i < pages; ++i) {
        data[i * page + 1] |= 1; // as drawing would: read and write
    }
    // Without backing, each page faults here once.
    EXPECT_LT(minorFaults() - before, static_cast<long>(pages / 8));
    EXPECT_EQ(data[3 * page], 0x5a);
    EXPECT_EQ(data[3 * page + 1], 0x5b);
    EXPECT_EQ(data[5 * page], 0);
    EXPECT_EQ(data[5 * page + 1], 1);
    munmap(mapped, size);
}

} // namespace
} // namespace tobik::platform
