// How tobik's pixels are laid out for a visual: the pixel format it draws
// in, the packing into visuals with channels wider than 8 bits, and the
// bytes of a canvas in the server's image layout. Needs no server.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/raster/surface.h"

namespace tobik::platform {

// A TrueColor visual and its pixmap format as the server describes them.
struct VisualFormat {
    int depth = 0;
    int bitsPerPixel = 0;
    std::uint32_t red = 0, green = 0, blue = 0;
    bool lsbFirst = true; // the server's image byte order
};

// The pixel format whose memory layout is the visual's ZPixmap, or
// noFormat when tobik cannot draw in it directly (depth
// below 15, channels wider than 8 bits, most significant byte first). On a
// depth-32 visual the bits beyond the colour masks are alpha and are drawn
// opaque.
PixelFormat pixelFormatFor(const VisualFormat& visual);

// For visuals with channels wider than 8 bits (depth 30), which tobik
// does not draw in: tobik draws in XRGB8888 and packs each pixel
// sent into the visual's masks, widening every channel.
class WidePacker {
  public:
    // Nothing unless the visual is 32 bits a pixel with a channel wider
    // than 8 bits, each mask contiguous.
    static std::optional<WidePacker> forVisual(const VisualFormat& visual);

    std::uint32_t pack(std::uint32_t xrgb) const {
        return widen((xrgb >> 16) & 0xff, m_channels[0]) |
               widen((xrgb >> 8) & 0xff, m_channels[1]) | widen(xrgb & 0xff, m_channels[2]);
    }
    void packRow(const std::uint32_t* from, std::uint32_t* to, int n) const {
        for (int i = 0; i < n; ++i) {
            to[i] = pack(from[i]);
        }
    }

  private:
    struct Channel {
        int shift = 0, bits = 8;
    };
    static std::uint32_t widen(std::uint32_t v, Channel c) {
        // Repeat the top bits into the new low ones: 255 becomes all ones.
        std::uint32_t wide = v << (c.bits - 8);
        if (c.bits > 8) {
            wide |= v >> (16 - c.bits);
        }
        return wide << c.shift;
    }
    Channel m_channels[3];
};

// The bytes of a row of `width` pixels of `bitsPerPixel`, padded to the
// server's scanline pad (in bits), as ZPixmap images are laid out.
int rowBytes(int width, int bitsPerPixel, int scanlinePad);

// The bytes of a canvas of `width` x `height` in that layout. Throws
// StartFailure naming the size when a side is beyond an X11 window's 32767
// pixels or the bytes beyond what int offsets reach (which also keeps them
// within MIT-SHM's 32-bit offsets).
std::size_t canvasBytes(int width, int height, int bitsPerPixel, int scanlinePad);

} // namespace tobik::platform
