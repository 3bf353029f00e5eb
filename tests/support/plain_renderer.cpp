#include "plain_renderer.h"

#include <cstring>

#include "platform/raster/caption_text.h"
#include "platform/raster/pictures.h"

namespace tobik::test {

using namespace platform;

namespace {

// Nearest-neighbour stretching, the obvious way: the picture's rows
// stretched to width `w`, each pixel x from source pixel x * srcW / w.
Surface stretchRows(const Picture& picture, int w, PixelFormat format) {
    const Surface* native = nativeSurface(picture);
    if (!native || !*native || w <= 0) {
        return {};
    }
    Surface same;
    const Surface* src = native;
    if (native->format() != format) {
        same = converted(*native, format);
        src = &same;
    }
    Surface out = Surface::make(w, src->height(), format);
    if (!*src || !out) {
        return {};
    }
    const int bpp = bytesPerPixel(format);
    for (int y = 0; y < src->height(); ++y) {
        const unsigned char* from = src->row(y);
        unsigned char* to = out.row(y);
        for (int x = 0; x < w; ++x) {
            const long sx = static_cast<long>(x) * src->width() / w;
            std::memcpy(to + x * bpp, from + sx * bpp, static_cast<std::size_t>(bpp));
        }
    }
    return out;
}

// Paints `shown`, a part of `rect`, of the picture stretched over `rect`,
// each screen row from the source row it maps to.
void paintStretched(const Surface& rows, const PixelRect& rect, const PixelRect& shown,
                    const Surface& target) {
    const int bpp = target.bytesPerPixel();
    const auto bytes = static_cast<std::size_t>(shown.w * bpp);
    for (int y = shown.y; y < shown.y + shown.h; ++y) {
        const long sy = static_cast<long>(y - rect.y) * rows.height() / rect.h;
        std::memcpy(target.row(y) + shown.x * bpp,
                    rows.row(static_cast<int>(sy)) + (shown.x - rect.x) * bpp, bytes);
    }
}

// Every changed control's old and new rectangle, as they are.
std::vector<PixelRect> changedRects(const SceneLook& before, const SceneLook& after) {
    const PixelRect screen{0, 0, after.widthPx, after.heightPx};
    if (before.widthPx != after.widthPx || before.heightPx != after.heightPx ||
        before.backgroundSysColor != after.backgroundSysColor ||
        before.controls.size() != after.controls.size()) {
        return {screen};
    }
    std::vector<PixelRect> rects;
    for (std::size_t i = 0; i < after.controls.size(); ++i) {
        if (before.controls[i] == after.controls[i]) {
            continue;
        }
        for (const ControlLook* look : {&before.controls[i], &after.controls[i]}) {
            const bool drawsNothing = look->kind == Control::Kind::Picture && !look->picture;
            const PixelRect r = intersect(look->rect, screen);
            if (look->visible && !drawsNothing && !r.empty()) {
                rects.push_back(r);
            }
        }
    }
    return rects;
}

} // namespace

void PlainRenderer::prepare(const SceneLook& scene, float twipsPerPixel, PixelFormat format) {
    m_images.resize(scene.controls.size());
    for (std::size_t i = 0; i < scene.controls.size(); ++i) {
        const ControlLook& look = scene.controls[i];
        auto& cached = m_images[i];
        const bool isCaption = look.kind == Control::Kind::Caption;
        const bool scaled =
            !isCaption && look.picture && !look.stretch &&
            (look.rect.w != look.picture->widthPx || look.rect.h != look.picture->heightPx);
        if (!look.visible || (!isCaption && !(look.picture && look.stretch) && !scaled)) {
            continue;
        }
        const bool same = cached && cached->look.text == look.text &&
                          cached->look.color == look.color && cached->look.font == look.font &&
                          cached->look.align == look.align &&
                          cached->look.picture == look.picture &&
                          cached->look.rect.w == look.rect.w && cached->look.rect.h == look.rect.h;
        if (!same) {
            Surface surface =
                isCaption ? renderCaptionText(m_fonts, look, twipsPerPixel)
                : scaled  ? scaledPicture(*nativeSurface(*look.picture), look.rect.w, look.rect.h)
                          : stretchRows(*look.picture, look.rect.w, format);
            cached = Image{look, std::move(surface), solidColor(look.color)};
        }
    }
}

void PlainRenderer::paint(const SceneLook& scene, const PixelRect& area, const Surface& target) {
    fill(target, area.x, area.y, area.w, area.h, windowFrameColor);
    m_work.filled += static_cast<long>(area.w) * area.h;
    for (std::size_t n = scene.controls.size(); n-- > 0;) {
        const ControlLook& look = scene.controls[n];
        const PixelRect shown = intersect(look.rect, area);
        if (!look.visible || shown.empty()) {
            continue;
        }
        const Surface* image = nullptr;
        if (look.kind == Control::Kind::Caption) {
            image = m_images[n] ? &m_images[n]->surface : nullptr;
        } else if (look.picture && look.stretch) {
            const Surface* rows = m_images[n] ? &m_images[n]->surface : nullptr;
            if (rows && *rows && rows->format() == target.format()) {
                paintStretched(*rows, look.rect, shown, target);
                m_work.copied += static_cast<long>(shown.w) * shown.h;
            }
            continue;
        } else if (look.picture) {
            const bool scaled =
                (look.rect.w != look.picture->widthPx || look.rect.h != look.picture->heightPx) &&
                m_images[n] && m_images[n]->surface;
            image = scaled ? &m_images[n]->surface : nativeSurface(*look.picture);
        }
        if (!image || !*image) {
            continue;
        }
        const PixelRect drawn =
            intersect(shown, {look.rect.x, look.rect.y, image->width(), image->height()});
        if (drawn.empty()) {
            continue;
        }
        const int fromX = drawn.x - look.rect.x, fromY = drawn.y - look.rect.y;
        if (look.kind == Control::Kind::Caption) {
            blendText(m_images[n]->color.get(), *image, fromX, fromY, target, drawn);
            m_work.blended += static_cast<long>(drawn.w) * drawn.h;
        } else {
            pixman_image_composite32(PIXMAN_OP_SRC, image->image(), nullptr, target.image(), fromX,
                                     fromY, 0, 0, drawn.x, drawn.y, drawn.w, drawn.h);
            m_work.copied += static_cast<long>(drawn.w) * drawn.h;
        }
    }
}

std::span<const PixelRect> PlainRenderer::draw(const Window& window, const Scale& scale,
                                               const Surface& target) {
    SceneLook scene = lookOf(window, scale);
    prepare(scene, scale.twipsPerPixel, target.format());
    const PixelRect whole{0, 0, target.width(), target.height()};
    std::vector<PixelRect> areas{whole};
    if (m_previous && m_previous->widthPx == target.width() &&
        m_previous->heightPx == target.height()) {
        areas = changedRects(*m_previous, scene);
    }
    m_sent.clear();
    m_work = {};
    for (const PixelRect& area : areas) {
        const PixelRect r = intersect(area, whole);
        if (!r.empty()) {
            paint(scene, r, target);
            m_sent.push_back(r);
        }
    }
    m_previous = std::move(scene);
    return m_sent;
}

} // namespace tobik::test
