#include "platform/damage.h"

#include <algorithm>
#include <cmath>

namespace tobik::platform {

PixelRect toPixels(const Rect& r, float tpp) {
    const auto px = [tpp](float twips) { return static_cast<int>(std::lround(twips / tpp)); };
    const int x0 = px(r.left), y0 = px(r.top);
    return {x0, y0, px(r.left + r.width) - x0, px(r.top + r.height) - y0};
}

PixelRect intersect(const PixelRect& a, const PixelRect& b) {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

SceneLook lookOf(const Window& window, float tpp) {
    SceneLook scene;
    scene.widthPx = toPixels({0, 0, window.width, 0}, tpp).w;
    scene.heightPx = toPixels({0, 0, 0, window.height}, tpp).h;
    scene.backgroundSysColor = window.backgroundSysColor;
    for (const Control* c : window.stack) {
        ControlLook look;
        look.visible = c->visible;
        look.rect = toPixels(c->rect(tpp), tpp);
        look.kind = c->kind;
        if (const auto* caption = dynamic_cast<const Caption*>(c)) {
            look.text = caption->text;
            look.color = caption->color;
            look.font = caption->font;
            look.align = caption->align;
        } else if (const auto* picture = dynamic_cast<const PictureControl*>(c)) {
            look.picture = picture->picture.get();
            look.stretch = picture->stretch;
        }
        scene.controls.push_back(std::move(look));
    }
    return scene;
}

std::vector<PixelRect> damage(const SceneLook& before, const SceneLook& after) {
    const PixelRect screen{0, 0, after.widthPx, after.heightPx};
    if (before.widthPx != after.widthPx || before.heightPx != after.heightPx ||
        before.backgroundSysColor != after.backgroundSysColor ||
        before.controls.size() != after.controls.size()) {
        return {screen};
    }
    std::vector<PixelRect> rects;
    const auto add = [&](const ControlLook& look) {
        // A control that shows nothing leaves nothing to repaint.
        const bool drawsNothing = look.kind == Control::Kind::Picture && !look.picture;
        if (!look.visible || drawsNothing) {
            return;
        }
        const PixelRect r = intersect(look.rect, screen);
        if (!r.empty()) {
            rects.push_back(r);
        }
    };
    for (std::size_t i = 0; i < after.controls.size(); ++i) {
        if (!(before.controls[i] == after.controls[i])) {
            add(before.controls[i]);
            add(after.controls[i]);
        }
    }
    return rects;
}

} // namespace tobik::platform
