// The seat: its keyboard through xkbcommon, its pointer's reports and the
// pointer shown over the window. Keyboards and pointers join and leave.
#pragma once

#include <cstdint>
#include <optional>

#include <wayland-client.h>

#include "platform/desktop/keyboard.h"
#include "platform/desktop/pointer_shape.h"
#include "platform/platform.h"
#include "platform/wayland/cursor.h"
#include "platform/wayland/globals.h"
#include "platform/wayland/pointer_reports.h"

namespace tobik::platform {

class WaylandSeat {
  public:
    explicit WaylandSeat(const WaylandGlobals& globals) : m_cursor(globals) {}
    ~WaylandSeat();
    WaylandSeat(const WaylandSeat&) = delete;
    WaylandSeat& operator=(const WaylandSeat&) = delete;

    // The seat as bound, before its first event.
    void bind(wl_seat* seat);
    // From here on keys and movements go to `platform`, for `window` only.
    void attach(Platform& platform, wl_surface* window);
    // The window's buffer scale: surface units to pixels, and the arrow's.
    void setScale(int scale);

    // The end of a burst of events (WaylandPointerReports::burstEnd).
    void burstEnd(bool resized, int logicalW, int logicalH) {
        m_reports.burstEnd(resized, logicalW, logicalH);
    }
    // The control under the pointer may have changed, under a still
    // pointer too: shows its pointer if it is not showing.
    void updatePointer();

  private:
    static const wl_seat_listener seatListener;
    static const wl_keyboard_listener keyboardListener;
    static const wl_pointer_listener pointerListener;

    void setCapabilities(std::uint32_t caps);
    void keymap(std::uint32_t format, int fd, std::uint32_t size);
    void key(std::uint32_t key, std::uint32_t state);
    void enter(std::uint32_t serial, wl_surface* surface, SurfacePoint at);
    void leave();
    void motion(SurfacePoint at);
    float pixels(std::int32_t fixed) const {
        return static_cast<float>(wl_fixed_to_double(fixed)) * static_cast<float>(m_scale);
    }

    Platform* m_platform = nullptr;
    wl_surface* m_window = nullptr;
    int m_scale = 1;

    wl_seat* m_seat = nullptr;
    wl_keyboard* m_keyboard = nullptr;
    Keyboard m_keys;

    wl_pointer* m_pointer = nullptr;
    std::uint32_t m_enterSerial = 0;
    bool m_inside = false;
    WaylandPointerReports m_reports{[this](SurfacePoint at) {
        if (m_platform) {
            const float tpp = m_platform->twipsPerPixel();
            m_platform->pointerMoved(pixels(at.x) * tpp, pixels(at.y) * tpp);
        }
    }};
    PointerShape m_shape;
    WaylandCursor m_cursor;
};

} // namespace tobik::platform
