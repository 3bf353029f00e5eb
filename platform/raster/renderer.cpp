#include "platform/raster/renderer.h"

#include <algorithm>
#include <cstring>

#include "platform/raster/pictures.h"

namespace tobik::platform {

namespace {

SDL_Rect sdlRect(const PixelRect& r) {
    return {r.x, r.y, r.w, r.h};
}

int textWidth(TTF_Font* font, const std::string& text) {
    int w = 0, h = 0;
    TTF_SizeUTF8(font, text.c_str(), &w, &h);
    return w;
}

} // namespace

Rgb systemColor(int) {
    return {0, 0, 0};
}

std::vector<std::string> wrapWords(TTF_Font* font, const std::string& text, int widthPx) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t space = text.find(' ', at);
        const std::size_t end = space == std::string::npos ? text.size() : space;
        const std::string word = text.substr(at, end - at);
        at = end + 1;
        if (word.empty()) {
            continue;
        }
        const std::string longer = line.empty() ? word : line + " " + word;
        if (line.empty() || textWidth(font, longer) <= widthPx) {
            line = longer;
        } else {
            lines.push_back(line);
            line = word;
        }
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

// SDL_ttf's own centred wrapping keeps each wrapped line's trailing space,
// which pulls the line left of centre; the lines are laid out here instead.
SurfacePtr Renderer::renderCaption(const ControlLook& look, float twipsPerPixel) {
    TTF_Font* font = m_fonts.get(look.font, twipsPerPixel);
    if (!font || look.rect.w <= 0 || look.rect.h <= 0) {
        return nullptr;
    }
    const std::vector<std::string> lines = wrapWords(font, look.text, look.rect.w);
    const int skip = TTF_FontLineSkip(font);
    const int h =
        std::min(look.rect.h, skip * static_cast<int>(std::max<std::size_t>(lines.size(), 1)));
    SurfacePtr out(SDL_CreateRGBSurfaceWithFormat(0, look.rect.w, h, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!out) {
        return nullptr;
    }
    SDL_FillRect(out.get(), nullptr, 0);
    const SDL_Color color{look.color.r, look.color.g, look.color.b, 255};
    int y = 0;
    for (const std::string& text : lines) {
        if (y >= h) {
            break;
        }
        SurfacePtr rendered(TTF_RenderUTF8_Blended(font, text.c_str(), color));
        if (rendered) {
            const int x = look.align == Align::Center ? (look.rect.w - rendered->w) / 2 : 0;
            SDL_Rect to{x, y, rendered->w, rendered->h};
            SDL_SetSurfaceBlendMode(rendered.get(), SDL_BLENDMODE_NONE);
            SDL_BlitSurface(rendered.get(), nullptr, out.get(), &to);
        }
        y += skip;
    }
    SDL_SetSurfaceBlendMode(out.get(), SDL_BLENDMODE_BLEND);
    return out;
}

// Stretching is nearest-neighbour, as GDI's default StretchBlt, and so
// separable: only the picture's rows stretched to the control's width are
// kept (a few MB at 4K instead of a screen-sized copy), and painting takes
// each screen row from the source row it maps to.
SurfacePtr Renderer::stretchRows(const Picture& picture, int w, const SDL_PixelFormat* format) {
    SDL_Surface* src = nativeSurface(picture);
    if (!src || w <= 0) {
        return nullptr;
    }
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
            const long sx = static_cast<long>(x) * src->w / w;
            std::memcpy(to + x * bpp, from + sx * bpp, static_cast<std::size_t>(bpp));
        }
    }
    return out;
}

void Renderer::paintStretched(const StretchedImage& image, const PixelRect& rect,
                              const PixelRect& shown, SDL_Surface* target) {
    SDL_Surface* rows = image.rows.get();
    const int bpp = target->format->BytesPerPixel;
    const auto bytes = static_cast<std::size_t>(shown.w * bpp);
    for (int y = shown.y; y < shown.y + shown.h; ++y) {
        const long sy = static_cast<long>(y - rect.y) * rows->h / rect.h;
        const auto* from = static_cast<const unsigned char*>(rows->pixels) + sy * rows->pitch +
                           (shown.x - rect.x) * bpp;
        auto* to = static_cast<unsigned char*>(target->pixels) + y * target->pitch + shown.x * bpp;
        std::memcpy(to, from, bytes);
    }
}

