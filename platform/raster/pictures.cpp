#include "platform/raster/pictures.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tobik::platform {

namespace {

// A surface over the program's own read-only pixels, with no copy: a
// picture is only ever drawn from, never into.
Surface over(const assets::Pixels& pixels) {
    const int w = pixels.width, h = pixels.height;
    if (w <= 0 || h <= 0 ||
        pixels.xrgb.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) {
        return {};
    }
    return Surface::over(const_cast<std::uint32_t*>(pixels.xrgb.data()), w, h,
                         w * static_cast<int>(sizeof(std::uint32_t)), PIXMAN_x8r8g8b8);
}

} // namespace

Surface converted(const Surface& from, PixelFormat format) {
    Surface out = Surface::make(from.width(), from.height(), format);
    if (out) {
        pixman_image_composite32(PIXMAN_OP_SRC, from.image(), nullptr, out.image(), 0, 0, 0, 0, 0,
                                 0, from.width(), from.height());
    }
    return out;
}

PictureHandle makePicture(const assets::Pixels& pixels, PixelFormat format) {
    if (format == noFormat) {
        return nullptr;
    }
    auto surface = std::make_shared<Surface>(over(pixels));
    if (!*surface) {
        return nullptr;
    }
    if (format != surface->format()) {
        *surface = converted(*surface, format);
        if (!*surface) {
            return nullptr;
        }
    }
    auto picture = std::make_shared<Picture>();
    picture->widthPx = surface->width();
    picture->heightPx = surface->height();
    picture->native = std::move(surface);
    return picture;
}

const Surface* nativeSurface(const Picture& picture) {
    return static_cast<const Surface*>(picture.native.get());
}

// Each screen pixel's centre mapped into the picture, sampled between the
// four nearest pixels; the edges repeat outwards.
Surface scaledPicture(const Surface& picture, int width, int height) {
    if (!picture || width <= 0 || height <= 0) {
        return {};
    }
    Surface out = Surface::make(width, height, picture.format());
    if (!out) {
        return {};
    }
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(double(picture.width()) / width),
                                pixman_double_to_fixed(double(picture.height()) / height));
    pixman_image_t* src = picture.image();
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, out.image(), 0, 0, 0, 0, 0, 0, width,
                             height);
    pixman_image_set_transform(src, nullptr);
    pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
    pixman_image_set_repeat(src, PIXMAN_REPEAT_NONE);
    return out;
}

} // namespace tobik::platform
