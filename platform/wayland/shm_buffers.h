// Shared-memory buffers: the two frame buffers the window is drawn from,
// and a buffer holding a fixed image (the built-in arrow). A failure to get
// memory for them ends the program with one line.
#pragma once

#include <SDL.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include <wayland-client.h>

#include "platform/raster/surface.h"
#include "platform/wayland/buffer_pair.h"

namespace tobik::platform {

inline constexpr Uint32 frameFormat = SDL_PIXELFORMAT_XRGB8888;

// One memfd mapping holding both frames, a wl_buffer and an SDL surface
// over each. Frames are drawn through `target()`, pointed at the buffer in
// turn: SDL prepares a blit for one destination surface, and alternating
// between two would prepare (and allocate) it anew every time.
class FrameBuffers {
  public:
    FrameBuffers() = default;
    FrameBuffers(const FrameBuffers&) = delete;
    FrameBuffers& operator=(const FrameBuffers&) = delete;
    ~FrameBuffers() { clear(); }

    // Both frames of `width` x `height` pixels, checked to fit one pool.
    void make(wl_shm* shm, int width, int height);
    bool made() const { return m_buffers[0] != nullptr; }
    // Frees both; the next frame is drawn whole into new ones.
    void clear();

    wl_buffer* buffer(int i) const { return m_buffers[static_cast<std::size_t>(i)]; }
    SDL_Surface* surface(int i) const { return m_surfaces[static_cast<std::size_t>(i)].get(); }
    SDL_Surface* target() const { return m_target.get(); }

    // Which buffer the compositor holds; released ones are reported here.
    BufferPair pair;

  private:
    static const wl_buffer_listener bufferListener;

    void* m_data = nullptr;
    std::size_t m_size = 0;
    std::array<wl_buffer*, 2> m_buffers{};
    std::array<SurfacePtr, 2> m_surfaces;
    SurfacePtr m_target;
};

// A black buffer of `width` x `height` pixels; the caller destroys it.
wl_buffer* blackBuffer(wl_shm* shm, int width, int height);

// A buffer of `width` x `height` premultiplied ARGB pixels holding `argb`;
// the caller destroys it.
wl_buffer* imageBuffer(wl_shm* shm, std::span<const std::uint32_t> argb, int width, int height);

} // namespace tobik::platform
