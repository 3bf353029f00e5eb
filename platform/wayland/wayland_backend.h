// The Linux desktop backend on Wayland: one full-screen xdg_toplevel drawn
// from two shared-memory buffers, the seat's keyboard through xkbcommon and
// its pointer, all on one thread around one poll.
#pragma once

#include <memory>

#include "platform/desktop/desktop_backend.h"

namespace tobik::platform {

// The backend on the compositor that WAYLAND_DISPLAY (or WAYLAND_SOCKET)
// names, with the window configured to the output's size; null when no
// compositor answers there or it lacks what tobik needs (xdg-shell, wl_shm),
// so that the caller can try X11. Throws StartFailure when that size is too
// large to draw on.
std::unique_ptr<DesktopBackend> openWaylandBackend(const DesktopArt& art);

} // namespace tobik::platform
