// tobik's one window, the scene: the surface on one output that holds the
// keyboard, what its configures ask for and the outputs it is on.
#pragma once

#include <wayland-client.h>

#include "platform/wayland/globals.h"
#include "platform/wayland/owned.h"
#include "platform/wayland/screen_size.h"
#include "platform/wayland/shell_surface.h"

namespace tobik::platform {

class WaylandWindow {
  public:
    // On `output`, or the compositor's pick (its focused output) when null.
    WaylandWindow(WaylandGlobals& globals, wl_output* output);
    WaylandWindow(const WaylandWindow&) = delete;
    WaylandWindow& operator=(const WaylandWindow&) = delete;

    wl_surface* surface() const { return m_shell.surface(); }
    bool onOverlay() const { return m_shell.onOverlay(); }
    bool configured() const { return m_shell.configured(); }
    bool closed() const { return m_shell.closed(); }
    // The output it is shown on; null until the compositor says.
    wl_output* output() const;
    // The output it was made for, taken as entered until the compositor
    // says: its scale and mode count from the start.
    void intend(wl_output* output) { m_intended = output; }
    int configureW() const { return m_shell.configureW(); }
    int configureH() const { return m_shell.configureH(); }
    // The compositor laid the toplevel over more than its output: on
    // several outputs, or configured beyond the one it is on.
    bool spread() const;

    // Black until the size and scale are known: the compositor then says
    // which output the window is on.
    void showBlack(wl_buffer* black);

    // The screen after the configures and output changes so far
    // (chooseScreen); clears changed().
    ScreenSize screen(const ScreenSize& current);
    // A configure, an output entered or left, or an output's change wants
    // the screen chosen again.
    bool changed() const {
        return m_shell.changed() || m_globals.outputsChanged || m_preferredChanged;
    }
    // The buffer of `screen` is shown at its logical size.
    void setViewport(const ScreenSize& screen);

    bool commitWanted() const { return m_shell.commitWanted(); }
    void commit() { m_shell.commit(); }

    void outputGone(wl_output* output) { m_shell.outputGone(output); }

  private:
    static const wp_fractional_scale_v1_listener fractionalListener;

    WaylandGlobals& m_globals;
    WaylandShellSurface m_shell; // goes after what is made on its surface
    WaylandPtr<wp_viewport> m_viewport;
    WaylandPtr<wp_fractional_scale_v1> m_fractional;
    int m_preferred120 = 0; // the compositor's preferred scale, once it said
    bool m_preferredChanged = false;
    wl_output* m_intended = nullptr;
};

} // namespace tobik::platform
