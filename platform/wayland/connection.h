// The connection to the compositor: made without libwayland's own log
// lines, a round trip with a time limit for the start, and the loop's side
// of it (desktop/loop.h).
#pragma once

#include <functional>

#include <wayland-client.h>

#include "platform/desktop/loop.h"
#include "platform/wayland/owned.h"

namespace tobik::platform {

class WaylandConnection final : public LoopClient {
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

    // Run after each burst of events is dispatched, before the loop sleeps.
    std::function<void()> afterBurst;
    std::function<void()> onTick;

    int fd() const override { return wl_display_get_fd(display()); }
    void drain() override;
    bool flush() override;
    void read(bool readable) override;
    void tick() override;
    [[noreturn]] void lost() override;

  private:
    WaylandPtr<wl_display> m_display;
};

} // namespace tobik::platform
