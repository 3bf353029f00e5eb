// Pictures made once from the built-in art's pixels, decoded when the
// program was built.
#pragma once

#include "assets/pixels.h"
#include "platform/controls.h"
#include "platform/raster/surface.h"

namespace tobik::platform {

// `pixels` in `format`, so that drawing them later is a plain copy.
// Picture::native holds the Surface. Null on failure.
PictureHandle makePicture(const assets::Pixels& pixels, PixelFormat format);

const Surface* nativeSurface(const Picture& picture);

// `from` converted to `format`; empty on failure.
Surface converted(const Surface& from, PixelFormat format);

// `picture` scaled smoothly (bilinear) to `width` x `height`, in its
// format: a picture shown on a screen drawn smaller than the design. Empty
// on failure.
Surface scaledPicture(const Surface& picture, int width, int height);

} // namespace tobik::platform
