// The screen's RandR 1.5 monitors, and which part of the screen tobik's own
// window covers: the monitor under the pointer, else the primary, else the
// first; the whole root where the server has no RandR 1.5 or names no
// monitor.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_rules.h"

namespace tobik::platform {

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
