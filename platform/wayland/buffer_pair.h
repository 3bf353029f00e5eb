// Which of two shared-memory buffers the next frame goes into, and what it
// must first be brought up to date with. The compositor may still read a
// buffer it was given; that one is never drawn into. A frame drawn into one
// buffer leaves the other one behind by that frame's rectangles; they are
// copied over from the newer buffer before the older one is drawn into.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "platform/damage.h"
#include "platform/raster/surface.h"

namespace tobik::platform {

class BufferPair {
  public:
    // Both buffers free, both holding the same picture (or both to be drawn
    // whole), nothing behind.
    void reset();

    // The buffer to draw the next frame into, or nothing while the
    // compositor holds both.
    std::optional<int> acquire() const;

    // What `index` lacks of the newest frame: to copy from newest() first.
    std::span<const PixelRect> behind(int index) const { return m_slots[index].behind; }
    // The buffer holding the newest frame, or nothing before the first.
    std::optional<int> newest() const { return m_newest; }

    // `behind(index)` was copied in, `rects` drawn, and the buffer handed to
    // the compositor, which now holds it.
    void drawn(int index, std::span<const PixelRect> rects, int width, int height);
    // The compositor let go of `index`.
    void released(int index) { m_slots[index].held = false; }
    bool held(int index) const { return m_slots[index].held; }

  private:
    // Beyond this many rectangles behind, the whole buffer is copied.
    static constexpr std::size_t maxBehind = 16;

    struct Slot {
        bool held = false;
        std::vector<PixelRect> behind;
    };
    std::array<Slot, 2> m_slots;
    std::optional<int> m_newest;
};

// Copies what `to` lacks from `from` (same size and format) and marks
// nothing else; `rects` from BufferPair::behind.
void copyRects(const Surface& from, const Surface& to, std::span<const PixelRect> rects);

} // namespace tobik::platform
