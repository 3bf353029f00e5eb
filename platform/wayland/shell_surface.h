// A surface covering one output whole: on the layer shell's overlay layer
// where the compositor offers it, else a full-screen xdg_toplevel. What
// its configures ask for and the outputs it is on.
#pragma once

#include <cstdint>
#include <vector>

#include <wayland-client.h>

#include "platform/wayland/globals.h"
#include "platform/wayland/owned.h"

namespace tobik::platform {

class WaylandShellSurface {
  public:
    // On `output`, or the one the compositor picks when null; with
    // `keyboard` it holds the keyboard (exclusively on the overlay layer).
    // The first configure follows.
    WaylandShellSurface(WaylandGlobals& globals, wl_output* output, bool keyboard);
    WaylandShellSurface(const WaylandShellSurface&) = delete;
    WaylandShellSurface& operator=(const WaylandShellSurface&) = delete;

    wl_surface* surface() const { return m_surface.get(); }
    bool onOverlay() const { return m_layer != nullptr; }
    bool configured() const { return m_configured; }
    // Surface units; 0 where the compositor leaves the size to tobik.
    int configureW() const { return m_configureW; }
    int configureH() const { return m_configureH; }
    // The compositor asked to close a toplevel, or took a layer surface
    // down (its output went away).
    bool closed() const { return m_closed; }
    const std::vector<wl_output*>& entered() const { return m_entered; }

    // A configure, or an output entered or left, since the last clear.
    bool changed() const { return m_changed; }
    void clearChanged() { m_changed = false; }

    // A configure was acknowledged; it takes effect with the next commit.
    bool commitWanted() const { return m_commitWanted; }
    void commit();

    void outputGone(wl_output* output);

  private:
    static const wl_surface_listener surfaceListener;
    static const zwlr_layer_surface_v1_listener layerListener;
    static const xdg_surface_listener xdgSurfaceListener;
    static const xdg_toplevel_listener toplevelListener;

    void configure(int w, int h);

    // The surface first: its role goes before it.
    WaylandPtr<wl_surface> m_surface;
    WaylandPtr<xdg_surface> m_xdgSurface;
    WaylandPtr<xdg_toplevel> m_toplevel;
    WaylandPtr<zwlr_layer_surface_v1> m_layer;
    std::vector<wl_output*> m_entered;
    int m_configureW = 0, m_configureH = 0;
    int m_toplevelW = 0, m_toplevelH = 0; // until the xdg_surface's configure
    bool m_configured = false;
    bool m_closed = false;
    bool m_changed = false;
    bool m_commitWanted = false;
};

} // namespace tobik::platform
