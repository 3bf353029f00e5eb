#include "platform/raster/surface.h"

#include <atomic>

#include <bit>

namespace tobik::platform {

namespace {

struct Channel {
    int shift = 0, bits = 0;
};

// Shift and width of a contiguous mask; {0, 0} for none, bits -1 for a
// gappy one.
Channel channelOf(std::uint32_t mask) {
    if (mask == 0) {
        return {};
    }
    const int shift = std::countr_zero(mask);
    const int bits = std::countr_one(mask >> shift);
    if ((mask >> shift) >> bits != 0) {
        return {shift, -1};
    }
    return {shift, bits};
}

std::uint32_t maskOf(int shift, int bits) {
    return bits == 0 ? 0 : ((bits >= 32 ? 0xffffffffu : ((1u << bits) - 1)) << shift);
}

// The masks of a pixman format, as little-endian values.
struct Masks {
    std::uint32_t a = 0, r = 0, g = 0, b = 0;
    bool operator==(const Masks&) const = default;
};

Masks masksOf(PixelFormat f) {
    const int bpp = static_cast<int>(PIXMAN_FORMAT_BPP(f));
    const int a = static_cast<int>(PIXMAN_FORMAT_A(f)), r = static_cast<int>(PIXMAN_FORMAT_R(f)),
              g = static_cast<int>(PIXMAN_FORMAT_G(f)), b = static_cast<int>(PIXMAN_FORMAT_B(f));
    switch (PIXMAN_FORMAT_TYPE(f)) {
    case PIXMAN_TYPE_ARGB:
        return {maskOf(bpp - a, a), maskOf(g + b, r), maskOf(b, g), maskOf(0, b)};
    case PIXMAN_TYPE_ABGR:
        return {maskOf(bpp - a, a), maskOf(0, r), maskOf(r, g), maskOf(r + g, b)};
    case PIXMAN_TYPE_BGRA:
        return {maskOf(0, a), maskOf(bpp - b - g - r, r), maskOf(bpp - b - g, g),
                maskOf(bpp - b, b)};
    case PIXMAN_TYPE_RGBA:
        return {maskOf(0, a), maskOf(bpp - r, r), maskOf(bpp - r - g, g),
                maskOf(bpp - r - g - b, b)};
    default:
        return {};
    }
}

std::uint32_t widen(std::uint32_t v, int bits) {
    // The top bits repeated into the low ones: all ones stays all ones.
    std::uint32_t out = 0;
    for (int have = 0; have < 8; have += bits) {
        out = (out << bits) | v;
    }
    return (out >> (((8 + bits - 1) / bits) * bits - 8)) & 0xff;
}

} // namespace

PixelFormat formatFromMasks(int bitsPerPixel, std::uint32_t red, std::uint32_t green,
                            std::uint32_t blue, std::uint32_t alpha) {
    const Channel r = channelOf(red), g = channelOf(green), b = channelOf(blue),
                  a = channelOf(alpha);
    if (r.bits <= 0 || g.bits <= 0 || b.bits <= 0 || a.bits < 0 || r.bits > 8 || g.bits > 8 ||
        b.bits > 8 || a.bits > 8) {
        return noFormat;
    }
    const Masks wanted{alpha, red, green, blue};
    for (const int type :
         {PIXMAN_TYPE_ARGB, PIXMAN_TYPE_ABGR, PIXMAN_TYPE_BGRA, PIXMAN_TYPE_RGBA}) {
        const auto f = static_cast<PixelFormat>(
            PIXMAN_FORMAT(bitsPerPixel, type, a.bits, r.bits, g.bits, b.bits));
        if (masksOf(f) == wanted && pixman_format_supported_destination(f) &&
            pixman_format_supported_source(f)) {
            return f;
        }
    }
    return noFormat;
}

// Filled by pixman itself, so that the value is what its fills store, the
// bits beyond the colours too.
std::uint32_t mapRgb(PixelFormat format, Rgb c) {
    std::uint32_t pixel = 0;
    pixman_image_t* one = pixman_image_create_bits(format, 1, 1, &pixel, 4);
    if (one) {
        const pixman_color_t color = pixmanColor(c);
        const pixman_box32_t box{0, 0, 1, 1};
        pixman_image_fill_boxes(PIXMAN_OP_SRC, one, &color, 1, &box);
        pixman_image_unref(one);
    }
    const int bits = static_cast<int>(PIXMAN_FORMAT_BPP(format));
    return bits >= 32 ? pixel : pixel & ((1u << bits) - 1);
}

Rgb rgbOf(PixelFormat format, std::uint32_t pixel) {
    const Masks m = masksOf(format);
    std::uint8_t out[3];
    const std::uint32_t masks[] = {m.r, m.g, m.b};
    for (int i = 0; i < 3; ++i) {
        const Channel ch = channelOf(masks[i]);
        const std::uint32_t value = (pixel & masks[i]) >> ch.shift;
        out[i] = static_cast<std::uint8_t>(ch.bits <= 8 ? widen(value, ch.bits)
                                                        : value >> (ch.bits - 8));
    }
    return {out[0], out[1], out[2]};
}

pixman_color_t pixmanColor(Rgb c) {
    return {static_cast<std::uint16_t>(c.r * 257), static_cast<std::uint16_t>(c.g * 257),
            static_cast<std::uint16_t>(c.b * 257), 0xffff};
}

PixmanRef& PixmanRef::operator=(PixmanRef&& other) noexcept {
    if (this != &other) {
        reset();
        m_image = other.m_image;
        other.m_image = nullptr;
    }
    return *this;
}

void PixmanRef::reset() {
    if (m_image) {
        pixman_image_unref(m_image);
        m_image = nullptr;
    }
}

namespace {

std::uint64_t nextSerial() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

} // namespace

Surface Surface::make(int w, int h, PixelFormat format) {
    Surface s;
    if (w <= 0 || h <= 0 || format == noFormat) {
        return s;
    }
    s.m_image = PixmanRef(pixman_image_create_bits(format, w, h, nullptr, 0));
    if (s.m_image) {
        s.m_pixels = reinterpret_cast<unsigned char*>(pixman_image_get_data(s.m_image.get()));
        s.m_stride = pixman_image_get_stride(s.m_image.get());
        s.m_w = w;
        s.m_h = h;
        s.m_format = format;
        s.m_serial = nextSerial();
    }
    return s;
}

Surface Surface::over(void* pixels, int w, int h, int stride, PixelFormat format) {
    Surface s;
    if (w <= 0 || h <= 0 || format == noFormat || stride % 4 != 0) {
        return s;
    }
    s.m_image = PixmanRef(
        pixman_image_create_bits(format, w, h, static_cast<std::uint32_t*>(pixels), stride));
    if (s.m_image) {
        s.m_pixels = static_cast<unsigned char*>(pixels);
        s.m_stride = stride;
        s.m_w = w;
        s.m_h = h;
        s.m_format = format;
        s.m_serial = nextSerial();
    }
    return s;
}

void fill(const Surface& target, int x, int y, int w, int h, Rgb color) {
    const pixman_color_t c = pixmanColor(color);
    const pixman_box32_t box{x, y, x + w, y + h};
    pixman_image_fill_boxes(PIXMAN_OP_SRC, target.image(), &c, 1, &box);
}

} // namespace tobik::platform
