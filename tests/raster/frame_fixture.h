// A real Form1 on the headless backend, drawn by the SDL renderer into a
// plain surface: no display involved.
#pragma once

#include <array>
#include <cstring>
#include <memory>

#include "assets/assets.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "platform/raster/pictures.h"
#include "platform/raster/renderer.h"
#include "window/form1.h"

namespace tobik::test {

// X11's usual window surface format.
inline constexpr Uint32 frameFormat = SDL_PIXELFORMAT_RGB888;

// Form1 takes the pictures by position: the robot has to stay second, because the tests look for
// it as Img[1].
inline std::array<platform::PictureHandle, 3> decodedArt(Uint32 format = frameFormat) {
    return {platform::decodePicture(assets::titleCharacter(), format),
            platform::decodePicture(assets::robot(), format),
            platform::decodePicture(assets::wizard(), format)};
}

inline platform::SurfacePtr newFrame(int w, int h, Uint32 format = frameFormat) {
    return platform::SurfacePtr(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format));
}

// Does no bounds check, so x and y must lie inside the surface. Rows are stepped by pitch, which
// may be larger than w * bpp.
inline platform::Rgb pixelAt(SDL_Surface* s, int x, int y) {
    const auto* row = static_cast<const unsigned char*>(s->pixels) + y * s->pitch;
    const int bpp = s->format->BytesPerPixel;
    // Starts at zero because the copy fills only bpp bytes; with 3-byte pixels the top byte would
    // otherwise be garbage.
    Uint32 value = 0;
    std::memcpy(&value, row + x * bpp, static_cast<std::size_t>(bpp)); // little-endian
    platform::Rgb c;
    SDL_GetRGB(value, s->format, &c.r, &c.g, &c.b);
    return c;
}

// Compares colours, not raw bytes, so padding bits don't count. The loops follow a's size, so b
// must be at least as large.
inline bool sameFrame(SDL_Surface* a, SDL_Surface* b) {
    for (int y = 0; y < a->h; ++y) {
        for (int x = 0; x < a->w; ++x) {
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
