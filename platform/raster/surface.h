// Pixel surfaces: a pixman image over memory of its own or a caller's,
// and the pixel layouts tobik draws in.
#pragma once

#include <pixman.h>

#include <cstdint>

#include "platform/controls.h"

namespace tobik::platform {

// A pixel layout as pixman names it; noFormat where tobik cannot draw.
using PixelFormat = pixman_format_code_t;
inline constexpr PixelFormat noFormat = static_cast<PixelFormat>(0);

inline int bytesPerPixel(PixelFormat format) {
    return static_cast<int>(PIXMAN_FORMAT_BPP(format)) / 8;
}

// The layout of `bitsPerPixel` (16, 24 or 32) with these channel masks, in
// memory as little-endian values; noFormat when pixman has none such or
// cannot draw into it.
PixelFormat formatFromMasks(int bitsPerPixel, std::uint32_t red, std::uint32_t green,
                            std::uint32_t blue, std::uint32_t alpha);
// An opaque colour's pixel value in `format`, and back.
std::uint32_t mapRgb(PixelFormat format, Rgb color);
Rgb rgbOf(PixelFormat format, std::uint32_t pixel);
pixman_color_t pixmanColor(Rgb color);

// An owned reference to a pixman image, null or not.
class PixmanRef {
  public:
    PixmanRef() = default;
    explicit PixmanRef(pixman_image_t* image) : m_image(image) {}
    PixmanRef(PixmanRef&& other) noexcept : m_image(other.m_image) { other.m_image = nullptr; }
    PixmanRef& operator=(PixmanRef&& other) noexcept;
    PixmanRef(const PixmanRef&) = delete;
    PixmanRef& operator=(const PixmanRef&) = delete;
    ~PixmanRef() { reset(); }
    void reset();
    pixman_image_t* get() const { return m_image; }
    explicit operator bool() const { return m_image != nullptr; }

  private:
    pixman_image_t* m_image = nullptr;
};

// A rectangle of pixels; empty (false) when it could not be made.
class Surface {
  public:
    Surface() = default;
    // Zeroed memory of its own; empty when there is none.
    static Surface make(int w, int h, PixelFormat format);
    // Over `pixels`, `stride` bytes a row, which outlive the surface.
    static Surface over(void* pixels, int w, int h, int stride, PixelFormat format);

    explicit operator bool() const { return static_cast<bool>(m_image); }
    pixman_image_t* image() const { return m_image.get(); }
    int width() const { return m_w; }
    int height() const { return m_h; }
    int stride() const { return m_stride; }
    PixelFormat format() const { return m_format; }
    int bytesPerPixel() const { return platform::bytesPerPixel(m_format); }
    unsigned char* pixels() const { return m_pixels; }
    unsigned char* row(int y) const { return m_pixels + static_cast<std::ptrdiff_t>(y) * m_stride; }
    // Which surface this is, unique in the process: a display that keeps
    // a copy of an image knows it by this (an image is never drawn into
    // once it is shown).
    std::uint64_t serial() const { return m_serial; }

  private:
    PixmanRef m_image;
    std::uint64_t m_serial = 0;
    unsigned char* m_pixels = nullptr;
    int m_w = 0, m_h = 0, m_stride = 0;
    PixelFormat m_format = noFormat;
};

// Fills the rectangle (x, y, w, h) of `target` with the opaque `color`.
void fill(const Surface& target, int x, int y, int w, int h, Rgb color);

} // namespace tobik::platform
