/*
 * Keeps two frame buffers in step, so that a frame can be drawn into one while the compositor
 * still reads the other. The owner calls acquire(), copies the rectangles behind that buffer with
 * copyRects(), draws, and then calls drawn(), which marks the buffer held and charges the frame's
 * rectangles to the other.
 */
#include "platform/wayland/buffer_pair.h"

#include <cstring>

namespace tobik::platform {

void BufferPair::reset() {
    m_slots = {};
    m_newest.reset();
}

std::optional<int> BufferPair::acquire() const {
    // The newest frame's own buffer, once let go, needs nothing copied.
    for (const int i : {m_newest.value_or(0), m_newest.value_or(0) ^ 1}) {
        if (!m_slots[i].held) {
            return i;
        }
    }
    return std::nullopt;
}

void BufferPair::drawn(int index, std::span<const SDL_Rect> rects, int width, int height) {
    m_slots[index].held = true;
    m_slots[index].behind.clear();
    m_newest = index;
    std::vector<SDL_Rect>& other = m_slots[index ^ 1].behind;
    other.insert(other.end(), rects.begin(), rects.end());
    // More than 16 entries, say 10 kept and 7 new, become one rectangle over the whole buffer.
    if (other.size() > maxBehind) {
        other.assign({SDL_Rect{0, 0, width, height}});
    }
}

void copyRects(SDL_Surface* from, SDL_Surface* to, std::span<const SDL_Rect> rects) {
    const int bpp = from->format->BytesPerPixel;
    for (SDL_Rect r : rects) {
        const SDL_Rect whole{0, 0, to->w, to->h};
        // A rectangle partly outside is trimmed, so the row copies stay within the pixels.
        if (!SDL_IntersectRect(&r, &whole, &r)) {
            continue;
        }
        const auto* src = static_cast<const unsigned char*>(from->pixels) +
                          static_cast<std::ptrdiff_t>(r.y) * from->pitch + r.x * bpp;
        auto* dst = static_cast<unsigned char*>(to->pixels) +
                    static_cast<std::ptrdiff_t>(r.y) * to->pitch + r.x * bpp;
        for (int y = 0; y < r.h; ++y) {
            std::memcpy(dst + static_cast<std::ptrdiff_t>(y) * to->pitch,
                        src + static_cast<std::ptrdiff_t>(y) * from->pitch,
                        static_cast<std::size_t>(r.w * bpp));
        }
    }
}

} // namespace tobik::platform
