// The pointer over tobik's own window: hidden, or the theme's arrow where
// the control model wants the default pointer; sent only when it changes.
#pragma once

#include <xcb/xcb.h>

#include <optional>

#include "platform/desktop/pointer_shape.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_pointer_reports.h"

namespace tobik::platform {

class X11Cursor {
  public:
    explicit X11Cursor(const X11Connection& connection);
    X11Cursor(const X11Cursor&) = delete;
    X11Cursor& operator=(const X11Cursor&) = delete;

    // What a new window starts with.
    xcb_cursor_t hidden() const { return m_hidden; }
    void setWindow(xcb_window_t window) {
        m_window = window;
        m_shape.changes(Pointer::Image); // created with the hidden one
    }
    // The pointer is at pixel `at` of the window; nothing when it is not
    // over it.
    void follow(Platform& platform, std::optional<X11Point> at);

  private:
    xcb_cursor_t arrow();

    xcb_connection_t* m_conn;
    xcb_screen_t* m_screen;
    xcb_window_t m_window = 0;
    xcb_cursor_t m_hidden = 0;
    // Made the first time it is wanted; none where the theme and the
    // cursor font have none.
    std::optional<xcb_cursor_t> m_arrow;
    PointerShape m_shape;
};

} // namespace tobik::platform
