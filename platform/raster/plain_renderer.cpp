#include "platform/raster/plain_renderer.h"

#include <cstring>

#include "platform/raster/pictures.h"

namespace tobik::platform {

namespace {

// Nearest-neighbour stretching, the obvious way: the picture's rows
// stretched to width `w`, each pixel x from source pixel x * srcW / w.
SurfacePtr stretchRows(const Picture& picture, int w, const SDL_PixelFormat* format) {
    SDL_Surface* src = nativeSurface(picture);
    if (!src || w <= 0) {
        return nullptr;
    }
    // Owns the converted copy for as long as src points to it. The loop below moves raw pixel
    // bytes, so both sides need the same format.
    SurfacePtr same;
    if (src->format->format != format->format) {
        same.reset(SDL_ConvertSurface(src, format, 0));
        src = same.get();
    }
    SurfacePtr out(
        SDL_CreateRGBSurfaceWithFormat(0, w, src->h, format->BitsPerPixel, format->format));
    if (!src || !out) {
        return nullptr;
    }
    const int bpp = format->BytesPerPixel;
    for (int y = 0; y < src->h; ++y) {
        const auto* from = static_cast<const unsigned char*>(src->pixels) + y * src->pitch;
        auto* to = static_cast<unsigned char*>(out->pixels) + y * out->pitch;
        for (int x = 0; x < w; ++x) {
            // With 4 source pixels over w = 10, x = 3 reads pixel 12 / 10 = 1 and x = 9 reads 36 /
            // 10 = 3, so the last column stays inside the source row.
            const long sx = static_cast<long>(x) * src->w / w;
            std::memcpy(to + x * bpp, from + sx * bpp, static_cast<std::size_t>(bpp));
        }
    }
    return out;
}

// Paints `shown`, a part of `rect`, of the picture stretched over `rect`,
// each screen row from the source row it maps to.
void paintStretched(SDL_Surface* rows, const PixelRect& rect, const PixelRect& shown,
                    SDL_Surface* target) {
    const int bpp = target->format->BytesPerPixel;
    const auto bytes = static_cast<std::size_t>(shown.w * bpp);
    for (int y = shown.y; y < shown.y + shown.h; ++y) {
        // The rows already have the width of rect, so only the height is mapped here: 3 source
        // rows over rect.h = 9 give 5 * 3 / 9 = row 1 at the sixth screen row.
        const long sy = static_cast<long>(y - rect.y) * rows->h / rect.h;
        const auto* from = static_cast<const unsigned char*>(rows->pixels) + sy * rows->pitch +
                           (shown.x - rect.x) * bpp;
        auto* to = static_cast<unsigned char*>(target->pixels) + y * target->pitch + shown.x * bpp;
        std::memcpy(to, from, bytes);
    }
}

// Every changed control's old and new rectangle, as they are.
std::vector<PixelRect> changedRects(const SceneLook& before, const SceneLook& after) {
    const PixelRect screen{0, 0, after.widthPx, after.heightPx};
    if (before.widthPx != after.widthPx || before.heightPx != after.heightPx ||
        before.backgroundSysColor != after.backgroundSysColor ||
        before.controls.size() != after.controls.size()) {
        // Controls are paired by index below, which needs lists of equal length; a new size or
        // background touches every pixel anyway.
        return {screen};
    }
    std::vector<PixelRect> rects;
    for (std::size_t i = 0; i < after.controls.size(); ++i) {
        if (before.controls[i] == after.controls[i]) {
            continue;
        }
        for (const ControlLook* look : {&before.controls[i], &after.controls[i]}) {
            // Each look is judged by itself, so a control that was just hidden adds only its old
            // rectangle, and a picture control without a picture adds none.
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

void PlainRenderer::prepare(const SceneLook& scene, float twipsPerPixel,
                            const SDL_PixelFormat* format) {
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
            SurfacePtr surface =
                isCaption ? renderCaptionText(m_fonts, look, twipsPerPixel)
                : scaled  ? scaledPicture(nativeSurface(*look.picture), look.rect.w, look.rect.h)
                          : stretchRows(*look.picture, look.rect.w, format);
            cached = Image{look, std::move(surface)};
        }
    }
}

void PlainRenderer::paint(const SceneLook& scene, const PixelRect& area, SDL_Surface* target) {
    const Rgb bg = systemColor(scene.backgroundSysColor);
    SDL_Rect clip{area.x, area.y, area.w, area.h};
    SDL_SetClipRect(target, &clip);
    SDL_FillRect(target, &clip, SDL_MapRGB(target->format, bg.r, bg.g, bg.b));
    m_work.filled += static_cast<long>(area.w) * area.h;
    for (std::size_t n = scene.controls.size(); n-- > 0;) {
        const ControlLook& look = scene.controls[n];
        const PixelRect shown = intersect(look.rect, area);
        if (!look.visible || shown.empty()) {
            continue;
        }
        SDL_Surface* image = nullptr;
        if (look.kind == Control::Kind::Caption) {
            image = m_images[n] ? m_images[n]->surface.get() : nullptr;
        } else if (look.picture && look.stretch) {
            SDL_Surface* rows = m_images[n] ? m_images[n]->surface.get() : nullptr;
            if (rows && rows->format->format == target->format->format) {
                paintStretched(rows, look.rect, shown, target);
                m_work.copied += static_cast<long>(shown.w) * shown.h;
            }
            continue;
        } else if (look.picture) {
            const bool scaled =
                (look.rect.w != look.picture->widthPx || look.rect.h != look.picture->heightPx) &&
                m_images[n] && m_images[n]->surface;
            image = scaled ? m_images[n]->surface.get() : nativeSurface(*look.picture);
        }
        if (!image) {
            continue;
        }
        const PixelRect drawn = intersect(shown, {look.rect.x, look.rect.y, image->w, image->h});
        (look.kind == Control::Kind::Caption ? m_work.blended : m_work.copied) +=
            static_cast<long>(drawn.w) * drawn.h;
        SDL_Rect controlClip{shown.x, shown.y, shown.w, shown.h};
        SDL_SetClipRect(target, &controlClip);
        SDL_Rect to{look.rect.x, look.rect.y, image->w, image->h};
        SDL_BlitSurface(image, nullptr, target, &to);
    }
    SDL_SetClipRect(target, nullptr);
}

std::span<const SDL_Rect> PlainRenderer::draw(const Window& window, const Scale& scale,
                                              SDL_Surface* target) {
    SceneLook scene = lookOf(window, scale);
    prepare(scene, scale.twipsPerPixel, target->format);
    const PixelRect whole{0, 0, target->w, target->h};
    std::vector<PixelRect> areas{whole};
    if (m_previous && m_previous->widthPx == target->w && m_previous->heightPx == target->h) {
        areas = changedRects(*m_previous, scene);
    }
    m_sent.clear();
    m_work = {};
    for (const PixelRect& area : areas) {
        const PixelRect r = intersect(area, whole);
        if (!r.empty()) {
            paint(scene, r, target);
            m_sent.push_back({r.x, r.y, r.w, r.h});
        }
    }
    m_previous = std::move(scene);
    return m_sent;
}

} // namespace tobik::platform
