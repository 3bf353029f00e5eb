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

void BufferPair::drawn(int index, std::span<const PixelRect> rects, int width, int height) {
    m_slots[index].held = true;
    m_slots[index].behind.clear();
    m_newest = index;
    std::vector<PixelRect>& other = m_slots[index ^ 1].behind;
    other.insert(other.end(), rects.begin(), rects.end());
    if (other.size() > maxBehind) {
        other.assign({PixelRect{0, 0, width, height}});
    }
}

void copyRects(const Surface& from, const Surface& to, std::span<const PixelRect> rects) {
    const int bpp = from.bytesPerPixel();
    for (const PixelRect& rect : rects) {
        const PixelRect r = intersect(rect, {0, 0, to.width(), to.height()});
        for (int y = r.y; y < r.y + r.h; ++y) {
            std::memcpy(to.row(y) + r.x * bpp, from.row(y) + r.x * bpp,
                        static_cast<std::size_t>(r.w * bpp));
        }
    }
}

} // namespace tobik::platform
