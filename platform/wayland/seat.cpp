#include "platform/wayland/seat.h"

#include <sys/mman.h>
#include <unistd.h>

namespace tobik::platform {

void WaylandSeat::bind(wl_seat* seat) {
    m_seat = seat;
    wl_seat_add_listener(seat, &seatListener, this);
}

void WaylandSeat::setWindow(wl_surface* window) {
    if (window != m_window) {
        m_window = window;
        m_inside = false;
        m_shape.forget();
    }
}

void WaylandSeat::attach(Platform& platform) {
    m_platform = &platform;
    if (m_heldAt) {
        moved(*m_heldAt);
    }
    for (; m_heldOff > 0; --m_heldOff) {
        movedOffWindow();
    }
    m_heldAt.reset();
}

void WaylandSeat::setScale(float pixelsPerUnit, int arrowScale) {
    m_pixelsPerUnit = pixelsPerUnit;
    if (arrowScale != m_scale) {
        m_scale = arrowScale;
        m_shape.forget(); // the arrow is made anew at this scale
    }
}

void WaylandSeat::moved(SurfacePoint at) {
    if (!m_platform) {
        m_heldAt = at;
        return;
    }
    const float tpp = m_platform->twipsPerPixel();
    m_platform->pointerMoved(pixels(at.x) * tpp, pixels(at.y) * tpp);
}

void WaylandSeat::movedOffWindow() {
    if (!m_platform) {
        ++m_heldOff;
        return;
    }
    m_platform->pointerMovedOffWindow();
}

// Keyboards and pointers join and leave the seat: each time the seat's
// wl_keyboard and wl_pointer are let go or taken again.
void WaylandSeat::setCapabilities(std::uint32_t caps) {
    const bool keyboard = (caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    const bool pointer = (caps & WL_SEAT_CAPABILITY_POINTER) != 0;
    const bool canRelease = wl_seat_get_version(m_seat) >= WL_KEYBOARD_RELEASE_SINCE_VERSION;
    if (keyboard && !m_keyboard) {
        m_keyboard.reset(wl_seat_get_keyboard(m_seat));
        wl_keyboard_add_listener(m_keyboard.get(), &keyboardListener, this);
    } else if (!keyboard && m_keyboard) {
        canRelease ? wl_keyboard_release(m_keyboard.release()) : m_keyboard.reset();
        m_keys.forget();
    }
    if (pointer && !m_pointer) {
        m_pointer.reset(wl_seat_get_pointer(m_seat));
        wl_pointer_add_listener(m_pointer.get(), &pointerListener, this);
        m_reports.deviceJoined();
        m_coverReports.deviceJoined();
    } else if (!pointer && m_pointer) {
        canRelease ? wl_pointer_release(m_pointer.release()) : m_pointer.reset();
        m_inside = false;
        m_onCover = false;
        m_shape.forget();
    }
}

// A new keymap (a keyboard joined, or another one typed) replaces the old
// one when it compiles; its state starts afresh, the next modifiers event
// fills it.
void WaylandSeat::keymap(std::uint32_t format, int fd, std::uint32_t size) {
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || size == 0) {
        close(fd);
        return;
    }
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (text == MAP_FAILED) {
        return;
    }
    m_keys.replaceFromText(static_cast<const char*>(text), size);
    munmap(text, size);
}

// A press that types a character (keys.h) is a key press; releases, keys
// already down on entry and repeats are nothing (tobik repeats no key).
void WaylandSeat::key(std::uint32_t key, std::uint32_t state) {
    if (state != WL_KEYBOARD_KEY_STATE_PRESSED || !m_platform) {
        return;
    }
    // Evdev codes are 8 below the keymap's.
    if (const auto c = m_keys.typed(key + 8)) {
        m_platform->keyPress(*c);
    }
}

void WaylandSeat::enter(std::uint32_t serial, wl_surface* surface, SurfacePoint at) {
    if (surface && surface != m_window && isCover && isCover(surface)) {
        m_onCover = true;
        wl_pointer_set_cursor(m_pointer.get(), serial, nullptr, 0, 0);
        m_coverReports.enter(at);
        return;
    }
    if (!surface || surface != m_window) {
        return;
    }
    m_enterSerial = serial;
    m_inside = true;
    m_shape.forget();
    if (!m_platform) {
        wl_pointer_set_cursor(m_pointer.get(), serial, nullptr, 0, 0); // hidden until the scene
    }
    m_reports.enter(at);
    updatePointer();
}

void WaylandSeat::leave() {
    if (m_onCover) {
        m_onCover = false;
        return;
    }
    m_inside = false;
    m_shape.forget();
}

void WaylandSeat::motion(SurfacePoint at) {
    if (m_onCover) {
        m_coverReports.motion(at);
    } else if (m_inside) {
        m_reports.motion(at);
        updatePointer();
    }
}

// The pointer follows the control under it, which may move, show or hide
// under a still pointer: checked after every frame and on every report.
void WaylandSeat::updatePointer() {
    if (!m_pointer || !m_inside || !m_platform) {
        return;
    }
    const std::optional<SurfacePoint> at = m_reports.position();
    if (!at) {
        return;
    }
    const Pointer shape = PointerShape::at(*m_platform, pixels(at->x), pixels(at->y));
    if (m_shape.changes(shape)) {
        m_cursor.show(m_pointer.get(), m_enterSerial, shape, m_scale);
    }
}

const wl_seat_listener WaylandSeat::seatListener = {
    [](void* data, wl_seat*, std::uint32_t caps) {
        static_cast<WaylandSeat*>(data)->setCapabilities(caps);
    },
    [](void*, wl_seat*, const char*) {}};

const wl_keyboard_listener WaylandSeat::keyboardListener = {
    [](void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
        static_cast<WaylandSeat*>(data)->keymap(format, fd, size);
    },
    [](void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {},
    [](void*, wl_keyboard*, std::uint32_t, wl_surface*) {},
    [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key,
       std::uint32_t state) { static_cast<WaylandSeat*>(data)->key(key, state); },
    [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
       std::uint32_t locked, std::uint32_t group) {
        static_cast<WaylandSeat*>(data)->m_keys.updateMask(depressed, latched, locked, 0, 0, group);
    },
    [](void*, wl_keyboard*, std::int32_t, std::int32_t) {}};

const wl_pointer_listener WaylandSeat::pointerListener = {
    [](void* data, wl_pointer*, std::uint32_t serial, wl_surface* surface, wl_fixed_t sx,
       wl_fixed_t sy) {
        static_cast<WaylandSeat*>(data)->enter(serial, surface, {sx, sy});
    },
    [](void* data, wl_pointer*, std::uint32_t, wl_surface*) {
        static_cast<WaylandSeat*>(data)->leave();
    },
    [](void* data, wl_pointer*, std::uint32_t, wl_fixed_t sx, wl_fixed_t sy) {
        static_cast<WaylandSeat*>(data)->motion({sx, sy});
    },
    [](void*, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {},
    [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {},
    [](void*, wl_pointer*) {},
    [](void*, wl_pointer*, std::uint32_t) {},
    [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
    [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
    [](void*, wl_pointer*, std::uint32_t, std::int32_t) {}};

} // namespace tobik::platform
