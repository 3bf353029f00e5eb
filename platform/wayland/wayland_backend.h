// The Linux desktop backend on Wayland. The scene is one surface on one
// output: a layer surface on the overlay layer where the compositor offers
// the layer shell, else a full-screen xdg_toplevel; every other output gets
// a black cover of the same kind. The scene is drawn from two shared-memory
// buffers; the seat's keyboard is read through xkbcommon, and its pointer;
// all on one thread around one poll.
#pragma once

#include <memory>

#include "platform/desktop/desktop_backend.h"

namespace tobik::platform {

// The backend on the compositor that WAYLAND_DISPLAY (or WAYLAND_SOCKET)
// names, with the window configured to its output's size; null when no
// compositor answers there or it lacks what tobik needs (wl_compositor,
// wl_shm, xdg-shell),
// so that the caller can try X11. Throws StartFailure when that size is too
// large to draw on.
std::unique_ptr<DesktopBackend> openWaylandBackend(const DesktopArt& art);

} // namespace tobik::platform
