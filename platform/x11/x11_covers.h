// Black windows over the monitors tobik's own window does not cover:
// override-redirect like it and directly below it in the stack, the
// pointer hidden over them. The server paints their background pixel, so
// they take no buffer and nothing at a tick; they select pointer motion
// and entry only, for the movements over them before the grab is held.
#pragma once

#include <xcb/xcb.h>

#include <span>
#include <vector>

#include "platform/x11/x11_monitors.h"

namespace tobik::platform {

class X11Covers {
  public:
    X11Covers(xcb_connection_t* conn, const xcb_screen_t* screen, xcb_window_t window,
              xcb_cursor_t hidden)
        : m_conn(conn), m_screen(screen), m_parent(screen->root), m_window(window),
          m_hidden(hidden) {}

    // The rectangles to cover now: a cover whose rectangle stays keeps its
    // window, the others are moved onto the new rectangles, made or
    // destroyed; new ones map at once when the window is `shown`.
    void follow(std::span<const ScreenRect> rects, bool shown);
    // Moves them into `parent`, where the window goes (x11_stacking.h), on
    // top of what is there, and maps them, with the window; again when the
    // window moves to another parent.
    void show(xcb_window_t parent);
    // Each back directly below the window, after it was raised.
    void restack();

    bool owns(xcb_window_t window) const;
    // Whether the root position (x, y) is on one of them.
    bool over(int x, int y) const;
    // Their rectangles, in no order.
    std::vector<ScreenRect> rects() const;

  private:
    struct Cover {
        xcb_window_t id;
        ScreenRect rect;
    };
    xcb_window_t make(const ScreenRect& rect);
    void place(const Cover& cover);

    xcb_connection_t* m_conn;
    const xcb_screen_t* m_screen;
    xcb_window_t m_parent;
    xcb_window_t m_window;
    xcb_cursor_t m_hidden;
    std::vector<Cover> m_covers;
};

} // namespace tobik::platform
