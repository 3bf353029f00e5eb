// Pictures decoded once from their embedded JPEG bytes.
#pragma once

#include <span>

#include "platform/controls.h"
#include "platform/raster/surface.h"

namespace tobik::platform {

// Decodes `encoded` into `format`, so that drawing it later is a plain
// copy. Picture::native holds the Surface. Null on failure.
PictureHandle decodePicture(std::span<const unsigned char> encoded, PixelFormat format);

const Surface* nativeSurface(const Picture& picture);

// `from` converted to `format`; empty on failure.
Surface converted(const Surface& from, PixelFormat format);

// `picture` scaled smoothly (bilinear) to `width` x `height`, in its
// format: a picture shown on a screen drawn smaller than the design. Empty
// on failure.
Surface scaledPicture(const Surface& picture, int width, int height);

} // namespace tobik::platform
