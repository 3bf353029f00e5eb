#include "platform/platform.h"

#include <algorithm>

#include "platform/routing.h"

namespace tobik::platform {

Scale fitDesign(float twipsPerPixel, int widthPx, int heightPx, float designWidth,
                float designHeight) {
    if (widthPx <= 0 || heightPx <= 0) {
        return Scale{twipsPerPixel};
    }
    const float fitted = std::max({twipsPerPixel, designWidth / static_cast<float>(widthPx),
                                   designHeight / static_cast<float>(heightPx)});
    return Scale{fitted, twipsPerPixel};
}

void Platform::attach(Window& window) {
    m_window = &window;
    m_designWidth = window.width;
    m_designHeight = window.height;
}

Scale Platform::scale() {
    const float tpp = m_backend.twipsPerPixel();
    if (!m_backend.fitsDesign()) {
        return Scale{tpp};
    }
    return fitDesign(tpp, m_backend.screenWidthPx(), m_backend.screenHeightPx(), m_designWidth,
                     m_designHeight);
}

void Platform::end() {
    // Set before the backend is called, because a backend's end may return, as HeadlessBackend's
    // does; the handler that called it then unwinds into present, which must show nothing.
    m_ended = true;
    m_backend.end();
}

void Platform::present() {
    if (!m_ended) {
        m_backend.present(*m_window);
    }
}

void Platform::load() {
    if (m_ended || !m_window) {
        return;
    }
    if (m_window->onLoad) {
        m_window->onLoad();
    }
    present();
}

void Platform::tick() {
    // timerEnabled is also the null check for the window and its timer, which are dereferenced
    // below.
    if (m_ended || !timerEnabled()) {
        return;
    }
    if (m_window->timer->onTick) {
        m_window->timer->onTick();
    }
    present();
}

void Platform::screenChanged() {
    if (m_ended || !m_window) {
        return;
    }
    if (m_window->onScreenChanged) {
        m_window->onScreenChanged();
    }
    present();
}

void Platform::keyPress(std::int16_t character) {
    if (!m_ended && m_window && m_window->onKeyPress) {
        m_window->onKeyPress(character);
    }
}

void Platform::pointerMoved(float x, float y) {
    if (m_ended || !m_window) {
        return;
    }
    const Route route = routeAt(*m_window, x, y, scale());
    const MouseArgs args{0, 0, x, y};
    if (route.kind == RouteKind::Window && m_window->onMouseMove) {
        m_window->onMouseMove(args);
    } else if (route.kind == RouteKind::Control) {
        route.control->onMouseMove(args);
    }
}

void Platform::pointerMovedOffWindow() {
    if (!m_ended && m_window && m_window->onMouseMove) {
        m_window->onMouseMove(MouseArgs{});
    }
}

Pointer Platform::pointerAt(float x, float y) {
    return platform::pointerAt(*m_window, x, y, scale());
}

int Platform::timerIntervalMs() const {
    return m_window && m_window->timer ? m_window->timer->intervalMs : 0;
}

bool Platform::timerEnabled() const {
    return m_window && m_window->timer && m_window->timer->enabled;
}

} // namespace tobik::platform
