// Shared-memory buffers: the two frame buffers the window is drawn from,
// black ones (the window's first, the covers') and one holding a fixed
// image (the built-in arrow). A failure to get memory for them ends the
// program with one line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include <wayland-client.h>

#include "platform/raster/surface.h"
#include "platform/wayland/buffer_pair.h"
#include "platform/wayland/owned.h"

namespace tobik::platform {

inline constexpr PixelFormat frameFormat = PIXMAN_x8r8g8b8;

// One memfd mapping holding both frames, a wl_buffer and a surface over
// each.
class FrameBuffers {
  public:
    FrameBuffers() = default;
    FrameBuffers(const FrameBuffers&) = delete;
    FrameBuffers& operator=(const FrameBuffers&) = delete;

    // Both frames of `width` x `height` pixels, checked to fit one pool.
    void make(wl_shm* shm, int width, int height);
    bool made() const { return m_buffers[0] != nullptr; }
    // Frees both; the next frame is drawn whole into new ones.
    void clear();
    // Backs the next `bytes` of both frames with memory (backPages): once all
    // is, the frames take no page fault where the scene moves into parts not
    // drawn before. False once nothing is left.
    bool backSome(std::size_t bytes);
    // Nothing left to back (or nothing to back it with).
    bool backed() const { return m_backed >= mappedSize(); }

    wl_buffer* buffer(int i) const { return m_buffers[static_cast<std::size_t>(i)].get(); }
    const Surface& surface(int i) const { return m_surfaces[static_cast<std::size_t>(i)]; }

    // Which buffer the compositor holds; released ones are reported here.
    BufferPair pair;

  private:
    static const wl_buffer_listener bufferListener;

    struct Unmap {
        std::size_t size;
        void operator()(void* data) const;
    };

    // Each goes before what it lies on: the surfaces, the buffers, the
    // mapping.
    std::unique_ptr<void, Unmap> m_mapping;
    std::size_t m_backed = 0; // bytes of the mapping backed so far
    std::size_t mappedSize() const { return m_mapping ? m_mapping.get_deleter().size : 0; }
    std::array<WaylandPtr<wl_buffer>, 2> m_buffers;
    std::array<Surface, 2> m_surfaces;
};

// A black buffer of `width` x `height` pixels.
WaylandPtr<wl_buffer> blackBuffer(wl_shm* shm, int width, int height);

// A buffer of `width` x `height` premultiplied ARGB pixels holding `argb`.
WaylandPtr<wl_buffer> imageBuffer(wl_shm* shm, std::span<const std::uint32_t> argb, int width,
                                  int height);

} // namespace tobik::platform
