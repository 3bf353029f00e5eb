// Staying on top and holding the input. Where the server has the Composite
// extension and no compositing manager runs, tobik's own window and its
// covers live inside its overlay window, which stands above every child of
// the root, override-redirect ones too: no popup raising itself gets over
// them. Else they are children of the root, raised again whenever another
// top-level window is mapped or raised over them. The keyboard and pointer
// grabs are asked for until held.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

#include "platform/x11/x11_covers.h"
#include "platform/x11/x11_monitors.h"

namespace tobik::platform {

class X11Connection;

// The window tobik's windows are in as they show: the Composite overlay
// window, else the root. A compositing manager paints the overlay window
// over what is in it: where one runs the windows stay on the root, and
// where one starts later they go back to it.
class X11Overlay {
  public:
    explicit X11Overlay(const X11Connection& connection);

    // The window to show in: the overlay window (mapped from here on,
    // until released) or the root.
    xcb_window_t enter();
    xcb_window_t parent() const { return m_parent; }
    // At each tick, in the overlay window and where the server cannot tell
    // of a new owner of the compositing manager's selection by an event
    // (XFixes): asks who holds it; waits for nothing.
    void ask();
    // Whether the event is that news; it is taken note of.
    bool selectionEvent(const xcb_generic_event_t* event);
    // Whether the event or the reply that came in says a compositing
    // manager has taken the screen; waits for none.
    bool compositorCame();
    // Once the windows are back on the root: releases the overlay window.
    void leave();

  private:
    xcb_connection_t* m_conn;
    xcb_window_t m_root;
    xcb_window_t m_parent;
    xcb_atom_t m_selection = XCB_ATOM_NONE; // _NET_WM_CM_S<screen number>
    std::optional<unsigned> m_query;
    std::uint8_t m_ownerEvent = 0; // XFixes' selection notify, 0 without it
    bool m_taken = false;          // told so by that event
};

class X11Stacking {
  public:
    X11Stacking(xcb_connection_t* conn, xcb_window_t window, X11Covers& covers)
        : m_conn(conn), m_window(window), m_covers(covers) {}

    // Another window beside tobik's (in the overlay window, or on the root
    // without one) was mapped or restacked (`rect` when the
    // event tells where it is): tobik goes back on top, its covers right
    // below its window, unless that window is an override-redirect one
    // over the whole of `area` or of a cover (another saver, a locker, a
    // second tobik or its cover), which it does not fight.
    void sibling(xcb_window_t window, bool overrideRedirect, const ScreenRect* rect,
                 const ScreenRect& area);
    // At each tick: the raise held back since the last one.
    void tick();

  private:
    void raise();

    xcb_connection_t* m_conn;
    xcb_window_t m_window;
    X11Covers& m_covers;
    // A window on the root may raise itself again at once, whenever it is
    // obscured: up to raisesAtOnce raises at once per tick answer it, then
    // one at the next tick, so that no raise war burns CPU.
    static constexpr int raisesAtOnce = 8;
    int m_raisesThisTick = 0;
    bool m_raiseDue = false;
};

class X11Grabs {
  public:
    X11Grabs(xcb_connection_t* conn, xcb_window_t window) : m_conn(conn), m_window(window) {}

    // Asks for what is not held and not already asked for; another client
    // (a second tobik, a menu) may hold a grab for a while, so each tick
    // asks again until both are held. Nothing waits for the answer.
    void request();
    // Takes the replies that came in; waits for none.
    void collect();

  private:
    xcb_connection_t* m_conn;
    xcb_window_t m_window;
    bool m_keyboardHeld = false;
    bool m_pointerHeld = false;
    std::optional<unsigned> m_keyboardGrab;
    std::optional<unsigned> m_pointerGrab;
};

} // namespace tobik::platform
