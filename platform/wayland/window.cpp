#include "platform/wayland/window.h"

#include <algorithm>
#include <vector>

namespace tobik::platform {

WaylandWindow::WaylandWindow(WaylandGlobals& globals, wl_output* output)
    : m_globals(globals), m_shell(globals, output, true) {
    if (globals.viewporter) {
        m_viewport.reset(wp_viewporter_get_viewport(globals.viewporter.get(), m_shell.surface()));
    }
    if (globals.viewporter && globals.fractionalScale) {
        m_fractional.reset(wp_fractional_scale_manager_v1_get_fractional_scale(
            globals.fractionalScale.get(), m_shell.surface()));
        wp_fractional_scale_v1_add_listener(m_fractional.get(), &fractionalListener, this);
    }
}

wl_output* WaylandWindow::output() const {
    const auto& on = m_shell.entered();
    return on.empty() ? nullptr : on.front();
}

bool WaylandWindow::spread() const {
    if (m_shell.onOverlay() || !m_shell.configured()) {
        return false;
    }
    const WaylandOutput* on = m_globals.output(output() ? output() : m_intended);
    return m_shell.entered().size() > 1 ||
           (on && beyondOutput(m_shell.configureW(), m_shell.configureH(),
                               {on->scale, on->modeW, on->modeH, true, on->transform}));
}

// A 1x1 buffer through the viewport, else one of the logical size.
void WaylandWindow::showBlack(wl_buffer* black) {
    wl_surface* surface = m_shell.surface();
    if (m_viewport) {
        wp_viewport_set_destination(m_viewport.get(), std::max(1, m_shell.configureW()),
                                    std::max(1, m_shell.configureH()));
    }
    wl_surface_attach(surface, black, 0, 0);
    wl_surface_damage_buffer(surface, 0, 0, INT32_MAX, INT32_MAX);
    m_shell.commit();
}

ScreenSize WaylandWindow::screen(const ScreenSize& current) {
    std::vector<OutputInfo> outputs;
    const auto& entered = m_shell.entered();
    for (const WaylandOutput& o : m_globals.outputs) {
        const bool on = entered.empty() ? o.output.get() == m_intended
                                        : std::find(entered.begin(), entered.end(),
                                                    o.output.get()) != entered.end();
        outputs.push_back({o.scale, o.modeW, o.modeH, on, o.transform});
    }
    m_shell.clearChanged();
    m_globals.outputsChanged = false;
    m_preferredChanged = false;
    return chooseScreen(m_shell.configureW(), m_shell.configureH(), outputs, m_viewport != nullptr,
                        m_preferred120, current);
}

const wp_fractional_scale_v1_listener WaylandWindow::fractionalListener = {
    [](void* data, wp_fractional_scale_v1*, std::uint32_t scale) {
        auto* self = static_cast<WaylandWindow*>(data);
        self->m_preferred120 = static_cast<int>(scale);
        self->m_preferredChanged = true;
    }};

void WaylandWindow::setViewport(const ScreenSize& screen) {
    if (m_viewport) {
        // -1 unsets it: the buffer scale alone gives the size.
        const bool used = screen.viewport();
        wp_viewport_set_destination(m_viewport.get(), used ? screen.logicalW : -1,
                                    used ? screen.logicalH : -1);
    }
}

} // namespace tobik::platform
