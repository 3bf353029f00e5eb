// Which pointer events are movement reports. Every motion is one, and so
// is an enter: the window appearing under a still pointer gives one, as on
// X11. A change of the window's size or scale is no movement: the
// compositor then leaves and enters the window again under the resting
// pointer (at the new edge when the window shrank below it) in the same
// burst of events as the configure. Such an enter, and after it every
// report at the same position until the pointer shows up elsewhere, does
// not count; neither does a report that moves a pointer the smaller window
// no longer contained. The same holds after a pointer device joined the
// seat: the pointer rests where it was.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace tobik::platform {

// A position on the window's surface, in 1/256 of a surface unit (wl_fixed).
struct SurfacePoint {
    std::int32_t x = 0, y = 0;
    bool operator==(const SurfacePoint&) const = default;
};

class WaylandPointerReports {
  public:
    explicit WaylandPointerReports(std::function<void(SurfacePoint)> report)
        : m_report(std::move(report)) {}

    // An enter waits for the end of its burst, also when the pointer left
    // again within it: a resize may leave and enter the window more than
    // once in place. A leave itself tells nothing.
    void enter(SurfacePoint at);
    void motion(SurfacePoint at);
    // A pointer device joined the seat.
    void deviceJoined() { m_settling = m_last.has_value(); }
    // The end of a burst of events; `resized` when a configure in it changed
    // the window's size or scale, to `width` x `height` surface units.
    void burstEnd(bool resized, int width, int height);

    // Where the pointer is, an enter not yet settled included.
    std::optional<SurfacePoint> position() const { return m_pending ? m_pending : m_last; }

  private:
    void report(SurfacePoint at);

    std::function<void(SurfacePoint)> m_report;
    std::optional<SurfacePoint> m_last;    // the last position the compositor gave
    std::optional<SurfacePoint> m_pending; // an enter waiting for its burst to end
    bool m_settling = false;
    int m_width = 0, m_height = 0;
};

} // namespace tobik::platform
