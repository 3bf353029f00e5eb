#include "platform/wayland/window.h"

#include <algorithm>

namespace tobik::platform {

WaylandWindow::WaylandWindow(WaylandGlobals& globals) : m_globals(globals) {
    m_surface = wl_compositor_create_surface(globals.compositor);
    wl_surface_add_listener(m_surface, &surfaceListener, this);
    m_xdgSurface = xdg_wm_base_get_xdg_surface(globals.wmBase, m_surface);
    xdg_surface_add_listener(m_xdgSurface, &xdgSurfaceListener, this);
    m_toplevel = xdg_surface_get_toplevel(m_xdgSurface);
    xdg_toplevel_add_listener(m_toplevel, &toplevelListener, this);
    xdg_toplevel_set_title(m_toplevel, "tobik");
    xdg_toplevel_set_app_id(m_toplevel, "tobik");
    xdg_toplevel_set_fullscreen(m_toplevel, nullptr);
    wl_surface_commit(m_surface);
}

WaylandWindow::~WaylandWindow() {
    xdg_toplevel_destroy(m_toplevel);
    xdg_surface_destroy(m_xdgSurface);
    wl_surface_destroy(m_surface);
}

ScreenSize WaylandWindow::screen(const ScreenSize& current) {
    std::vector<OutputInfo> outputs;
    for (const WaylandOutput& o : m_globals.outputs) {
        const bool on = std::find(m_entered.begin(), m_entered.end(), o.output) != m_entered.end();
        outputs.push_back({o.scale, o.modeW, o.modeH, on});
    }
    m_changed = false;
    m_globals.outputsChanged = false;
    return chooseScreen(m_configureW, m_configureH, outputs, current);
}

void WaylandWindow::commit() {
    wl_surface_commit(m_surface);
    m_commitWanted = false;
}

void WaylandWindow::outputGone(wl_output* output) {
    std::erase(m_entered, output);
    m_changed = true;
}

const wl_surface_listener WaylandWindow::surfaceListener = {
    [](void* data, wl_surface*, wl_output* output) {
        auto* self = static_cast<WaylandWindow*>(data);
        self->m_entered.push_back(output);
        self->m_changed = true;
    },
    [](void* data, wl_surface*, wl_output* output) {
        auto* self = static_cast<WaylandWindow*>(data);
        std::erase(self->m_entered, output);
        self->m_changed = true;
    }};

const xdg_surface_listener WaylandWindow::xdgSurfaceListener = {
    [](void* data, xdg_surface* surface, std::uint32_t serial) {
        auto* self = static_cast<WaylandWindow*>(data);
        xdg_surface_ack_configure(surface, serial);
        self->m_configured = true;
        self->m_changed = true;
        self->m_commitWanted = true;
    }};

const xdg_toplevel_listener WaylandWindow::toplevelListener = {
    [](void* data, xdg_toplevel*, std::int32_t w, std::int32_t h, wl_array*) {
        auto* self = static_cast<WaylandWindow*>(data);
        self->m_configureW = w;
        self->m_configureH = h;
    },
    [](void* data, xdg_toplevel*) { static_cast<WaylandWindow*>(data)->m_closed = true; },
    [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {},
    [](void*, xdg_toplevel*, wl_array*) {}};

} // namespace tobik::platform
