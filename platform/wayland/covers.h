// The black covers of every output but the scene's: drawn when the
// compositor configures them (anew at a new size), never per tick. They
// take the pointer and show none; they do not take the keyboard.
#pragma once

#include <memory>
#include <vector>

#include <wayland-client.h>

#include "platform/wayland/globals.h"
#include "platform/wayland/owned.h"
#include "platform/wayland/shell_surface.h"

namespace tobik::platform {

class WaylandCovers {
  public:
    explicit WaylandCovers(WaylandGlobals& globals) : m_globals(globals) {}
    WaylandCovers(const WaylandCovers&) = delete;
    WaylandCovers& operator=(const WaylandCovers&) = delete;

    // Every output that told its mode has a cover, but `scene`'s, whose
    // cover goes, and those going; none while the scene is `spread` over
    // more than its output, where a cover could lie over it.
    void cover(const wl_output* scene, bool spread);
    // Its cover goes.
    void outputGone(const wl_output* output);
    // Draws the covers a configure asked for; true when one changed size.
    bool draw();
    // The compositor asked a cover's toplevel to close.
    bool closeAsked() const { return m_closeAsked; }
    bool isCover(const wl_surface* surface) const;

  private:
    struct Cover {
        Cover(WaylandGlobals& globals, wl_output* on);

        wl_output* output;
        WaylandShellSurface shell; // goes after what is made on its surface
        WaylandPtr<wl_buffer> own; // the black buffer of its size, without a viewport
        WaylandPtr<wp_viewport> viewport;
        int drawnW = 0, drawnH = 0;
    };

    bool draw(Cover& c);

    WaylandGlobals& m_globals;
    // Shared by every cover through its viewport: 2x2 pixels, of which the
    // viewport shows one. It goes after the covers.
    static constexpr int stretchedSide = 2;
    WaylandPtr<wl_buffer> m_stretched;
    std::vector<std::unique_ptr<Cover>> m_covers;
    bool m_closeAsked = false;
};

} // namespace tobik::platform
