// tobik's one window: a full-screen xdg_toplevel, what its configures ask
// for and the outputs it is on.
#pragma once

#include <vector>

#include <wayland-client.h>

#include "platform/wayland/globals.h"
#include "platform/wayland/screen_size.h"
#include "xdg-shell-client-protocol.h"

namespace tobik::platform {

class WaylandWindow {
  public:
    // Asks for a full-screen toplevel; the first configure follows.
    explicit WaylandWindow(WaylandGlobals& globals);
    ~WaylandWindow();
    WaylandWindow(const WaylandWindow&) = delete;
    WaylandWindow& operator=(const WaylandWindow&) = delete;

    wl_surface* surface() const { return m_surface; }
    bool configured() const { return m_configured; }
    bool closed() const { return m_closed; }

    // The screen after the configures and output changes so far
    // (chooseScreen); clears changed().
    ScreenSize screen(const ScreenSize& current);
    // A configure, an output entered or left, or an output's change wants
    // the screen chosen again.
    bool changed() const { return m_changed || m_globals.outputsChanged; }

    // A configure was acknowledged; it takes effect with the next commit.
    bool commitWanted() const { return m_commitWanted; }
    void commit();

    void outputGone(wl_output* output);

  private:
    static const wl_surface_listener surfaceListener;
    static const xdg_surface_listener xdgSurfaceListener;
    static const xdg_toplevel_listener toplevelListener;

    WaylandGlobals& m_globals;
    wl_surface* m_surface = nullptr;
    xdg_surface* m_xdgSurface = nullptr;
    xdg_toplevel* m_toplevel = nullptr;
    std::vector<wl_output*> m_entered;
    int m_configureW = 0, m_configureH = 0; // surface units, 0 when left to tobik
    bool m_configured = false;
    bool m_closed = false;
    bool m_changed = false;
    bool m_commitWanted = false;
};

} // namespace tobik::platform
