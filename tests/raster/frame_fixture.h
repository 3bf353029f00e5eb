// A real Form1 on the headless backend, drawn by the renderer into a plain
// surface: no display involved.
#pragma once

#include <array>
#include <cstring>
#include <memory>

#include "assets/assets.h"
#include "assets/pixels.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "platform/raster/pictures.h"
#include "platform/raster/renderer.h"
#include "window/form1.h"

namespace tobik::test {

// X11's usual window surface format.
inline constexpr platform::PixelFormat frameFormat = PIXMAN_x8r8g8b8;

inline std::array<platform::PictureHandle, 3>
decodedArt(platform::PixelFormat format = frameFormat) {
    return {platform::makePicture(assets::titleCharacterPixels(), format),
            platform::makePicture(assets::robotPixels(), format),
            platform::makePicture(assets::wizardPixels(), format)};
}

inline platform::Surface newFrame(int w, int h, platform::PixelFormat format = frameFormat) {
    return platform::Surface::make(w, h, format);
}

inline platform::Rgb pixelAt(const platform::Surface& s, int x, int y) {
    const int bpp = s.bytesPerPixel();
    std::uint32_t value = 0;
    std::memcpy(&value, s.row(y) + x * bpp, static_cast<std::size_t>(bpp)); // little-endian
    return platform::rgbOf(s.format(), value);
}

inline bool sameFrame(const platform::Surface& a, const platform::Surface& b) {
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (!(pixelAt(a, x, y) == pixelAt(b, x, y))) {
                return false;
            }
        }
    }
    return true;
}

// Twips per pixel, so twips(8) is 120.
inline constexpr float tpp = 15;
inline float twips(int px) {
    return static_cast<float>(px) * tpp;
}

} // namespace tobik::test
