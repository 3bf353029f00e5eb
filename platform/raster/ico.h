// Icon files (.ico): one image of a given size, with its transparency mask
// applied, as a surface of a8r8g8b8 values, not premultiplied.
#pragma once

#include <span>

#include "platform/raster/surface.h"

namespace tobik::platform {

// The image of `sizePx` x `sizePx` pixels, or null when the file has none or
// is malformed or a PNG entry.
Surface decodeIcoImage(std::span<const unsigned char> ico, int sizePx);

} // namespace tobik::platform
