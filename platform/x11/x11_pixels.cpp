#include "platform/x11/x11_pixels.h"

#include <limits>
#include <utility>

#include "platform/desktop/startup.h"

namespace tobik::platform {

namespace {

// Shift and width of a contiguous mask; nothing for a gappy or empty one.
std::optional<std::pair<int, int>> maskBits(std::uint32_t mask) {
    if (mask == 0) {
        return std::nullopt;
    }
    int shift = 0;
    while (!(mask & 1u)) {
        mask >>= 1;
        ++shift;
    }
    int bits = 0;
    while (mask & 1u) {
        mask >>= 1;
        ++bits;
    }
    if (mask != 0) {
        return std::nullopt;
    }
    return std::pair{shift, bits};
}

bool wideChannels(const VisualFormat& v) {
    for (std::uint32_t m : {v.red, v.green, v.blue}) {
        if (const auto b = maskBits(m); b && b->second > 8) {
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<WidePacker> WidePacker::forVisual(const VisualFormat& v) {
    if (v.bitsPerPixel != 32 || !v.lsbFirst || !wideChannels(v)) {
        return std::nullopt;
    }
    WidePacker packer;
    int i = 0;
    for (std::uint32_t m : {v.red, v.green, v.blue}) {
        const auto b = maskBits(m);
        if (!b || b->second < 8 || b->second > 16) {
            return std::nullopt;
        }
        packer.m_channels[i++] = {b->first, b->second};
    }
    return packer;
}

PixelFormat pixelFormatFor(const VisualFormat& v) {
    if (v.depth < 15 || v.bitsPerPixel < 16 || !v.lsbFirst || v.red == 0 || v.green == 0 ||
        v.blue == 0 || wideChannels(v)) {
        return noFormat;
    }
    const std::uint32_t colour = v.red | v.green | v.blue;
    const std::uint64_t all = v.depth >= 32 ? 0xffffffffu : ((std::uint64_t{1} << v.depth) - 1);
    if ((colour & ~all) != 0) {
        return noFormat;
    }
    // Alpha where the depth has bits beyond the colours (depth 32).
    const std::uint32_t alpha = static_cast<std::uint32_t>(all) & ~colour;
    PixelFormat format = formatFromMasks(v.bitsPerPixel, v.red, v.green, v.blue, alpha);
    if (format == noFormat && alpha != 0) {
        format = formatFromMasks(v.bitsPerPixel, v.red, v.green, v.blue, 0);
    }
    return format;
}

int rowBytes(int width, int bitsPerPixel, int scanlinePad) {
    return (width * bitsPerPixel + scanlinePad - 1) / scanlinePad * scanlinePad / 8;
}

std::size_t canvasBytes(int width, int height, int bitsPerPixel, int scanlinePad) {
    constexpr int maxSide = 32767;
    // Padding adds less than 4 bytes a row.
    constexpr std::size_t maxBytes = std::numeric_limits<int>::max() - 4 * maxSide;
    const bool sidesFit = width <= maxSide && height <= maxSide;
    frameBytes(width, height, bitsPerPixel / 8, 1, sidesFit ? maxBytes : 0);
    return static_cast<std::size_t>(rowBytes(width, bitsPerPixel, scanlinePad)) *
           static_cast<std::size_t>(height);
}

} // namespace tobik::platform
