#include "platform/wayland/shell_surface.h"

#include <algorithm>

namespace tobik::platform {

namespace {

constexpr std::uint32_t allEdges =
    ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
    ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT;

} // namespace

// Anchored to every edge with size 0 the compositor gives the output's
// size; exclusive zone -1 covers panels too.
WaylandShellSurface::WaylandShellSurface(WaylandGlobals& globals, wl_output* output, bool keyboard)
    : m_surface(wl_compositor_create_surface(globals.compositor.get())) {
    wl_surface* surface = m_surface.get();
    wl_surface_add_listener(surface, &surfaceListener, this);
    if (globals.layerShell) {
        zwlr_layer_surface_v1* layer = zwlr_layer_shell_v1_get_layer_surface(
            globals.layerShell.get(), surface, output, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "tobik");
        m_layer.reset(layer);
        zwlr_layer_surface_v1_add_listener(layer, &layerListener, this);
        zwlr_layer_surface_v1_set_anchor(layer, allEdges);
        zwlr_layer_surface_v1_set_exclusive_zone(layer, -1);
        zwlr_layer_surface_v1_set_keyboard_interactivity(
            layer, keyboard ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE
                            : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    } else {
        m_xdgSurface.reset(xdg_wm_base_get_xdg_surface(globals.wmBase.get(), surface));
        xdg_surface_add_listener(m_xdgSurface.get(), &xdgSurfaceListener, this);
        xdg_toplevel* toplevel = xdg_surface_get_toplevel(m_xdgSurface.get());
        m_toplevel.reset(toplevel);
        xdg_toplevel_add_listener(toplevel, &toplevelListener, this);
        xdg_toplevel_set_title(toplevel, "tobik");
        xdg_toplevel_set_app_id(toplevel, "tobik");
        xdg_toplevel_set_fullscreen(toplevel, output);
    }
    wl_surface_commit(surface);
}

void WaylandShellSurface::commit() {
    wl_surface_commit(m_surface.get());
    m_commitWanted = false;
}

void WaylandShellSurface::outputGone(wl_output* output) {
    std::erase(m_entered, output);
    m_changed = true;
}

void WaylandShellSurface::configure(int w, int h) {
    m_configureW = w;
    m_configureH = h;
    m_configured = true;
    m_changed = true;
    m_commitWanted = true;
}

const wl_surface_listener WaylandShellSurface::surfaceListener = {
    [](void* data, wl_surface*, wl_output* output) {
        auto* self = static_cast<WaylandShellSurface*>(data);
        self->m_entered.push_back(output);
        self->m_changed = true;
    },
    [](void* data, wl_surface*, wl_output* output) {
        static_cast<WaylandShellSurface*>(data)->outputGone(output);
    }};

const zwlr_layer_surface_v1_listener WaylandShellSurface::layerListener = {
    [](void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t w,
       std::uint32_t h) {
        zwlr_layer_surface_v1_ack_configure(layer, serial);
        static_cast<WaylandShellSurface*>(data)->configure(static_cast<int>(w),
                                                           static_cast<int>(h));
    },
    [](void* data, zwlr_layer_surface_v1*) {
        static_cast<WaylandShellSurface*>(data)->m_closed = true;
    }};

const xdg_surface_listener WaylandShellSurface::xdgSurfaceListener = {
    [](void* data, xdg_surface* surface, std::uint32_t serial) {
        auto* self = static_cast<WaylandShellSurface*>(data);
        xdg_surface_ack_configure(surface, serial);
        self->configure(self->m_toplevelW, self->m_toplevelH);
    }};

const xdg_toplevel_listener WaylandShellSurface::toplevelListener = {
    [](void* data, xdg_toplevel*, std::int32_t w, std::int32_t h, wl_array*) {
        auto* self = static_cast<WaylandShellSurface*>(data);
        self->m_toplevelW = w;
        self->m_toplevelH = h;
    },
    [](void* data, xdg_toplevel*) { static_cast<WaylandShellSurface*>(data)->m_closed = true; },
    [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {},
    [](void*, xdg_toplevel*, wl_array*) {}};

} // namespace tobik::platform
