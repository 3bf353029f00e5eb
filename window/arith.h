// Rounding as the program's formulas use it.
#pragma once

#include <cmath>
#include <cstdint>

namespace tobik {

// floor(span * r + 1): 1 to span for 0 <= r < 1, each value equally likely.
inline std::int16_t floorDraw(float r, int span) {
    return static_cast<std::int16_t>(std::floor(static_cast<double>(r) * span + 1.0));
}

// Nearest integer, ties to even.
inline int nearest(double x) {
    return static_cast<int>(std::nearbyint(x));
}

} // namespace tobik
