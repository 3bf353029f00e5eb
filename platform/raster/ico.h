// Icon files (.ico): one image of a given size, with its transparency mask
// applied, as an ARGB8888 surface.
#pragma once

#include <span>

#include "platform/raster/surface.h"

namespace tobik::platform {

// The image of `sizePx` x `sizePx` pixels, or null when the file has none or
// is malformed. SDL_image's own ICO loader picks the image with the most
// colours, which for a pointer image is the large visible one, so the
// directory is read here.
SurfacePtr decodeIcoImage(std::span<const unsigned char> ico, int sizePx);

} // namespace tobik::platform
