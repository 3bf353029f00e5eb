#include "platform/x11/x11_cursor.h"

#include <dlfcn.h>
#include <xcb/xcb_cursor.h>

#include <cstdint>
#include <cstring>

namespace tobik::platform {

namespace {

// The theme's arrow through libxcb-cursor, which is opened here and not
// linked: linked, it and the four libraries it needs are mapped at every
// start, though most runs never show the arrow. Its three functions are
// taken from it by name; they only read the theme and send requests, so it
// is closed again once the cursor is made. None where it cannot be opened.
xcb_cursor_t themeArrow(xcb_connection_t* conn, xcb_screen_t* screen) {
    void* library = dlopen("libxcb-cursor.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (!library) {
        return XCB_NONE;
    }
    const auto contextNew = reinterpret_cast<decltype(&xcb_cursor_context_new)>(
        dlsym(library, "xcb_cursor_context_new"));
    const auto loadCursor = reinterpret_cast<decltype(&xcb_cursor_load_cursor)>(
        dlsym(library, "xcb_cursor_load_cursor"));
    const auto contextFree = reinterpret_cast<decltype(&xcb_cursor_context_free)>(
        dlsym(library, "xcb_cursor_context_free"));
    xcb_cursor_t arrow = XCB_NONE;
    xcb_cursor_context_t* cursors = nullptr;
    if (contextNew && loadCursor && contextFree && contextNew(conn, screen, &cursors) >= 0) {
        arrow = loadCursor(cursors, "left_ptr");
        contextFree(cursors);
    }
    dlclose(library);
    return arrow;
}

// The classic arrow of the X server's core cursor font: glyph 68 is
// left_ptr, 69 its mask; black with a white edge.
xcb_cursor_t fontArrow(xcb_connection_t* conn) {
    constexpr const char* name = "cursor";
    const xcb_font_t font = xcb_generate_id(conn);
    const xcb_void_cookie_t opened =
        xcb_open_font_checked(conn, font, static_cast<std::uint16_t>(std::strlen(name)), name);
    const xcb_cursor_t arrow = xcb_generate_id(conn);
    const xcb_void_cookie_t made = xcb_create_glyph_cursor_checked(conn, arrow, font, font, 68, 69,
                                                                   0, 0, 0, 0xffff, 0xffff, 0xffff);
    xcb_close_font(conn, font);
    const XcbReply<xcb_generic_error_t> notMade(xcb_request_check(conn, made));
    const XcbReply<xcb_generic_error_t> notOpened(xcb_request_check(conn, opened));
    return notMade || notOpened ? XCB_NONE : arrow;
}

} // namespace

X11Cursor::X11Cursor(const X11Connection& connection)
    : m_conn(connection.get()), m_screen(connection.screen()) {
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
}

xcb_cursor_t X11Cursor::arrow() {
    if (!m_arrow) {
        m_arrow = themeArrow(m_conn, m_screen);
        if (*m_arrow == XCB_NONE) {
            m_arrow = fontArrow(m_conn);
        }
    }
    return *m_arrow;
}

// Every shape but the default pointer is none at all.
void X11Cursor::follow(Platform& platform, std::optional<X11Point> at) {
    Pointer wanted = Pointer::Image;
    if (at) {
        wanted = PointerShape::at(platform, static_cast<float>(at->x), static_cast<float>(at->y));
    }
    if (wanted == Pointer::Default && arrow() == XCB_NONE) {
        wanted = Pointer::Image;
    }
    if (m_shape.changes(wanted)) {
        const xcb_cursor_t cursor = wanted == Pointer::Default ? *m_arrow : m_hidden;
        xcb_change_window_attributes(m_conn, m_window, XCB_CW_CURSOR, &cursor);
    }
}

} // namespace tobik::platform
