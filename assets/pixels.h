#pragma once
#include <span>

// The character pictures of assets.h decoded when the program was built
// (assets/tools/jpeg_pixels.c), for a backend with no JPEG decoder of its
// own at run time. Built with the Linux program only.
namespace tobik::assets {

// `width` x `height` pixels, top row first, each three bytes R, G, B.
struct Pixels {
    int width = 0;
    int height = 0;
    std::span<const unsigned char> rgb;
};

Pixels titleCharacterPixels(); // Img(0), 76x128
Pixels robotPixels();          // Img(1), 83x133
Pixels wizardPixels();         // Img(2), 83x129

} // namespace tobik::assets
