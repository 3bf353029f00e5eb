#include "platform/platform.h"

#include "platform/routing.h"

namespace tobik::platform {

void Platform::end() {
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
    if (m_ended || !timerEnabled()) {
        return;
    }
    if (m_window->timer->onTick) {
        m_window->timer->onTick();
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
    const Route route = routeAt(*m_window, x, y, twipsPerPixel());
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
    return platform::pointerAt(*m_window, x, y, twipsPerPixel());
}

int Platform::timerIntervalMs() const {
    return m_window && m_window->timer ? m_window->timer->intervalMs : 0;
}

bool Platform::timerEnabled() const {
    return m_window && m_window->timer && m_window->timer->enabled;
}

} // namespace tobik::platform
