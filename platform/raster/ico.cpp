#include "platform/raster/ico.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace tobik::platform {

namespace {

constexpr std::array<unsigned char, 8> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Little-endian number of up to four bytes, built from the highest byte down: 0x00 0x01 gives
// 0x01, then 0x0100 = 256. It checks no bounds, so callers first make sure that at + bytes lies
// within the span.
std::uint32_t le(std::span<const unsigned char> b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        v = (v << 8) | b[at + static_cast<std::size_t>(i)];
    }
    return v;
}

// The entry's image data, or an empty span.
std::span<const unsigned char> findEntry(std::span<const unsigned char> ico, int sizePx) {
    if (ico.size() < 6 || le(ico, 0, 2) != 0 || (le(ico, 2, 2) != 1 && le(ico, 2, 2) != 2)) {
        return {};
    }
    const std::size_t count = le(ico, 4, 2);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t e = 6 + 16 * i;
        // The count is only the file's claim; testing each entry against the size keeps the reads
        // below in bounds.
        if (e + 16 > ico.size()) {
            return {};
        }
        // One byte cannot hold 256, so the format writes it as 0.
        const int w = ico[e] == 0 ? 256 : ico[e];
        const int h = ico[e + 1] == 0 ? 256 : ico[e + 1];
        const std::size_t bytes = le(ico, e + 8, 4), offset = le(ico, e + 12, 4);
        // Testing offset first keeps ico.size() - offset from wrapping below zero. An entry that
        // fails is skipped and the search goes on.
        if (w == sizePx && h == sizePx && offset < ico.size() && bytes <= ico.size() - offset) {
            return ico.subspan(offset, bytes);
        }
    }
    return {};
}

// A DIB with the doubled height of icons: colour rows, then the AND mask,
// both bottom-up and padded to 32 bits.
Surface decodeDib(std::span<const unsigned char> img, int sizePx) {
    if (img.size() < 40 || le(img, 0, 4) < 40) {
        return {};
    }
    const std::size_t header = le(img, 0, 4);
    const int bpp = static_cast<int>(le(img, 14, 2));
    const std::uint32_t compression = le(img, 16, 4);
    const int w = sizePx, h = sizePx;
    if (compression != 0 || (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32)) {
        return {};
    }
    std::size_t colors = bpp <= 8 ? le(img, 32, 4) : 0;
    if (bpp <= 8 && (colors == 0 || colors > (1u << bpp))) {
        colors = std::size_t{1} << bpp;
    }
    const std::size_t palette = header;
    const std::size_t xorRow = static_cast<std::size_t>((w * bpp + 31) / 32 * 4);
    const std::size_t andRow = static_cast<std::size_t>((w + 31) / 32 * 4);
    const std::size_t xorAt = palette + 4 * colors;
    const std::size_t andAt = xorAt + xorRow * static_cast<std::size_t>(h);
    const bool hasMask = andAt + andRow * static_cast<std::size_t>(h) <= img.size();
    if (xorAt + xorRow * static_cast<std::size_t>(h) > img.size() || (!hasMask && bpp != 32)) {
        return {};
    }

    Surface out = Surface::make(w, h, PIXMAN_a8r8g8b8);
    if (!out) {
        return {};
    }
    bool anyAlpha = false;
    for (int y = 0; y < h; ++y) {
        const std::size_t src = xorAt + xorRow * static_cast<std::size_t>(h - 1 - y);
        auto* row = reinterpret_cast<std::uint32_t*>(out.row(y));
        for (int x = 0; x < w; ++x) {
            const auto ux = static_cast<std::size_t>(x);
            std::uint32_t argb = 0;
            if (bpp <= 8) {
                const std::size_t bit = ux * static_cast<std::size_t>(bpp);
                const unsigned shift = static_cast<unsigned>(8 - bpp) - bit % 8;
                const std::size_t index = (img[src + bit / 8] >> shift) & ((1u << bpp) - 1);
                if (index < colors) {
                    argb = 0xff000000u | le(img, palette + 4 * index, 3);
                }
            } else if (bpp == 24) {
                argb = 0xff000000u | le(img, src + 3 * ux, 3);
            } else {
                argb = le(img, src + 4 * ux, 4);
                anyAlpha = anyAlpha || (argb >> 24) != 0;
            }
            row[x] = argb;
        }
    }
    for (int y = 0; y < h && hasMask && (bpp != 32 || !anyAlpha); ++y) {
        const std::size_t src = andAt + andRow * static_cast<std::size_t>(h - 1 - y);
        auto* row = reinterpret_cast<std::uint32_t*>(out.row(y));
        for (int x = 0; x < w; ++x) {
            const auto ux = static_cast<std::size_t>(x);
            const bool transparent = (img[src + ux / 8] >> (7 - ux % 8)) & 1;
            row[x] = transparent ? 0 : (row[x] | 0xff000000u);
        }
    }
    return out;
}

} // namespace

Surface decodeIcoImage(std::span<const unsigned char> ico, int sizePx) {
    const std::span<const unsigned char> img = findEntry(ico, sizePx);
    // PNG entries are not read: tobik's own icons hold none.
    if (img.empty() ||
        (img.size() >= png.size() && std::memcmp(img.data(), png.data(), png.size()) == 0)) {
        return {};
    }
    return decodeDib(img, sizePx);
}

} // namespace tobik::platform
