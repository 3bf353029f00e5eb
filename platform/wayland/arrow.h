// The arrow pointer drawn when no cursor theme has one.
#pragma once

#include <cstdint>
#include <vector>

namespace tobik::platform {

struct ArrowImage {
    int width = 0, height = 0;
    int hotX = 0, hotY = 0;
    std::vector<std::uint32_t> argb; // premultiplied, row by row
};

// The arrow at `scale` times its 12 x 19 pixels.
ArrowImage fallbackArrow(int scale);

} // namespace tobik::platform
