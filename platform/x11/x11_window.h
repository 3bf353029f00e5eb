// Where tobik draws: a window of its own over one monitor, with the input
// and the top of the stack, or the window a screen-saver host names
// (XSCREENSAVER_WINDOW or -window-id), with nothing else of the screen's.
#pragma once

#include <xcb/xcb.h>

#include "platform/desktop/desktop_backend.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_monitors.h"
#include "platform/x11/x11_visual.h"

namespace tobik::platform {

class X11Window {
  public:
    virtual ~X11Window() = default;

    xcb_window_t id() const { return m_id; }
    const X11Visual& visual() const { return m_visual; }
    // Where the window is on the root, or the host's window's size at 0, 0.
    const ScreenRect& area() const { return m_area; }

    // Before anything is loaded: the window shows black and takes the input.
    virtual void cover() = 0;
    // From cover() on: what is drawn is put on the window.
    bool shown() const { return m_shown; }
    // The program is loaded: the window takes its name and icon.
    virtual void show(const Window& form) = 0;
    // Whatever of the window the server shows afresh (mapped, exposed) it
    // paints black, the canvas's own black.
    virtual bool paintsBlack() const = 0;
    // An event that is neither an Expose nor an error.
    virtual void handle(Platform& platform, const xcb_generic_event_t* event) = 0;
    // An error of a request nobody waits for.
    virtual void failed(const xcb_generic_error_t* error) = 0;
    // Before the loop sleeps: replies that came in, a due change of size.
    // True when the area changed.
    virtual bool settle() = 0;
    // After each of the program's ticks.
    virtual void tick(Platform& platform) = 0;

  protected:
    xcb_window_t m_id = 0;
    X11Visual m_visual;
    ScreenRect m_area;
    bool m_shown = false; // set by cover()
};

} // namespace tobik::platform
