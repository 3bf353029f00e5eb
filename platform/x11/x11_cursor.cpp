#include "platform/x11/x11_cursor.h"

#include <xcb/xcb_cursor.h>

namespace tobik::platform {

X11Cursor::X11Cursor(const X11Connection& connection) : m_conn(connection.get()) {
    // Hidden: a 1 x 1 cursor with nothing in its mask.
    const xcb_window_t root = connection.root();
    const xcb_pixmap_t pixmap = xcb_generate_id(m_conn);
    xcb_create_pixmap(m_conn, 1, pixmap, root, 1, 1);
    const xcb_gcontext_t clear = xcb_generate_id(m_conn);
    const std::uint32_t zero = 0;
    xcb_create_gc(m_conn, clear, pixmap, XCB_GC_FOREGROUND, &zero);
    const xcb_rectangle_t dot{0, 0, 1, 1};
    xcb_poly_fill_rectangle(m_conn, pixmap, clear, 1, &dot);
    m_hidden = xcb_generate_id(m_conn);
    xcb_create_cursor(m_conn, m_hidden, pixmap, pixmap, 0, 0, 0, 0, 0, 0, 0, 0);
    xcb_free_gc(m_conn, clear);
    xcb_free_pixmap(m_conn, pixmap);
    // The arrow from the user's cursor theme (xcb-cursor falls back to the
    // core cursor font).
    xcb_cursor_context_t* cursors = nullptr;
    if (xcb_cursor_context_new(m_conn, connection.screen(), &cursors) >= 0) {
        m_arrow = xcb_cursor_load_cursor(cursors, "left_ptr");
        xcb_cursor_context_free(cursors);
    }
}

// Every shape but the default pointer is none at all.
void X11Cursor::follow(Platform& platform, std::optional<X11Point> at) {
    Pointer wanted = Pointer::Image;
    if (at && m_arrow) {
        wanted = PointerShape::at(platform, static_cast<float>(at->x), static_cast<float>(at->y));
    }
    if (m_shape.changes(wanted)) {
        const xcb_cursor_t cursor = wanted == Pointer::Default ? m_arrow : m_hidden;
        xcb_change_window_attributes(m_conn, m_window, XCB_CW_CURSOR, &cursor);
    }
}

} // namespace tobik::platform
