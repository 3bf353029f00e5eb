// The compositor's globals tobik binds, and its outputs with their scales
// and modes as they come and go.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <wayland-client.h>

#include "platform/wayland/owned.h"

namespace tobik::platform {

struct WaylandOutput {
    WaylandPtr<wl_output> output;
    std::uint32_t name = 0;
    int scale = 1;
    int modeW = 0, modeH = 0;
    int transform = 0;
    bool done = false; // its first done came: what it said of itself is known
    // The compositor took the scene's layer surface down on it: it is going,
    // and nothing more is made on it.
    bool going = false;
};

class WaylandGlobals {
  public:
    explicit WaylandGlobals(wl_display* display);
    WaylandGlobals(const WaylandGlobals&) = delete;
    WaylandGlobals& operator=(const WaylandGlobals&) = delete;

    // What tobik cannot do without is bound.
    bool complete() const { return compositor && shm && wmBase; }
    // What `output` told of itself; null once it is gone.
    const WaylandOutput* output(const wl_output* output) const;
    WaylandOutput* output(const wl_output* output);

  private:
    // Members go in reverse order: the seat first, the registry last. Only
    // a start that failed gets there: the program ends otherwise.
    WaylandPtr<wl_registry> m_registry;

  public:
    WaylandPtr<wl_compositor> compositor;
    WaylandPtr<wl_shm> shm;
    WaylandPtr<xdg_wm_base> wmBase;
    // Where offered: a surface per output above everything, buffers shown
    // at a size of their own, and the scale a surface is best drawn at.
    WaylandPtr<zwlr_layer_shell_v1> layerShell;
    WaylandPtr<wp_viewporter> viewporter;
    WaylandPtr<wp_fractional_scale_manager_v1> fractionalScale;
    std::vector<WaylandOutput> outputs;
    WaylandPtr<wl_seat> seat;

    // An output's scale or mode took effect, or an output went away: the
    // window's screen may change.
    bool outputsChanged = false;
    // An output's first done came: it is there, with its mode and scale,
    // and the covers may be due.
    bool outputJoined = false;
    // The seat was bound: its listener goes on before its first event.
    std::function<void(wl_seat*)> seatBound;
    // An output went away; its proxy is destroyed after this.
    std::function<void(wl_output*)> outputGone;

  private:
    static const wl_registry_listener registryListener;
    static const wl_output_listener outputListener;
    static const xdg_wm_base_listener wmBaseListener;

    void global(wl_registry* registry, std::uint32_t name, const char* interface,
                std::uint32_t version);
    void globalRemoved(std::uint32_t name);
    void outputDone(wl_output* output);
};

} // namespace tobik::platform
