/*
 * Unpacks an encoded image into a surface of the wanted format and hands it out in a shared
 * Picture, whose native pointer owns that surface.
 */
#include "platform/raster/pictures.h"

#include <SDL_image.h>

#include "platform/raster/surface.h"

namespace tobik::platform {

PictureHandle decodePicture(std::span<const unsigned char> encoded, Uint32 format) {
    SurfacePtr loaded(
        IMG_Load_RW(SDL_RWFromConstMem(encoded.data(), static_cast<int>(encoded.size())), 1));
    if (!loaded) {
        return nullptr;
    }
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(loaded.get(), format, 0);
    if (!converted) {
        return nullptr;
    }
    // The pictures are opaque: drawn as copies, whatever lies below.
    SDL_SetSurfaceBlendMode(converted, SDL_BLENDMODE_NONE);
    auto picture = std::make_shared<Picture>();
    picture->widthPx = converted->w;
    picture->heightPx = converted->h;
    picture->encoded = encoded;
    // The deleter frees the surface with its last owner, so the pointer nativeSurface returns is
    // only borrowed and must not be freed.
    picture->native = std::shared_ptr<SDL_Surface>(converted, SDL_FreeSurface);
    return picture;
}

SDL_Surface* nativeSurface(const Picture& picture) {
    return static_cast<SDL_Surface*>(picture.native.get());
}

} // namespace tobik::platform
