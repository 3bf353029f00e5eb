// Pictures decoded once from their embedded bytes with SDL_image.
#pragma once

#include <SDL.h>

#include <span>

#include "platform/controls.h"
#include "platform/raster/surface.h"

namespace tobik::platform {

// Decodes `encoded` and converts it to `format`, so that drawing it later is
// a plain copy. Picture::native holds the SDL_Surface. Null on failure.
PictureHandle decodePicture(std::span<const unsigned char> encoded, Uint32 format);

SDL_Surface* nativeSurface(const Picture& picture);

// `picture` scaled smoothly (bilinear) to `width` x `height`, in its format
// and blend mode: a picture shown on a screen drawn smaller than the design.
// Null on failure.
SurfacePtr scaledPicture(SDL_Surface* picture, int width, int height);

} // namespace tobik::platform
