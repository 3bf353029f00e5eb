#pragma once
#include <span>

// The program's built-in art, linked in as bytes so nothing is read from disk at run time.
// Each backend decodes these with its own platform's decoder.
namespace tobik::assets {
std::span<const unsigned char> titleCharacter(); // Img(0), JPEG 76x128
std::span<const unsigned char> robot();          // Img(1), JPEG 83x133
std::span<const unsigned char> wizard();         // Img(2), JPEG 83x129
std::span<const unsigned char> windowIcon();     // .ico, one 32x32 8bpp image
std::span<const unsigned char> pointerImage();   // .ico, 32x32 4bpp transparent + 48x48 8bpp
} // namespace tobik::assets
