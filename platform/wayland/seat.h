// The seat: its keyboard through xkbcommon, its pointer's reports and the
// pointer shown over the window. Keyboards and pointers join and leave.
// Reports over a cover count as reports over the bare window, by the same
// rule as the window's own; no pointer shows over a cover.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <wayland-client.h>

#include "platform/desktop/keyboard.h"
#include "platform/desktop/pointer_shape.h"
#include "platform/platform.h"
#include "platform/wayland/cursor.h"
#include "platform/wayland/globals.h"
#include "platform/wayland/owned.h"
#include "platform/wayland/pointer_reports.h"

namespace tobik::platform {

class WaylandSeat {
  public:
    explicit WaylandSeat(const WaylandGlobals& globals) : m_cursor(globals) {}
    WaylandSeat(const WaylandSeat&) = delete;
    WaylandSeat& operator=(const WaylandSeat&) = delete;

    // The seat as bound, before its first event.
    void bind(wl_seat* seat);
    // Pointer events count over `window` (anew when the window is made
    // anew) and over the surfaces `isCover` names.
    void setWindow(wl_surface* window);
    std::function<bool(const wl_surface*)> isCover;
    // From here on keys and movements go to `platform`; those that came
    // before go now.
    void attach(Platform& platform);
    // Surface units to the window's pixels, and the scale of the arrow.
    void setScale(float pixelsPerUnit, int arrowScale);

    // The end of a burst of events (WaylandPointerReports::burstEnd);
    // `coverResized` when a cover changed size in it.
    void burstEnd(bool resized, int logicalW, int logicalH, bool coverResized) {
        m_reports.burstEnd(resized, logicalW, logicalH);
        m_coverReports.burstEnd(coverResized, 0, 0);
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
        return static_cast<float>(wl_fixed_to_double(fixed)) * m_pixelsPerUnit;
    }
    void moved(SurfacePoint at);
    void movedOffWindow();

    Platform* m_platform = nullptr;
    wl_surface* m_window = nullptr;
    float m_pixelsPerUnit = 1;
    int m_scale = 1;
    // Reports that came before the program was there to hear them.
    std::optional<SurfacePoint> m_heldAt;
    int m_heldOff = 0;

    wl_seat* m_seat = nullptr;
    WaylandPtr<wl_keyboard> m_keyboard;
    Keyboard m_keys;

    WaylandPtr<wl_pointer> m_pointer;
    std::uint32_t m_enterSerial = 0;
    bool m_inside = false;
    bool m_onCover = false;
    WaylandPointerReports m_reports{[this](SurfacePoint at) { moved(at); }};
    WaylandPointerReports m_coverReports{[this](SurfacePoint) { movedOffWindow(); }};
    PointerShape m_shape;
    WaylandCursor m_cursor;
};

} // namespace tobik::platform
