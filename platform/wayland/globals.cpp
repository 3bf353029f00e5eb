#include "platform/wayland/globals.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tobik::platform {

WaylandGlobals::WaylandGlobals(wl_display* display) : m_registry(wl_display_get_registry(display)) {
    wl_registry_add_listener(m_registry.get(), &registryListener, this);
}

// Each interface at the lower of the version offered and the one tobik
// speaks.
void WaylandGlobals::global(wl_registry* registry, std::uint32_t name, const char* interface,
                            std::uint32_t version) {
    const auto bind = [&]<class T>(WaylandPtr<T>& to, const wl_interface* iface,
                                   std::uint32_t most) {
        to.reset(static_cast<T*>(wl_registry_bind(registry, name, iface, std::min(version, most))));
        return to.get();
    };
    if (std::strcmp(interface, wl_compositor_interface.name) == 0 && !compositor) {
        bind(compositor, &wl_compositor_interface, 4);
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0 && !shm) {
        bind(shm, &wl_shm_interface, 1);
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0 && !wmBase) {
        xdg_wm_base_add_listener(bind(wmBase, &xdg_wm_base_interface, 2), &wmBaseListener, this);
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seat) {
        bind(seat, &wl_seat_interface, 5);
        if (seatBound) {
            seatBound(seat.get());
        }
    } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0 && !layerShell) {
        bind(layerShell, &zwlr_layer_shell_v1_interface, 4);
    } else if (std::strcmp(interface, wp_viewporter_interface.name) == 0 && !viewporter) {
        bind(viewporter, &wp_viewporter_interface, 1);
    } else if (std::strcmp(interface, wp_fractional_scale_manager_v1_interface.name) == 0 &&
               !fractionalScale) {
        bind(fractionalScale, &wp_fractional_scale_manager_v1_interface, 1);
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
        WaylandOutput& o = outputs.emplace_back();
        o.name = name;
        wl_output_add_listener(bind(o.output, &wl_output_interface, 2), &outputListener, this);
    }
}

void WaylandGlobals::globalRemoved(std::uint32_t name) {
    const auto gone = std::find_if(outputs.begin(), outputs.end(),
                                   [&](const WaylandOutput& o) { return o.name == name; });
    if (gone == outputs.end()) {
        return;
    }
    if (outputGone) {
        outputGone(gone->output.get());
    }
    outputs.erase(gone);
    outputsChanged = true; // the scale may follow another output now
}

void WaylandGlobals::outputDone(wl_output* output) {
    outputsChanged = true;
    WaylandOutput* o = this->output(output);
    if (o && !o->done) {
        o->done = true;
        outputJoined = true;
    }
}

const WaylandOutput* WaylandGlobals::output(const wl_output* output) const {
    const auto found = std::find_if(outputs.begin(), outputs.end(), [&](const WaylandOutput& o) {
        return o.output.get() == output;
    });
    return found == outputs.end() ? nullptr : &*found;
}

WaylandOutput* WaylandGlobals::output(const wl_output* output) {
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
        if (WaylandOutput* o = static_cast<WaylandGlobals*>(data)->output(output)) {
            o->transform = transform;
        }
    },
    [](void* data, wl_output* output, std::uint32_t flags, std::int32_t w, std::int32_t h,
       std::int32_t) {
        WaylandOutput* o = static_cast<WaylandGlobals*>(data)->output(output);
        if (o && (flags & WL_OUTPUT_MODE_CURRENT)) {
            o->modeW = w;
            o->modeH = h;
        }
    },
    [](void* data, wl_output* output) { static_cast<WaylandGlobals*>(data)->outputDone(output); },
    [](void* data, wl_output* output, std::int32_t scale) {
        if (WaylandOutput* o = static_cast<WaylandGlobals*>(data)->output(output)) {
            o->scale = std::max(1, scale);
        }
    },
    [](void*, wl_output*, const char*) {},
    [](void*, wl_output*, const char*) {}};

const xdg_wm_base_listener WaylandGlobals::wmBaseListener = {
    [](void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }};

} // namespace tobik::platform
