#include "platform/x11/x11_pixmaps.h"

#include <algorithm>

#include "platform/x11/x11_canvas.h"
#include "platform/x11/x11_pixels.h"

namespace tobik::platform {

X11Pixmaps::X11Pixmaps(const X11Connection& connection, const X11Visual& visual,
                       xcb_window_t window)
    : m_conn(connection.get()), m_visual(visual), m_window(window),
      // Uploads go in requests of up to 64 kB, so that rows copied out
      // for one (where the visual needs them packed) take little memory.
      m_uploadBytes(std::min<std::size_t>(connection.maxRequestBytes(), 64 * 1024)) {
    // Foreground 0 is black in every TrueColor visual; no exposure events
    // for copies, which come from pixmaps that are always whole.
    m_gc = xcb_generate_id(m_conn);
    const std::uint32_t noExposures = 0;
    xcb_create_gc(m_conn, m_gc, m_window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    m_rects.reserve(64);
}

X11Pixmaps::~X11Pixmaps() {
    keepOnly({});
    xcb_free_gc(m_conn, m_gc);
}

const X11Pixmaps::Held* X11Pixmaps::find(std::uint64_t serial) const {
    const auto it = std::find_if(m_held.begin(), m_held.end(),
                                 [serial](const Held& h) { return h.serial == serial; });
    return it == m_held.end() ? nullptr : &*it;
}

// A pixmap the server could not make (out of memory) is asked for once
// and waited for: the image is then drawn by tobik, never copied from a
// pixmap that is not there.
bool X11Pixmaps::holds(const Surface& image) {
    if (const Held* held = find(image.serial())) {
        return held->pixmap != 0;
    }
    const std::size_t bytes = static_cast<std::size_t>(image.height()) *
                              static_cast<std::size_t>(rowBytes(
                                  image.width(), m_visual.bitsPerPixel, m_visual.scanlinePad));
    Held held{image.serial(), 0};
    if (bytes <= maxImageBytes && image.width() <= INT16_MAX && image.height() <= INT16_MAX) {
        held.pixmap = xcb_generate_id(m_conn);
        const xcb_void_cookie_t made = xcb_create_pixmap_checked(
            m_conn, static_cast<std::uint8_t>(m_visual.depth), held.pixmap, m_window,
            static_cast<std::uint16_t>(image.width()), static_cast<std::uint16_t>(image.height()));
        if (XcbReply error{xcb_request_check(m_conn, made)}) {
            held.pixmap = 0;
        } else {
            putRows(m_conn, held.pixmap, m_gc, m_visual, m_uploadBytes, image, 0, 0, image.width(),
                    image.height(), 0, 0, m_scratch);
        }
    }
    m_held.push_back(held);
    return held.pixmap != 0;
}

void X11Pixmaps::painted(unsigned sequence) {
    if (!m_firstPaint) {
        m_firstPaint = sequence;
    }
}

void X11Pixmaps::fill(std::span<const PixelRect> rects) {
    m_rects.clear();
    for (const PixelRect& r : rects) {
        m_rects.push_back({static_cast<std::int16_t>(r.x), static_cast<std::int16_t>(r.y),
                           static_cast<std::uint16_t>(r.w), static_cast<std::uint16_t>(r.h)});
    }
    painted(xcb_poly_fill_rectangle(m_conn, m_window, m_gc,
                                    static_cast<std::uint32_t>(m_rects.size()), m_rects.data())
                .sequence);
}

void X11Pixmaps::copy(const Surface& image, int atX, int atY, const PixelRect& part) {
    if (const Held* held = find(image.serial()); held && held->pixmap) {
        painted(xcb_copy_area(
                    m_conn, held->pixmap, m_window, m_gc, static_cast<std::int16_t>(part.x - atX),
                    static_cast<std::int16_t>(part.y - atY), static_cast<std::int16_t>(part.x),
                    static_cast<std::int16_t>(part.y), static_cast<std::uint16_t>(part.w),
                    static_cast<std::uint16_t>(part.h))
                    .sequence);
    }
}

void X11Pixmaps::keepOnly(std::span<const std::uint64_t> serials) {
    std::erase_if(m_held, [&](const Held& held) {
        if (std::find(serials.begin(), serials.end(), held.serial) != serials.end()) {
            return false;
        }
        if (held.pixmap) {
            xcb_free_pixmap(m_conn, held.pixmap);
        }
        return true;
    });
}

} // namespace tobik::platform
