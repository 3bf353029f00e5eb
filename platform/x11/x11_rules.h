// The X11 backend's decisions that need no server: which pixel format a
// visual takes, how large a canvas may be, which window XSCREENSAVER_WINDOW
// names, which monitor the window covers and which ones are covered black,
// and which pointer events are movement reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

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

// The bytes of a canvas of `width` x `height` in that layout. StartFailure
// naming the size when a side is beyond an X11 window's 32767 pixels or
// the bytes beyond what int offsets reach (which also keeps them
// within MIT-SHM's 32-bit offsets).
std::size_t canvasBytes(int width, int height, int bitsPerPixel, int scanlinePad);

// The window id in XSCREENSAVER_WINDOW's value: hexadecimal with 0x
// ("0x600008") or decimal ("6291464"). Nothing for anything else, 0 too.
std::optional<std::uint32_t> parseWindowId(const char* text);

struct ScreenRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
    bool operator==(const ScreenRect&) const = default;
};

struct Monitor {
    ScreenRect rect;
    bool primary = false;
};

// The monitor under the point, else the primary one, else the first;
// nothing when there is none of a usable size.
std::optional<ScreenRect> chooseMonitor(std::span<const Monitor> monitors, int px, int py);

// The rectangles to cover black: every monitor of a usable size but the
// one the window covers (`scene`), each rectangle once (mirrored monitors
// are one), in the monitors' order.
std::vector<ScreenRect> coverRects(std::span<const Monitor> monitors, const ScreenRect& scene);

// Which pointer events count as movement. The X server reports the pointer
// where it already was: a warp to its own position, a window mapped, raised
// or resized under it. Such an event is no movement:
// - an event at the root position of the last report is none (as before); the first event, the
// window appearing under a resting
//   pointer, is one;
// - after the screen changed size, events the server generated before it
//   handled the backend's answer to the change (a request of sequence
//   number `quietUntil`) are none: the change itself made them, also where
//   it moved the pointer onto the smaller screen. Where the pointer then
//   rests is the new last position.
class X11PointerReports {
  public:
    // An event at root position (x, y), generated after the server handled
    // request `sequence`: whether it is a movement report.
    bool counts(int x, int y, std::uint32_t sequence);
    // The screen changed: no event counts until quietUntil() names the
    // request that answers the change.
    void quiet() { m_quietOpen = true; }
    void quietUntil(std::uint32_t sequence) {
        m_quietOpen = false;
        m_quietUntil = sequence;
    }
    void restsAt(int x, int y) { m_last = Point{x, y}; }

  private:
    struct Point {
        int x, y;
        bool operator==(const Point&) const = default;
    };
    std::optional<Point> m_last;
    std::optional<std::uint32_t> m_quietUntil;
    bool m_quietOpen = false;
};

} // namespace tobik::platform
