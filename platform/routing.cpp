#include "platform/routing.h"

namespace tobik::platform {

Rect PictureControl::rect(const Scale& scale) const {
    if (picture && !stretch) {
        return {left, top, static_cast<float>(picture->widthPx) * scale.pictureTwipsPerPixel,
                static_cast<float>(picture->heightPx) * scale.pictureTwipsPerPixel};
    }
    return {left, top, width, height};
}

Control* controlAt(const Window& window, float x, float y, const Scale& scale) {
    for (Control* c : window.stack) {
        if (c->visible && c->rect(scale).contains(x, y)) {
            return c;
        }
    }
    return nullptr;
}

Route routeAt(const Window& window, float x, float y, const Scale& scale) {
    Control* c = controlAt(window, x, y, scale);
    if (!c) {
        return {RouteKind::Window, nullptr};
    }
    return {c->onMouseMove ? RouteKind::Control : RouteKind::Consumed, c};
}

Pointer pointerAt(const Window& window, float x, float y, const Scale& scale) {
    const Control* c = controlAt(window, x, y, scale);
    return c ? c->pointer : window.pointer;
}

} // namespace tobik::platform
