// The screen's RandR 1.5 monitors, which part of the screen tobik's own
// window covers (the monitor under the pointer, else the primary, else the
// first; the whole root where the server has no RandR 1.5 or names no
// monitor) and which other monitors are covered black. The choice needs no
// server (x11_monitor_choice.cpp); X11Monitors asks the server.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/x11/x11_connection.h"

namespace tobik::platform {

struct ScreenRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
    bool operator==(const ScreenRect&) const = default;
};

struct Monitor {
    ScreenRect rect;
    bool primary = false;
};

// The monitor under the point, else the primary one, else the first;
// nothing when there is none of a usable size.
std::optional<ScreenRect> chooseMonitor(std::span<const Monitor> monitors, int px, int py);

// The rectangles to cover black: every monitor of a usable size but the
// one the window covers (`scene`), each rectangle once (mirrored monitors
// are one), in the monitors' order.
std::vector<ScreenRect> coverRects(std::span<const Monitor> monitors, const ScreenRect& scene);

struct X11Layout {
    ScreenRect root;
    std::vector<Monitor> monitors; // none without RandR 1.5
    // The window's area for the root position (x, y).
    ScreenRect areaAt(int x, int y) const;
};

class X11Monitors {
  public:
    explicit X11Monitors(const X11Connection& connection);

    // From now on the root's screen and monitor changes come as events.
    void watch();
    // Whether an event of `type` is RandR's word on a change.
    bool isChange(std::uint8_t type) const;
    // The root's size and the monitors, by round trips to the server.
    X11Layout layout() const;

  private:
    const X11Connection& m_connection;
    bool m_present = false;
    std::uint8_t m_firstEvent = 0;
};

} // namespace tobik::platform
