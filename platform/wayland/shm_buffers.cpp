#include "platform/wayland/shm_buffers.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

#include "platform/desktop/ending.h"
#include "platform/desktop/memory.h"
#include "platform/desktop/startup.h"
#include "platform/wayland/screen_size.h"

namespace tobik::platform {

namespace {

[[noreturn]] void cannotMake(const char* what, int width, int height, const char* why) {
    failProgram(std::string("cannot make a ") + std::to_string(width) + "x" +
                std::to_string(height) + " " + what + ": " + why);
}

// A memfd of `size` bytes mapped for writing, in `data`; the fd, which a
// pool takes, or -1 with errno set.
int mappedFile(std::size_t size, void** data) {
    const int fd = memfd_create("tobik", MFD_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    if (ftruncate(fd, static_cast<off_t>(size)) == 0) {
        *data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (*data != MAP_FAILED) {
            return fd;
        }
    }
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
}

// One buffer over the whole of a file of `size` bytes; the file is closed.
WaylandPtr<wl_buffer> wholeFileBuffer(wl_shm* shm, int fd, std::size_t size, int width, int height,
                                      std::uint32_t format) {
    const WaylandPtr<wl_shm_pool> pool(
        wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(size)));
    close(fd);
    return WaylandPtr<wl_buffer>(
        wl_shm_pool_create_buffer(pool.get(), 0, width, height, width * 4, format));
}

} // namespace

void FrameBuffers::make(wl_shm* shm, int width, int height) {
    clear();
    const std::size_t size =
        frameBytes(width, height, 4, framesInPool,
                   static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()));
    const std::size_t one = size / framesInPool;
    const int stride = width * 4;
    void* data = nullptr;
    const int fd = mappedFile(size, &data);
    if (fd < 0) {
        cannotMake("frame buffer", width, height, std::strerror(errno));
    }
    m_mapping = std::unique_ptr<void, Unmap>(data, Unmap{size});
    {
        const WaylandPtr<wl_shm_pool> pool(
            wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(size)));
        close(fd);
        for (std::size_t i = 0; i < m_buffers.size(); ++i) {
            m_buffers[i].reset(wl_shm_pool_create_buffer(pool.get(),
                                                         static_cast<std::int32_t>(one * i), width,
                                                         height, stride, WL_SHM_FORMAT_XRGB8888));
            wl_buffer_add_listener(m_buffers[i].get(), &bufferListener, this);
            m_surfaces[i] = Surface::over(static_cast<unsigned char*>(data) + one * i, width,
                                          height, stride, frameFormat);
        }
    }
    if (!m_surfaces[0] || !m_surfaces[1]) {
        cannotMake("frame buffer", width, height, "no memory");
    }
}

void FrameBuffers::clear() {
    for (Surface& s : m_surfaces) {
        s = {};
    }
    for (WaylandPtr<wl_buffer>& b : m_buffers) {
        b.reset();
    }
    m_mapping.reset();
    m_backed = 0;
    pair.reset();
}

bool FrameBuffers::backSome(std::size_t bytes) {
    const std::size_t size = mappedSize();
    if (m_backed >= size) {
        return false;
    }
    const std::size_t n = std::min(bytes, size - m_backed);
    if (!backPages(static_cast<unsigned char*>(m_mapping.get()) + m_backed, n)) {
        m_backed = size; // the pages come at first write, as they would
        return false;
    }
    m_backed += n;
    return m_backed < size;
}

void FrameBuffers::Unmap::operator()(void* data) const {
    munmap(data, size);
}

const wl_buffer_listener FrameBuffers::bufferListener = {[](void* data, wl_buffer* buffer) {
    auto* self = static_cast<FrameBuffers*>(data);
    for (int i = 0; i < 2; ++i) {
        if (self->buffer(i) == buffer) {
            self->pair.released(i);
        }
    }
}};

WaylandPtr<wl_buffer> imageBuffer(wl_shm* shm, std::span<const std::uint32_t> argb, int width,
                                  int height) {
    const std::size_t size = argb.size_bytes();
    void* data = nullptr;
    const int fd = mappedFile(size, &data);
    if (fd < 0) {
        cannotMake("pointer image", width, height, std::strerror(errno));
    }
    std::memcpy(data, argb.data(), size);
    munmap(data, size);
    return wholeFileBuffer(shm, fd, size, width, height, WL_SHM_FORMAT_ARGB8888);
}

// A new memfd reads as zeros: black in XRGB, with nothing written.
WaylandPtr<wl_buffer> blackBuffer(wl_shm* shm, int width, int height) {
    const std::size_t size = frameBytes(
        width, height, 4, 1, static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()));
    const int fd = memfd_create("tobik", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
        cannotMake("black cover", width, height, std::strerror(errno));
    }
    return wholeFileBuffer(shm, fd, size, width, height, WL_SHM_FORMAT_XRGB8888);
}

} // namespace tobik::platform
