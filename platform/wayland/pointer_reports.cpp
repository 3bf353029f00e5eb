#include "platform/wayland/pointer_reports.h"

namespace tobik::platform {

namespace {

int whole(std::int32_t fixed) {
    return fixed / 256;
}

} // namespace

void WaylandPointerReports::report(SurfacePoint at) {
    const std::optional<SurfacePoint> before = m_last;
    m_last = at;
    if (m_settling && before) {
        const bool wasInside =
            m_width <= 0 || (whole(before->x) < m_width && whole(before->y) < m_height);
        if (*before == at || !wasInside) {
            return;
        }
    }
    m_settling = false;
    m_report(at);
}

void WaylandPointerReports::enter(SurfacePoint at) {
    if (!m_last) {
        report(at); // the first report
        return;
    }
    if (m_pending && *m_pending != at) {
        report(*m_pending); // passed through elsewhere within the burst
    }
    m_pending = at;
}

void WaylandPointerReports::motion(SurfacePoint at) {
    if (m_pending) {
        report(*m_pending);
        m_pending.reset();
    }
    report(at);
}

void WaylandPointerReports::burstEnd(bool resized, int width, int height) {
    m_width = width;
    m_height = height;
    if (resized) {
        m_settling = m_last.has_value() || m_pending.has_value();
        if (m_pending) {
            m_last = m_pending; // where the pointer now rests
            m_pending.reset();
        }
        return;
    }
    if (m_pending) {
        report(*m_pending);
        m_pending.reset();
    }
}

} // namespace tobik::platform
