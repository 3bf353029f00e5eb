/*
 * Finds the control under a point by one search, which both the mouse-move route and the pointer
 * shape use, so the two agree on the control.
 */
#include "platform/routing.h"

namespace tobik::platform {

Rect PictureControl::rect(float twipsPerPixel) const {
    // At 15 twips per pixel an unstretched picture 32 pixels wide is 480 twips wide, whatever
    // width holds.
    if (picture && !stretch) {
        return {left, top, static_cast<float>(picture->widthPx) * twipsPerPixel,
                static_cast<float>(picture->heightPx) * twipsPerPixel};
    }
    return {left, top, width, height};
}

Control* controlAt(const Window& window, float x, float y, float twipsPerPixel) {
    // The first match wins, so the stack must run topmost first.
    for (Control* c : window.stack) {
        if (c->visible && c->rect(twipsPerPixel).contains(x, y)) {
            return c;
        }
    }
    return nullptr;
}

Route routeAt(const Window& window, float x, float y, float twipsPerPixel) {
    Control* c = controlAt(window, x, y, twipsPerPixel);
    if (!c) {
        return {RouteKind::Window, nullptr};
    }
    return {c->onMouseMove ? RouteKind::Control : RouteKind::Consumed, c};
}

Pointer pointerAt(const Window& window, float x, float y, float twipsPerPixel) {
    const Control* c = controlAt(window, x, y, twipsPerPixel);
    return c ? c->pointer : window.pointer;
}

} // namespace tobik::platform
