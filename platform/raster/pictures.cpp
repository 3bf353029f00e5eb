#include "platform/raster/pictures.h"

#include <csetjmp>
#include <cstdio>
#include <memory>

#include <jpeglib.h>

namespace tobik::platform {

namespace {

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf failed;
};

[[noreturn]] void jpegFailed(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->failed, 1);
}

// The JPEG's pixels as x8r8g8b8 into `out`, made once the size is known.
// Only plain data lives across the jump: a fault returns false.
bool decodeJpeg(std::span<const unsigned char> encoded, Surface* out) {
    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegFailed;
    error.manager.output_message = [](j_common_ptr) {};
    if (setjmp(error.failed)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, encoded.data(), static_cast<unsigned long>(encoded.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGRX; // x8r8g8b8 in memory
    jpeg_start_decompress(&info);
    *out = Surface::make(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                         PIXMAN_x8r8g8b8);
    if (!*out) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out->row(static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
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

PictureHandle decodePicture(std::span<const unsigned char> encoded, PixelFormat format) {
    auto decoded = std::make_shared<Surface>();
    if (encoded.empty() || format == noFormat || !decodeJpeg(encoded, decoded.get())) {
        return nullptr;
    }
    if (format != decoded->format()) {
        *decoded = converted(*decoded, format);
        if (!*decoded) {
            return nullptr;
        }
    }
    auto picture = std::make_shared<Picture>();
    picture->widthPx = decoded->width();
    picture->heightPx = decoded->height();
    picture->encoded = encoded;
    picture->native = std::move(decoded);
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
