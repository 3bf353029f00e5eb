// The pointer image over the window: the cursor theme's arrow (XCURSOR_THEME,
// XCURSOR_SIZE), else the built-in one, at the window's scale; or none.
#pragma once

#include <cstdint>

#include <wayland-client.h>
#include <wayland-cursor.h>

#include "platform/controls.h"
#include "platform/wayland/globals.h"
#include "platform/wayland/owned.h"

namespace tobik::platform {

class WaylandCursor {
  public:
    explicit WaylandCursor(const WaylandGlobals& globals) : m_globals(globals) {}
    WaylandCursor(const WaylandCursor&) = delete;
    WaylandCursor& operator=(const WaylandCursor&) = delete;

    // Shows `shape` on `pointer` (entered with `serial`) over a window of
    // buffer scale `scale`: the arrow for the default pointer, else nothing.
    void show(wl_pointer* pointer, std::uint32_t serial, Pointer shape, int scale);

  private:
    void makeArrow(int scale);
    bool attachThemeArrow(int scale);
    void attachBuiltInArrow(int scale);

    const WaylandGlobals& m_globals;
    WaylandPtr<wl_surface> m_surface; // goes after the buffers shown on it
    WaylandPtr<wl_buffer> m_builtIn;  // the built-in arrow's, when used
    WaylandPtr<wl_cursor_theme> m_theme;
    int m_madeAt = 0;           // the window scale the arrow is for
    int m_hotX = 0, m_hotY = 0; // surface units
};

} // namespace tobik::platform
