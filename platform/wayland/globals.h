// The compositor's globals tobik binds, and its outputs with their scales
// and modes as they come and go.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <wayland-client.h>

#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace tobik::platform {

struct WaylandOutput {
    wl_output* output = nullptr;
    std::uint32_t name = 0;
    int scale = 1;
    int modeW = 0, modeH = 0;
    int transform = 0;
    bool done = false; // its first done came: what it said of itself is known
};

class WaylandGlobals {
  public:
    explicit WaylandGlobals(wl_display* display);
    ~WaylandGlobals();
    WaylandGlobals(const WaylandGlobals&) = delete;
    WaylandGlobals& operator=(const WaylandGlobals&) = delete;

    // What tobik cannot do without is bound.
    bool complete() const { return compositor && shm && wmBase; }
    // What `output` told of itself; null once it is gone.
    const WaylandOutput* output(const wl_output* output) const;

    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wmBase = nullptr;
    wl_seat* seat = nullptr;
    // Where offered: a surface per output above everything, buffers shown
    // at a size of their own, and the scale a surface is best drawn at.
    zwlr_layer_shell_v1* layerShell = nullptr;
    wp_viewporter* viewporter = nullptr;
    wp_fractional_scale_manager_v1* fractionalScale = nullptr;
    std::vector<WaylandOutput> outputs;

    // An output's scale or mode took effect, or an output went away: the
    // window's screen may change.
    bool outputsChanged = false;
    // The seat was bound: its listener goes on before its first event.
    std::function<void(wl_seat*)> seatBound;
    // An output went away; its proxy is destroyed after this.
    std::function<void(wl_output*)> outputGone;
    // An output's first done: it is there, with its mode and scale.
    std::function<void(wl_output*)> outputReady;

  private:
    static const wl_registry_listener registryListener;
    static const wl_output_listener outputListener;
    static const xdg_wm_base_listener wmBaseListener;

    void global(wl_registry* registry, std::uint32_t name, const char* interface,
                std::uint32_t version);
    void globalRemoved(std::uint32_t name);
    void outputDone(wl_output* output);
    WaylandOutput* find(const wl_output* output);

    wl_registry* m_registry;
};

} // namespace tobik::platform
