// Which part of the screen tobik's window takes and which parts are
// covered black: decisions on the monitors alone, with no server.
#include "platform/x11/x11_monitors.h"

#include <algorithm>

namespace tobik::platform {

std::optional<ScreenRect> chooseMonitor(std::span<const Monitor> monitors, int px, int py) {
    const Monitor* under = nullptr;
    const Monitor* primary = nullptr;
    const Monitor* first = nullptr;
    for (const Monitor& m : monitors) {
        if (m.rect.w <= 0 || m.rect.h <= 0) {
            continue;
        }
        if (!under && m.rect.contains(px, py)) {
            under = &m;
        }
        if (!primary && m.primary) {
            primary = &m;
        }
        if (!first) {
            first = &m;
        }
    }
    const Monitor* chosen = under ? under : primary ? primary : first;
    if (!chosen) {
        return std::nullopt;
    }
    return chosen->rect;
}

std::vector<ScreenRect> coverRects(std::span<const Monitor> monitors, const ScreenRect& scene) {
    std::vector<ScreenRect> rects;
    for (const Monitor& m : monitors) {
        if (m.rect.w > 0 && m.rect.h > 0 && !(m.rect == scene) &&
            std::find(rects.begin(), rects.end(), m.rect) == rects.end()) {
            rects.push_back(m.rect);
        }
    }
    return rects;
}

ScreenRect X11Layout::areaAt(int x, int y) const {
    return chooseMonitor(monitors, x, y).value_or(root);
}

} // namespace tobik::platform