void Renderer::prepare(const SceneLook& scene, float twipsPerPixel, const SDL_PixelFormat* format) {
    m_captions.resize(scene.controls.size());
    m_stretched.resize(scene.controls.size());
    for (std::size_t i = 0; i < scene.controls.size(); ++i) {
        const ControlLook& look = scene.controls[i];
        if (look.kind == Control::Kind::Caption) {
            // Fonts are opened for hidden captions too, so showing one later
            // does not wait for fontconfig.
            m_fonts.get(look.font, twipsPerPixel);
            auto& cached = m_captions[i];
            const bool same =
                cached && cached->look.text == look.text && cached->look.color == look.color &&
                cached->look.font == look.font && cached->look.align == look.align &&
                cached->look.rect.w == look.rect.w && cached->look.rect.h == look.rect.h;
            if (look.visible && !same) {
                cached = CaptionImage{look, renderCaption(look, twipsPerPixel)};
            }
        } else if (look.visible && look.picture && look.stretch) {
            auto& cached = m_stretched[i];
            if (!cached || cached->picture != look.picture || cached->w != look.rect.w ||
                cached->h != look.rect.h) {
                cached = StretchedImage{look.picture, look.rect.w, look.rect.h,
                                        stretchRows(*look.picture, look.rect.w, format)};
            }
        } else {
            m_stretched[i].reset();
        }
    }
}

// Paints `area` from scratch: background, then the controls bottom-up.
void Renderer::paint(const SceneLook& scene, const PixelRect& area, SDL_Surface* target) {
    const Rgb bg = systemColor(scene.backgroundSysColor);
    SDL_Rect clip = sdlRect(area);
    SDL_SetClipRect(target, &clip);
    SDL_FillRect(target, &clip, SDL_MapRGB(target->format, bg.r, bg.g, bg.b));
    for (std::size_t n = scene.controls.size(); n-- > 0;) {
        const ControlLook& look = scene.controls[n];
        const PixelRect shown = intersect(look.rect, area);
        if (!look.visible || shown.empty()) {
            continue;
        }
        SDL_Surface* image = nullptr;
        if (look.kind == Control::Kind::Caption) {
            image = m_captions[n] ? m_captions[n]->surface.get() : nullptr;
        } else if (look.picture && look.stretch) {
            if (m_stretched[n] && m_stretched[n]->rows &&
                m_stretched[n]->rows->format->format == target->format->format) {
                paintStretched(*m_stretched[n], look.rect, shown, target);
            }
            continue;
        } else if (look.picture) {
            image = nativeSurface(*look.picture);
        }
        if (!image) {
            continue;
        }
        SDL_Rect controlClip = sdlRect(shown);
        SDL_SetClipRect(target, &controlClip);
        SDL_Rect to{look.rect.x, look.rect.y, image->w, image->h};
        SDL_BlitSurface(image, nullptr, target, &to);
    }
    SDL_SetClipRect(target, nullptr);
}

std::span<const SDL_Rect> Renderer::draw(const Window& window, float twipsPerPixel,
                                         SDL_Surface* target) {
    SceneLook scene = lookOf(window, twipsPerPixel);
    prepare(scene, twipsPerPixel, target->format);

    const PixelRect whole{0, 0, target->w, target->h};
    std::vector<PixelRect> areas;
    if (!m_previous || m_targetW != target->w || m_targetH != target->h) {
        areas = {whole};
    } else {
        areas = damage(*m_previous, scene);
        // The surface may be larger than the window's model (the screen grew
        // after the load handler): damage() clips to the model's size only.
        for (PixelRect& r : areas) {
            r = intersect(r, whole);
        }
        if (areas.size() == 1 && areas[0] == PixelRect{0, 0, scene.widthPx, scene.heightPx}) {
            areas = {whole};
        }
    }
    m_sent.clear();
    for (const PixelRect& r : areas) {
        if (!r.empty()) {
            paint(scene, r, target);
            m_sent.push_back(sdlRect(r));
        }
    }
    m_targetW = target->w;
    m_targetH = target->h;
    m_previous = std::move(scene);
    return m_sent;
}

} // namespace tobik::platform
