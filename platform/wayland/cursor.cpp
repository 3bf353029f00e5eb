#include "platform/wayland/cursor.h"

#include <cstdlib>

#include "platform/wayland/arrow.h"
#include "platform/wayland/cursor_scale.h"
#include "platform/wayland/shm_buffers.h"

namespace tobik::platform {

void WaylandCursor::show(wl_pointer* pointer, std::uint32_t serial, Pointer shape, int scale) {
    if (shape != Pointer::Default) {
        wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
        return;
    }
    if (m_madeAt != scale) {
        makeArrow(scale);
    }
    wl_pointer_set_cursor(pointer, serial, m_surface.get(), m_hotX, m_hotY);
}

void WaylandCursor::makeArrow(int scale) {
    if (!m_surface) {
        m_surface.reset(wl_compositor_create_surface(m_globals.compositor.get()));
    }
    m_theme.reset();
    m_builtIn.reset();
    if (!attachThemeArrow(scale)) {
        attachBuiltInArrow(scale);
    }
    wl_surface_commit(m_surface.get());
    m_madeAt = scale;
}

// The theme gives the image nearest the size asked for, which the scale
// need not divide: the buffer scale is then a lower one that does.
bool WaylandCursor::attachThemeArrow(int scale) {
    int size = 24;
    if (const char* s = std::getenv("XCURSOR_SIZE"); s && std::atoi(s) > 0) {
        size = std::atoi(s);
    }
    const char* name = std::getenv("XCURSOR_THEME");
    m_theme.reset(
        wl_cursor_theme_load(name && *name ? name : nullptr, size * scale, m_globals.shm.get()));
    if (!m_theme) {
        return false;
    }
    wl_cursor* cursor = nullptr;
    for (const char* shape : {"left_ptr", "default", "arrow"}) {
        if ((cursor = wl_cursor_theme_get_cursor(m_theme.get(), shape))) {
            break;
        }
    }
    if (!cursor || cursor->image_count == 0) {
        return false;
    }
    wl_cursor_image* image = cursor->images[0];
    wl_buffer* buffer = wl_cursor_image_get_buffer(image);
    if (!buffer) {
        return false;
    }
    const auto w = static_cast<int>(image->width), h = static_cast<int>(image->height);
    const CursorScale fit = cursorScale(w, h, static_cast<int>(image->hotspot_x),
                                        static_cast<int>(image->hotspot_y), scale);
    m_hotX = fit.hotX;
    m_hotY = fit.hotY;
    wl_surface_set_buffer_scale(m_surface.get(), fit.bufferScale);
    wl_surface_attach(m_surface.get(), buffer, 0, 0);
    wl_surface_damage_buffer(m_surface.get(), 0, 0, w, h);
    return true;
}

// Drawn at the scale itself, so the scale always divides it.
void WaylandCursor::attachBuiltInArrow(int scale) {
    const ArrowImage arrow = fallbackArrow(scale);
    m_builtIn = imageBuffer(m_globals.shm.get(), arrow.argb, arrow.width, arrow.height);
    m_hotX = arrow.hotX / scale;
    m_hotY = arrow.hotY / scale;
    wl_surface_set_buffer_scale(m_surface.get(), scale);
    wl_surface_attach(m_surface.get(), m_builtIn.get(), 0, 0);
    wl_surface_damage_buffer(m_surface.get(), 0, 0, arrow.width, arrow.height);
}

} // namespace tobik::platform
