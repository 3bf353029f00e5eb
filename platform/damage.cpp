#include "platform/damage.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tobik::platform {

namespace {

// std::lround of a float, halves away from zero, without the call into
// libm (a frame asks for dozens), clamped to int. A float's sum with 0.5 is
// exact in a double.
int roundToInt(float v) {
    const double d = v;
    if (!(d > -2147483648.0)) {
        return d < 0 ? std::numeric_limits<int>::min() : 0;
    }
    if (d >= 2147483647.0) {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(d < 0 ? -static_cast<long>(0.5 - d) : static_cast<long>(d + 0.5));
}

} // namespace

PixelRect toPixels(const Rect& r, float tpp) {
    const auto px = [tpp](float twips) { return roundToInt(twips / tpp); };
    const int x0 = px(r.left), y0 = px(r.top);
    return {x0, y0, px(r.left + r.width) - x0, px(r.top + r.height) - y0};
}

PixelRect intersect(const PixelRect& a, const PixelRect& b) {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

PixelRect unite(const PixelRect& a, const PixelRect& b) {
    // An empty rectangle still has a position, which would stretch the union towards it if it took
    // part.
    if (a.empty()) {
        return b;
    }
    if (b.empty()) {
        return a;
    }
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return {x0, y0, x1 - x0, y1 - y0};
}

void lookOf(const Window& window, const Scale& scale, SceneLook& scene) {
    const float tpp = scale.twipsPerPixel;
    scene.widthPx = toPixels({0, 0, window.width, 0}, tpp).w;
    scene.heightPx = toPixels({0, 0, 0, window.height}, tpp).h;
    scene.backgroundSysColor = window.backgroundSysColor;
    scene.controls.resize(window.stack.size());
    for (std::size_t i = 0; i < window.stack.size(); ++i) {
        const Control* c = window.stack[i];
        ControlLook& look = scene.controls[i];
        look.visible = c->visible;
        look.rect = toPixels(c->rect(scale), tpp);
        look.kind = c->kind;
        look.picture = nullptr;
        look.stretch = false;
        if (c->kind == Control::Kind::Caption) {
            const auto* caption = static_cast<const Caption*>(c);
            look.text = caption->text;
            look.color = caption->color;
            look.font = caption->font;
            look.align = caption->align;
        } else {
            look.text.clear();
            look.color = {};
            look.font.name.clear();
            look.font.points = 0;
            look.font.weight = 400;
            look.font.charset = 0;
            look.align = Align::Left;
            const auto* picture = static_cast<const PictureControl*>(c);
            look.picture = picture->picture.get();
            look.stretch = picture->stretch;
        }
    }
}

SceneLook lookOf(const Window& window, const Scale& scale) {
    SceneLook scene;
    lookOf(window, scale, scene);
    return scene;
}

namespace {

long area(const PixelRect& r) {
    return static_cast<long>(r.w) * r.h;
}

// Merges pairs until no merge leaves fewer pixels than it adds: duplicates,
// rectangles inside others and overlapping ones whose union is no larger.
void mergeOverlapping(std::vector<PixelRect>& rects) {
    for (std::size_t i = 0; i < rects.size();) {
        bool merged = false;
        for (std::size_t j = i + 1; j < rects.size(); ++j) {
            const PixelRect u = unite(rects[i], rects[j]);
            // Two 10 by 10 rectangles 5 apart in x unite to 150 pixels against 200 and merge; 5
            // apart in both x and y they unite to 225 and stay separate.
            if (area(u) <= area(rects[i]) + area(rects[j])) {
                rects[i] = u;
                // Order does not matter here, so the last entry fills the gap. Each merge shortens
                // the list by one, which is why starting again from 0 still ends.
                rects[j] = rects.back();
                rects.pop_back();
                merged = true;
                break;
            }
        }
        // A grown rectangle may now swallow one already passed.
        i = merged ? 0 : i + 1;
    }
}

// `drew(frame, i)` is where control i drew in `before` (frame 0) or `after`.
template <typename Drew>
void collect(const SceneLook& before, const SceneLook& after, Drew drew, const PixelRect& screen,
             std::vector<PixelRect>& rects) {
    rects.clear();
    // With different counts an index no longer pairs the same controls, and indexing before could
    // run past its end.
    if (before.widthPx != after.widthPx || before.heightPx != after.heightPx ||
        before.backgroundSysColor != after.backgroundSysColor ||
        before.controls.size() != after.controls.size()) {
        rects.push_back(screen);
        return;
    }
    for (std::size_t i = 0; i < after.controls.size(); ++i) {
        if (before.controls[i] == after.controls[i]) {
            continue;
        }
        const PixelRect was = intersect(drew(0, i), screen), is = intersect(drew(1, i), screen);
        if (!intersect(was, is).empty()) {
            rects.push_back(unite(was, is));
            continue;
        }
        for (const PixelRect& r : {was, is}) {
            if (!r.empty()) {
                rects.push_back(r);
            }
        }
    }
    mergeOverlapping(rects);
}

} // namespace

void damage(const SceneLook& before, const SceneLook& after, std::vector<PixelRect>& rects) {
    // A control that shows nothing leaves nothing to repaint.
    const auto drew = [&](int frame, std::size_t i) {
        const ControlLook& look = (frame == 0 ? before : after).controls[i];
        const bool drawsNothing = look.kind == Control::Kind::Picture && !look.picture;
        return !look.visible || drawsNothing ? PixelRect{} : look.rect;
    };
    collect(before, after, drew, PixelRect{0, 0, after.widthPx, after.heightPx}, rects);
}

void damage(const SceneLook& before, const SceneLook& after, std::span<const PixelRect> drewBefore,
            std::span<const PixelRect> drewAfter, const PixelRect& surface,
            std::vector<PixelRect>& rects) {
    const auto drew = [&](int frame, std::size_t i) {
        const std::span<const PixelRect> boxes = frame == 0 ? drewBefore : drewAfter;
        // A control beyond the end of the caller's list counts as having drawn nothing.
        return i < boxes.size() ? boxes[i] : PixelRect{};
    };
    collect(before, after, drew, surface, rects);
}

std::vector<PixelRect> damage(const SceneLook& before, const SceneLook& after) {
    std::vector<PixelRect> rects;
    damage(before, after, rects);
    return rects;
}

} // namespace tobik::platform
