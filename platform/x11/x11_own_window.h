// tobik's own window: override-redirect over the monitor under the
// pointer, every other monitor covered black (x11_covers.h), kept on top,
// with the keyboard and pointer grabbed, following the screen's size and
// monitors.
#pragma once

#include <optional>
#include <span>

#include "platform/raster/surface.h"
#include "platform/x11/x11_covers.h"
#include "platform/x11/x11_cursor.h"
#include "platform/x11/x11_keyboard.h"
#include "platform/x11/x11_monitors.h"
#include "platform/x11/x11_pointer_reports.h"
#include "platform/x11/x11_stacking.h"
#include "platform/x11/x11_window.h"

namespace tobik::platform {

class X11OwnWindow final : public X11Window {
  public:
    X11OwnWindow(X11Connection& connection, const DesktopArt& art);

    void cover() override;
    void show(const Window& form) override;
    bool paintsBlack() const override { return true; }
    void handle(Platform& platform, const xcb_generic_event_t* event) override;
    // Its window and colormap are checked as they are made; an error
    // about another client's window (gone before tobik asked about it)
    // comes with the reply instead.
    void failed(const xcb_generic_error_t*) override {}
    bool settle() override;
    void tick(Platform& platform) override;

  private:
    // Where a pointer event puts the pointer: `window` is tobik's or a
    // cover, `in` the position in it.
    struct PointerPosition {
        xcb_window_t window = 0;
        X11Point in;
        X11Point root;
    };
    // Motion, enter and leave events tell it alike.
    template <typename E> static PointerPosition positionOf(const E& e) {
        return {e.event, {e.event_x, e.event_y}, {e.root_x, e.root_y}};
    }

    void create();
    void keyPressed(Platform& platform, const xcb_key_press_event_t& e);
    void pointerMoved(Platform& platform, const xcb_motion_notify_event_t& e,
                      std::uint32_t sequence);
    void pointerEntered(Platform& platform, const xcb_enter_notify_event_t& e,
                        std::uint32_t sequence);
    void pointerLeft(Platform& platform, const xcb_leave_notify_event_t& e);
    bool ownsPointerEvent(xcb_window_t window) const;
    void pointerAt(Platform& platform, const PointerPosition& at, bool report,
                   std::uint32_t sequence);
    void mapped(const xcb_map_notify_event_t& e);
    void configured(const xcb_configure_notify_event_t& e);
    void circulated(const xcb_circulate_notify_event_t& e);
    void screenChangeDue();
    void sibling(xcb_window_t window, bool overrideRedirect, const ScreenRect* rect);
    void collectRest();
    bool screenChanged();
    void leaveOverlay();

    const X11Connection& m_connection;
    xcb_connection_t* m_conn;
    X11Overlay m_overlay;                  // the window's parent
    std::optional<X11Keyboard> m_keyboard; // from show() on: its keymap waits for the cover
    X11Monitors m_monitors;
    X11Cursor m_cursor;
    std::optional<X11Covers> m_covers;
    std::optional<X11Stacking> m_stacking;
    std::optional<X11Grabs> m_grabs;
    std::span<const unsigned char> m_iconBytes;

    std::optional<X11Point> m_pointer; // in the window; nothing when it is not over it
    X11PointerReports m_reports;
    bool m_screenDue = false;
    std::optional<unsigned> m_restQuery; // the query whose reply says where the pointer rests
};

} // namespace tobik::platform
