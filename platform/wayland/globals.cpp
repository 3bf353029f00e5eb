#include "platform/wayland/globals.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tobik::platform {

namespace {

void destroy(void* proxy) {
    if (proxy) {
        wl_proxy_destroy(static_cast<wl_proxy*>(proxy));
    }
}

} // namespace

WaylandGlobals::WaylandGlobals(wl_display* display) : m_registry(wl_display_get_registry(display)) {
    wl_registry_add_listener(m_registry, &registryListener, this);
}

// Only a start that failed gets here: the program ends otherwise.
WaylandGlobals::~WaylandGlobals() {
    destroy(seat);
    for (const WaylandOutput& o : outputs) {
        destroy(o.output);
    }
    destroy(fractionalScale);
    destroy(viewporter);
    destroy(layerShell);
    destroy(wmBase);
    destroy(shm);
    destroy(compositor);
    destroy(m_registry);
}

// Each interface at the lower of the version offered and the one tobik
// speaks.
void WaylandGlobals::global(wl_registry* registry, std::uint32_t name, const char* interface,
                            std::uint32_t version) {
    const auto bind = [&](const wl_interface* iface, std::uint32_t most) {
        return wl_registry_bind(registry, name, iface, std::min(version, most));
    };
    if (std::strcmp(interface, wl_compositor_interface.name) == 0 && !compositor) {
        compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0 && !shm) {
        shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0 && !wmBase) {
        wmBase = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 2));
        xdg_wm_base_add_listener(wmBase, &wmBaseListener, this);
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seat) {
        seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
        if (seatBound) {
            seatBound(seat);
        }
    } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0 && !layerShell) {
        layerShell = static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, 4));
    } else if (std::strcmp(interface, wp_viewporter_interface.name) == 0 && !viewporter) {
        viewporter = static_cast<wp_viewporter*>(bind(&wp_viewporter_interface, 1));
    } else if (std::strcmp(interface, wp_fractional_scale_manager_v1_interface.name) == 0 &&
               !fractionalScale) {
        fractionalScale = static_cast<wp_fractional_scale_manager_v1*>(
            bind(&wp_fractional_scale_manager_v1_interface, 1));
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
        WaylandOutput& o = outputs.emplace_back();
        o.name = name;
        o.output = static_cast<wl_output*>(bind(&wl_output_interface, 2));
        wl_output_add_listener(o.output, &outputListener, this);
    }
}

void WaylandGlobals::globalRemoved(std::uint32_t name) {
    const auto gone = std::find_if(outputs.begin(), outputs.end(),
                                   [&](const WaylandOutput& o) { return o.name == name; });
    if (gone == outputs.end()) {
        return;
    }
    if (outputGone) {
        outputGone(gone->output);
    }
    wl_output_destroy(gone->output);
    outputs.erase(gone);
    outputsChanged = true; // the scale may follow another output now
}

void WaylandGlobals::outputDone(wl_output* output) {
    outputsChanged = true;
    WaylandOutput* o = find(output);
    if (o && !o->done) {
        o->done = true;
        if (outputReady) {
            outputReady(output);
        }
    }
}

const WaylandOutput* WaylandGlobals::output(const wl_output* output) const {
    const auto found = std::find_if(outputs.begin(), outputs.end(),
                                    [&](const WaylandOutput& o) { return o.output == output; });
    return found == outputs.end() ? nullptr : &*found;
}

WaylandOutput* WaylandGlobals::find(const wl_output* output) {
    return const_cast<WaylandOutput*>(std::as_const(*this).output(output));
}

const wl_registry_listener WaylandGlobals::registryListener = {
    [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
       std::uint32_t version) {
        static_cast<WaylandGlobals*>(data)->global(registry, name, interface, version);
    },
    [](void* data, wl_registry*, std::uint32_t name) {
        static_cast<WaylandGlobals*>(data)->globalRemoved(name);
    }};

// Mode and scale count from the output's done event on.
const wl_output_listener WaylandGlobals::outputListener = {
    [](void* data, wl_output* output, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
       std::int32_t, const char*, const char*, std::int32_t transform) {
        if (WaylandOutput* o = static_cast<WaylandGlobals*>(data)->find(output)) {
            o->transform = transform;
        }
    },
    [](void* data, wl_output* output, std::uint32_t flags, std::int32_t w, std::int32_t h,
       std::int32_t) {
        WaylandOutput* o = static_cast<WaylandGlobals*>(data)->find(output);
        if (o && (flags & WL_OUTPUT_MODE_CURRENT)) {
            o->modeW = w;
            o->modeH = h;
        }
    },
    [](void* data, wl_output* output) { static_cast<WaylandGlobals*>(data)->outputDone(output); },
    [](void* data, wl_output* output, std::int32_t scale) {
        if (WaylandOutput* o = static_cast<WaylandGlobals*>(data)->find(output)) {
            o->scale = std::max(1, scale);
        }
    },
    [](void*, wl_output*, const char*) {},
    [](void*, wl_output*, const char*) {}};

const xdg_wm_base_listener WaylandGlobals::wmBaseListener = {
    [](void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }};

} // namespace tobik::platform
