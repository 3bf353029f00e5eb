// The images the server keeps for tobik: the character and the small
// caption, which move every tick, go up once as pixmaps, and a tick that
// shows only them over the background is a few fills and copies done by
// the server, with no pixels of ours drawn or sent.
#pragma once

#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/raster/renderer.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_visual.h"

namespace tobik::platform {

class X11Pixmaps final : public RemotePainter {
  public:
    // Paints into `window` (in `visual`).
    X11Pixmaps(const X11Connection& connection, const X11Visual& visual, xcb_window_t window);
    ~X11Pixmaps() override;
    X11Pixmaps(const X11Pixmaps&) = delete;
    X11Pixmaps& operator=(const X11Pixmaps&) = delete;

    // Images up to this size go up; larger ones (a full-width caption,
    // megabytes at 4K, through the socket) are drawn by tobik and sent
    // through shared memory, as before.
    static constexpr std::size_t maxImageBytes = 512 * 1024;

    bool holds(const Surface& image) override;
    void fill(std::span<const PixelRect> rects) override;
    void copy(const Surface& image, int atX, int atY, const PixelRect& part) override;
    void keepOnly(std::span<const std::uint64_t> serials) override;

    // The sequence number of the first request that painted the window, 0
    // before any.
    unsigned firstPaint() const { return m_firstPaint; }

  private:
    struct Held {
        std::uint64_t serial = 0;
        xcb_pixmap_t pixmap = 0; // 0: the image was refused
    };
    const Held* find(std::uint64_t serial) const;
    void painted(unsigned sequence);

    xcb_connection_t* m_conn;
    X11Visual m_visual;
    xcb_window_t m_window;
    std::size_t m_uploadBytes; // the most one upload request carries
    xcb_gcontext_t m_gc = 0;
    std::vector<Held> m_held;
    std::vector<std::uint8_t> m_scratch; // one put's rows
    std::vector<xcb_rectangle_t> m_rects;
    unsigned m_firstPaint = 0;
};

} // namespace tobik::platform
