// The connection to the compositor: made without libwayland's own log
// lines, a round trip with a time limit for the start, and what the
// backend does with it as the loop's client (desktop/loop.h).
#pragma once

#include <functional>

#include <wayland-client.h>

#include "platform/wayland/owned.h"

namespace tobik::platform {

class WaylandConnection {
  public:
    // The compositor WAYLAND_DISPLAY (or WAYLAND_SOCKET) names; null when
    // neither is set or nothing listens there.
    static wl_display* connect();

    // Takes `display` and disconnects it when destroyed. libwayland prints
    // nothing of its own from here on either.
    explicit WaylandConnection(wl_display* display);
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    wl_display* display() const { return m_display.get(); }

    // wl_display_roundtrip within `timeoutMs`: false when the compositor
    // does not answer in time or the connection fails.
    bool roundtrip(int timeoutMs);

    int fd() const { return wl_display_get_fd(display()); }
    // Dispatches what libwayland holds, `afterBurst` after each burst of
    // events, until nothing is left in its queue for the loop to wait on.
    void drain(const std::function<void()>& afterBurst);
    // Nothing from the compositor waits: none in libwayland's queue, none in
    // the socket. Not while a read is prepared.
    bool nothingWaits();
    // LoopClient::flush, read and lost.
    bool flush();
    void read(bool readable);
    [[noreturn]] void lost();

  private:
    WaylandPtr<wl_display> m_display;
};

} // namespace tobik::platform
