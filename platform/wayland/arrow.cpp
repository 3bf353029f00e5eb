/*
 * Draws an arrow pointer from a character map into ARGB pixels, enlarged by a whole factor.
 */
#include "platform/wayland/arrow.h"

#include <array>
#include <string_view>

namespace tobik::platform {

namespace {

// 'X' outline, '.' fill, ' ' transparent; the tip is the hot spot.
constexpr std::array<std::string_view, 19> rows{
    "X           ", "XX          ", "X.X         ", "X..X        ", "X...X       ",
    "X....X      ", "X.....X     ", "X......X    ", "X.......X   ", "X........X  ",
    "X.........X ", "X......XXXXX", "X...X..X    ", "X..XX..X    ", "X.X  X..X   ",
    "XX   X..X   ", "X     X..X  ", "      X..X  ", "       XX   "};

} // namespace

ArrowImage fallbackArrow(int scale) {
    // Anything below 1 becomes 1, so the divisions by s never divide by zero.
    const int s = scale < 1 ? 1 : scale;
    ArrowImage image;
    // The first row sets the width, so the rows must be equally long; scale 2 gives 24 x 38
    // pixels.
    image.width = static_cast<int>(rows[0].size()) * s;
    image.height = static_cast<int>(rows.size()) * s;
    image.argb.assign(static_cast<std::size_t>(image.width) * image.height, 0);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // Integer division repeats each cell s times both ways: at scale 2, x 4 and 5 both
            // read column 2.
            const char c = rows[static_cast<std::size_t>(y / s)][static_cast<std::size_t>(x / s)];
            image.argb[static_cast<std::size_t>(y) * image.width + x] = c == 'X'   ? 0xff000000u
                                                                        : c == '.' ? 0xffffffffu
                                                                                   : 0u;
        }
    }
    return image;
}

} // namespace tobik::platform
