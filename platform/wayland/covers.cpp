#include "platform/wayland/covers.h"

#include <algorithm>
#include <cstdint>

#include "platform/wayland/shm_buffers.h"

namespace tobik::platform {

WaylandCovers::Cover::Cover(WaylandGlobals& globals, wl_output* on)
    : output(on), shell(globals, on, false) {
    if (globals.viewporter) {
        viewport.reset(wp_viewporter_get_viewport(globals.viewporter.get(), shell.surface()));
        // The buffer's top-left pixel alone is stretched: where a
        // compositor's fixed-point scale runs past it at the far edges, it
        // meets the buffer's other black pixels, not the desktop.
        wp_viewport_set_source(viewport.get(), 0, 0, wl_fixed_from_int(1), wl_fixed_from_int(1));
    }
}

void WaylandCovers::cover(const wl_output* scene, bool spread) {
    std::erase_if(m_covers, [&](const auto& c) { return spread || c->output == scene; });
    for (const WaylandOutput& o : m_globals.outputs) {
        wl_output* output = o.output.get();
        const bool covered = std::any_of(m_covers.begin(), m_covers.end(),
                                         [&](const auto& c) { return c->output == output; });
        if (o.done && output != scene && !spread && !covered && !o.going) {
            m_covers.push_back(std::make_unique<Cover>(m_globals, output));
        }
    }
}

void WaylandCovers::outputGone(const wl_output* output) {
    std::erase_if(m_covers, [&](const auto& c) { return c->output == output; });
}

// A layer surface the compositor took down stays, inert, until its output
// goes: its output may be going already, and nothing is made on it.
bool WaylandCovers::draw() {
    bool resized = false;
    for (const auto& c : m_covers) {
        if (c->shell.closed() && !c->shell.onOverlay()) {
            m_closeAsked = true;
        }
        if (c->shell.commitWanted() && !c->shell.closed()) {
            resized = draw(*c) || resized;
        }
    }
    return resized;
}

// Through a viewport one pixel of a small black buffer is stretched over
// the output; else a black buffer of its size. A new configure of the same
// size is only committed. True when a drawn cover changed size.
bool WaylandCovers::draw(Cover& c) {
    const int w = std::max(1, c.shell.configureW());
    const int h = std::max(1, c.shell.configureH());
    wl_surface* surface = c.shell.surface();
    const bool resized = c.drawnW != 0 && (w != c.drawnW || h != c.drawnH);
    if (w != c.drawnW || h != c.drawnH) {
        if (c.viewport) {
            if (!m_stretched) {
                m_stretched = blackBuffer(m_globals.shm.get(), stretchedSide, stretchedSide);
            }
            wp_viewport_set_destination(c.viewport.get(), w, h);
        } else {
            c.own.reset(); // before the new one is made
            c.own = blackBuffer(m_globals.shm.get(), w, h);
        }
        wl_surface_attach(surface, c.viewport ? m_stretched.get() : c.own.get(), 0, 0);
        wl_surface_damage_buffer(surface, 0, 0, INT32_MAX, INT32_MAX);
        c.drawnW = w;
        c.drawnH = h;
    }
    c.shell.commit();
    return resized;
}

bool WaylandCovers::isCover(const wl_surface* surface) const {
    return std::any_of(m_covers.begin(), m_covers.end(),
                       [&](const auto& c) { return c->shell.surface() == surface; });
}

} // namespace tobik::platform
