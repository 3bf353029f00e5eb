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
    picture->native = std::shared_ptr<SDL_Surface>(converted, SDL_FreeSurface);
    return picture;
}

SDL_Surface* nativeSurface(const Picture& picture) {
    return static_cast<SDL_Surface*>(picture.native.get());
}

SurfacePtr scaledPicture(SDL_Surface* picture, int width, int height) {
    if (!picture || width <= 0 || height <= 0) {
        return nullptr;
    }
    // SDL's bilinear stretch takes 32-bit pixels only: 15- and 16-bit
    // pictures go through XRGB8888 and back.
    const bool wide = picture->format->BytesPerPixel == 4;
    SurfacePtr source(wide ? nullptr
                           : SDL_ConvertSurfaceFormat(picture, SDL_PIXELFORMAT_XRGB8888, 0));
    SDL_Surface* from = wide ? picture : source.get();
    if (!from) {
        return nullptr;
    }
    SurfacePtr scaled(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, from->format->format));
    if (!scaled || SDL_SoftStretchLinear(from, nullptr, scaled.get(), nullptr) != 0) {
        return nullptr;
    }
    if (!wide) {
        scaled.reset(SDL_ConvertSurface(scaled.get(), picture->format, 0));
        if (!scaled) {
            return nullptr;
        }
    }
    SDL_BlendMode mode = SDL_BLENDMODE_NONE;
    SDL_GetSurfaceBlendMode(picture, &mode);
    SDL_SetSurfaceBlendMode(scaled.get(), mode);
    return scaled;
}

} // namespace tobik::platform
