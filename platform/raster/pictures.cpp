#include "platform/raster/pictures.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tobik::platform {

namespace {

// The pixels as x8r8g8b8, the unused byte 0xff as libjpeg writes it.
Surface fromRgb(const assets::Pixels& pixels) {
    const int w = pixels.width, h = pixels.height;
    if (w <= 0 || h <= 0 ||
        pixels.rgb.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3) {
        return {};
    }
    Surface out = Surface::make(w, h, PIXMAN_x8r8g8b8);
    if (!out) {
        return {};
    }
    const unsigned char* in = pixels.rgb.data();
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(out.row(y));
        for (int x = 0; x < w; ++x, in += 3) {
            row[x] = 0xff000000u | std::uint32_t{in[0]} << 16 | std::uint32_t{in[1]} << 8 | in[2];
        }
    }
    return out;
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
    auto surface = std::make_shared<Surface>(fromRgb(pixels));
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
