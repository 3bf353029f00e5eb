// The pixels tobik draws into and how changed rectangles reach the window:
// shared memory where the server can read it, else plain puts in pieces
// that fit a request. No other fallback: a server without MIT-SHM (over
// ssh, say) still gets every frame.
#pragma once

#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/damage.h"
#include "platform/raster/surface.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_visual.h"

namespace tobik::platform {

// The rectangle (x0, y0)-(x1, y1) of `from`, in `visual`'s format, put at
// (toX, toY) of `drawable` by plain PutImage requests of up to
// `maxRequestBytes`: whole rows that lie as the server wants them go from
// where they are, others are copied into `scratch` (grown to one request's
// worth where it is smaller), padded and packed as the visual needs.
// Returns the first request's sequence.
unsigned putRows(xcb_connection_t* conn, xcb_drawable_t drawable, xcb_gcontext_t gc,
                 const X11Visual& visual, std::size_t maxRequestBytes, const Surface& from, int x0,
                 int y0, int x1, int y1, int toX, int toY, std::vector<std::uint8_t>& scratch);

class X11Canvas {
  public:
    // Draws into `window` (in `visual`); throws StartFailure.
    X11Canvas(const X11Connection& connection, const X11Visual& visual, xcb_window_t window);
    ~X11Canvas();
    X11Canvas(const X11Canvas&) = delete;
    X11Canvas& operator=(const X11Canvas&) = delete;

    // A black canvas of the new size; throws StartFailure naming a size
    // too large to draw.
    void resize(int w, int h);
    const Surface& surface() const { return m_surface; }
    // The sequence number of the first request it sent, 0 for none.
    unsigned put(const PixelRect& rect);
    void putAll() { put({0, 0, m_surface.width(), m_surface.height()}); }
    // The whole window filled black by the server: no pixels of ours.
    void clear();
    // Every page of the shared pixels made present at once, and read once
    // by the server, so that ticks that reach new parts of the screen take
    // no page faults on either side. Called once the first frame is sent:
    // it costs a few milliseconds at 4K, which the scene does not wait for.
    void populate();

  private:
    struct Shared {
        std::uint32_t segment = 0;
        void* address = nullptr;
        std::size_t bytes = 0;
        bool mapped = false; // mmap'd from a memfd, else a SysV segment
    };

    bool share(std::size_t bytes);
    bool shareFd(std::size_t bytes);
    bool shareSegment(std::size_t bytes);
    void release();
    unsigned putShared(int x0, int y0, int x1, int y1);

    xcb_connection_t* m_conn;
    X11Visual m_visual;
    xcb_window_t m_window;
    xcb_gcontext_t m_gc = 0;
    X11SharedMemory m_sharing;
    std::size_t m_maxRequestBytes;
    Shared m_shared;
    Surface m_surface;
    std::vector<std::uint8_t> m_pixels;  // where the shared memory does not hold them
    std::vector<std::uint8_t> m_scratch; // one plain put's rows
};

} // namespace tobik::platform
