#pragma once
#include <cstdint>
#include <span>

// The character pictures of assets.h decoded when the program was built
// (assets/tools/jpeg_pixels.c), for a backend with no JPEG decoder of its
// own at run time. Built with the Linux program only.
namespace tobik::assets {

// `width` x `height` pixels, top row first, each a 32-bit value
// 0xffRRGGBB: pixman's x8r8g8b8, which a frame's pictures are drawn from
// as they stand, with no copy.
struct Pixels {
    int width = 0;
    int height = 0;
    std::span<const std::uint32_t> xrgb;
};

Pixels titleCharacterPixels(); // Img(0), 76x128
Pixels robotPixels();          // Img(1), 83x133
Pixels wizardPixels();         // Img(2), 83x129

} // namespace tobik::assets
