#include "platform/x11/x11_pointer_reports.h"

namespace tobik::platform {

bool X11PointerReports::counts(X11Point root, std::uint32_t sequence) {
    if (m_quietOpen) {
        return false;
    }
    // Sequence numbers wrap: compare their distance.
    if (m_quietUntil && static_cast<std::int32_t>(sequence - *m_quietUntil) < 0) {
        return false;
    }
    if (m_last && *m_last == root) {
        return false;
    }
    m_last = root;
    return true;
}

} // namespace tobik::platform
