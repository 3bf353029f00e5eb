// What a frame looks like, in pixels, and which rectangles changed between
// two frames. Backends redraw and send only the changed rectangles.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/controls.h"

namespace tobik::platform {

struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
    bool operator==(const PixelRect&) const = default;
};

PixelRect toPixels(const Rect& twips, float twipsPerPixel);
PixelRect intersect(const PixelRect& a, const PixelRect& b);
// The smallest rectangle holding both; an empty one adds nothing.
PixelRect unite(const PixelRect& a, const PixelRect& b);

// Everything about a control that shows on screen.
struct ControlLook {
    bool visible = false;
    PixelRect rect;
    Control::Kind kind = Control::Kind::Caption;
    std::string text;
    Rgb color;
    Font font;
    Align align = Align::Left;
    const Picture* picture = nullptr;
    bool stretch = false;
    bool operator==(const ControlLook&) const = default;
};

struct SceneLook {
    int widthPx = 0, heightPx = 0;
    int backgroundSysColor = 0;
    std::vector<ControlLook> controls; // stacking order, top first
    bool operator==(const SceneLook&) const = default;
};

SceneLook lookOf(const Window& window, const Scale& scale);
// The same into `scene`, reusing what it holds: no allocation once its
// vectors and strings are large enough.
void lookOf(const Window& window, const Scale& scale, SceneLook& scene);

// The rectangles to redraw to go from `before` to `after`, clipped to the
// window; the whole window when its size or background changed. A changed
// control gives one rectangle where its old and new places overlap, two
// where they do not; rectangles that overlap are merged where the merged
// one is no larger than the two, so none lies inside another.
std::vector<PixelRect> damage(const SceneLook& before, const SceneLook& after);
// The same into `rects`, reusing its storage.
void damage(const SceneLook& before, const SceneLook& after, std::vector<PixelRect>& rects);
// The same with where each control drew in each frame, by stack index, when
// that is known more closely than its rectangle (a caption's text may fill
// only the top of it); empty where a control drew nothing. Clipped to
// `surface`, the area drawn on, which outgrows the window when the screen
// grows after the load handler (the window then covers the new screen).
void damage(const SceneLook& before, const SceneLook& after, std::span<const PixelRect> drewBefore,
            std::span<const PixelRect> drewAfter, const PixelRect& surface,
            std::vector<PixelRect>& rects);

} // namespace tobik::platform
