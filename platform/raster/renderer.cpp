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
SurfacePtr renderCaptionText(Fonts& fonts, const ControlLook& look, float twipsPerPixel) {
    TTF_Font* font = fonts.get(look.font, twipsPerPixel);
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

// Stretching is nearest-neighbour, as GDI's default StretchBlt: pixel dx of
// a row across the picture's rectangle shows source pixel dx * srcW / w, so
// each source pixel covers a run of screen pixels, filled at once. Only the
// picture in the target's format is kept, never a stretched copy (megabytes
// at 4K).
template <typename T>
void fillRuns(const unsigned char* fromRow, unsigned char* toRow, int x0, int x1, int rectX, int w,
              int srcW) {
    const auto* from = reinterpret_cast<const T*>(fromRow);
    auto* to = reinterpret_cast<T*>(toRow);
    for (int x = x0; x < x1;) {
        const long sx = static_cast<long>(x - rectX) * srcW / w;
        // The first dx whose source pixel is past sx: ceil((sx + 1) * w / srcW).
        const long next = ((sx + 1) * w + srcW - 1) / srcW;
        const int end = static_cast<int>(std::min<long>(x1, rectX + next));
        std::fill(to + x, to + end, from[sx]);
        x = end;
    }
}

struct Pixel3 {
    unsigned char bytes[3];
};

// Screen rows that show the same source row are copies of the first one.
void paintStretchedRuns(SDL_Surface* src, const PixelRect& rect, const PixelRect& shown,
                        SDL_Surface* target) {
    const int x1 = shown.x + shown.w;
    const int bpp = target->format->BytesPerPixel;
    long previous = -1;
    for (int y = shown.y; y < shown.y + shown.h; ++y) {
        const long sy = static_cast<long>(y - rect.y) * src->h / rect.h;
        const auto* from = static_cast<const unsigned char*>(src->pixels) + sy * src->pitch;
        auto* to = static_cast<unsigned char*>(target->pixels) + y * target->pitch;
        if (sy == previous) {
            std::memcpy(to + shown.x * bpp, to - target->pitch + shown.x * bpp,
                        static_cast<std::size_t>(shown.w * bpp));
            continue;
        }
        previous = sy;
        switch (bpp) {
        case 4:
            fillRuns<Uint32>(from, to, shown.x, x1, rect.x, rect.w, src->w);
            break;
        case 2:
            fillRuns<Uint16>(from, to, shown.x, x1, rect.x, rect.w, src->w);
            break;
        case 3:
            fillRuns<Pixel3>(from, to, shown.x, x1, rect.x, rect.w, src->w);
            break;
        default:
            fillRuns<Uint8>(from, to, shown.x, x1, rect.x, rect.w, src->w);
        }
    }
}

SDL_Surface* Renderer::shownPicture(std::size_t n, const ControlLook& look) const {
    if (m_scaled[n] && m_scaled[n]->picture == look.picture) {
        return m_scaled[n]->scaled.get();
    }
    return nativeSurface(*look.picture);
}

SDL_Surface* Renderer::stretchSource(const StretchedImage& image) {
    return image.converted ? image.converted.get() : nativeSurface(*image.picture);
}

SurfacePtr Renderer::onBackground(SDL_Surface* text, Rgb background,
                                  const SDL_PixelFormat* format) {
    SurfacePtr out(
        SDL_CreateRGBSurfaceWithFormat(0, text->w, text->h, format->BitsPerPixel, format->format));
    if (!out) {
        return nullptr;
    }
    SDL_FillRect(out.get(), nullptr,
                 SDL_MapRGB(out->format, background.r, background.g, background.b));
    // The same blend as onto the target, so a copy of it is the same pixels.
    SDL_BlitSurface(text, nullptr, out.get(), nullptr);
    SDL_SetSurfaceBlendMode(out.get(), SDL_BLENDMODE_NONE);
    return out;
}

namespace {

// SDL_FillRect stores past the cache, which is fast for a whole screen but
// slow for the narrow strips a tick fills, and leaves them uncached for the
// send that follows; plain stores are used for 2- and 4-byte pixels.
void fillRect(SDL_Surface* target, const PixelRect& r, Uint32 pixel) {
    const auto fillRows = [&](auto value) {
        using T = decltype(value);
        for (int y = r.y; y < r.y + r.h; ++y) {
            auto* row = reinterpret_cast<T*>(static_cast<unsigned char*>(target->pixels) +
                                             y * target->pitch);
            std::fill_n(row + r.x, r.w, value);
        }
    };
    switch (target->format->BytesPerPixel) {
    case 4:
        fillRows(static_cast<Uint32>(pixel));
        break;
    case 2:
        fillRows(static_cast<Uint16>(pixel));
        break;
    default: {
        SDL_Rect rect = sdlRect(r);
        SDL_FillRect(target, &rect, pixel);
    }
    }
}

// The bounding box of the pixels that are not fully transparent.
PixelRect inkBox(SDL_Surface* text) {
    const Uint32 amask = text->format->Amask;
    int x0 = text->w, y0 = text->h, x1 = 0, y1 = 0;
    for (int y = 0; y < text->h; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(
            static_cast<const unsigned char*>(text->pixels) + y * text->pitch);
        for (int x = 0; x < text->w; ++x) {
            if (row[x] & amask) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x + 1);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y + 1);
            }
        }
    }
    return x1 > x0 ? PixelRect{x0, y0, x1 - x0, y1 - y0} : PixelRect{};
}

// The part `ink` of a caption's text image, as an image of its own: the
// rest of the caption's width holds no pixel worth keeping.
SurfacePtr cropped(SDL_Surface* text, const PixelRect& ink) {
    if (ink.empty()) {
        return nullptr;
    }
    SurfacePtr out(SDL_CreateRGBSurfaceWithFormat(0, ink.w, ink.h, 32, text->format->format));
    if (!out) {
        return nullptr;
    }
    SDL_Rect from = sdlRect(ink);
    SDL_SetSurfaceBlendMode(text, SDL_BLENDMODE_NONE);
    SDL_BlitSurface(text, &from, out.get(), nullptr);
    SDL_SetSurfaceBlendMode(out.get(), SDL_BLENDMODE_BLEND);
    return out;
}

// SDL keeps one blit set-up per source surface, for the last target it was
// blitted to, and allocates when it makes a new one. A blit of nothing makes
// it now, in the tick that changed the image, instead of in the first tick
// that draws the image.
void bindToTarget(SDL_Surface* image, SDL_Surface* target) {
    if (image) {
        SDL_Rect nothing{0, 0, 0, 0};
        SDL_LowerBlit(image, &nothing, target, &nothing);
    }
}

} // namespace

// A scaled copy is made once for each picture and size, and only where the
// control's size is not the picture's.
void Renderer::prepareScaled(std::size_t n, const ControlLook& look) {
    auto& cached = m_scaled[n];
    const bool scaled =
        look.visible && look.picture && !look.stretch &&
        (look.rect.w != look.picture->widthPx || look.rect.h != look.picture->heightPx);
    if (!scaled) {
        cached.reset();
        return;
    }
    if (cached && cached->picture == look.picture && cached->w == look.rect.w &&
        cached->h == look.rect.h) {
        return;
    }
    cached.reset();
    cached = ScaledImage{look.picture, look.rect.w, look.rect.h,
                         scaledPicture(nativeSurface(*look.picture), look.rect.w, look.rect.h)};
    if (!cached->scaled) {
        cached.reset();
    }
}

void Renderer::prepare(const SceneLook& scene, float twipsPerPixel, SDL_Surface* target) {
    const SDL_PixelFormat* format = target->format;
    const Rgb background = systemColor(scene.backgroundSysColor);
    m_captions.resize(scene.controls.size());
    m_stretched.resize(scene.controls.size());
    m_scaled.resize(scene.controls.size());
    for (std::size_t i = 0; i < scene.controls.size(); ++i) {
        const ControlLook& look = scene.controls[i];
        if (look.kind == Control::Kind::Picture) {
            prepareScaled(i, look);
        }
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
                // The old images go first: a frame-wide caption at 4K is
                // megabytes, and the new one need not lie beside it.
                cached.reset();
                SurfacePtr text = renderCaptionText(m_fonts, look, twipsPerPixel);
                const PixelRect ink = text ? inkBox(text.get()) : PixelRect{};
                cached = CaptionImage{
                    look, text ? cropped(text.get(), ink) : nullptr, ink, nullptr, 0, {}};
            }
            if (look.visible && cached->text &&
                (!cached->onBackground || cached->format != format->format ||
                 !(cached->background == background))) {
                cached->onBackground = onBackground(cached->text.get(), background, format);
                cached->format = format->format;
                cached->background = background;
                bindToTarget(cached->text.get(), target);
            }
        } else if (look.visible && look.picture && look.stretch) {
            auto& cached = m_stretched[i];
            if (!cached || cached->picture != look.picture || cached->format != format->format) {
                cached.reset();
                SDL_Surface* native = nativeSurface(*look.picture);
                cached = StretchedImage{look.picture, format->format, nullptr};
                if (native && native->format->format != format->format) {
                    cached->converted.reset(SDL_ConvertSurface(native, format, 0));
                }
            }
        } else {
            m_stretched[i].reset();
        }
    }
}

// Where each control may change pixels this frame, and whether it hides
// what lies below it there. Pictures are opaque; caption text is blended.
void Renderer::layOut(const SceneLook& scene, const SDL_Surface* target) {
    m_layers.resize(scene.controls.size());
    std::vector<PixelRect>& drew = m_drew[m_next];
    drew.resize(scene.controls.size());
    for (std::size_t n = 0; n < scene.controls.size(); ++n) {
        const ControlLook& look = scene.controls[n];
        Layer& layer = m_layers[n];
        layer = {};
        drew[n] = {};
        if (!look.visible) {
            continue;
        }
        if (look.kind == Control::Kind::Caption) {
            if (m_captions[n] && m_captions[n]->text) {
                const PixelRect& ink = m_captions[n]->ink;
                layer.box = {look.rect.x + ink.x, look.rect.y + ink.y, ink.w, ink.h};
            }
        } else if (look.picture && look.stretch) {
            const SDL_Surface* source = m_stretched[n] ? stretchSource(*m_stretched[n]) : nullptr;
            if (source && source->format->format == target->format->format && source->w > 0 &&
                source->h > 0) {
                layer = {look.rect, true};
            }
        } else if (SDL_Surface* image = look.picture ? shownPicture(n, look) : nullptr) {
            SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
            SDL_GetSurfaceBlendMode(image, &mode);
            layer.box = intersect(look.rect, {look.rect.x, look.rect.y, image->w, image->h});
            layer.opaque = mode == SDL_BLENDMODE_NONE;
        }
        drew[n] = layer.box;
    }
}

void Renderer::subtract(std::vector<PixelRect>& region, const PixelRect& cut) {
    m_split.clear();
    for (const PixelRect& r : region) {
        const PixelRect i = intersect(r, cut);
        if (i.empty()) {
            m_split.push_back(r);
            continue;
        }
        const PixelRect pieces[] = {
            {r.x, r.y, r.w, i.y - r.y},
            {r.x, i.y + i.h, r.w, r.y + r.h - (i.y + i.h)},
            {r.x, i.y, i.x - r.x, i.h},
            {i.x + i.w, i.y, r.x + r.w - (i.x + i.w), i.h},
        };
        for (const PixelRect& piece : pieces) {
            if (!piece.empty()) {
                m_split.push_back(piece);
            }
        }
    }
    region.swap(m_split);
}

namespace {

// Copies `part` of the target from `image`, whose top-left corner lies at
// `at`: row by row where the formats are the same, else through SDL.
void copyFrom(SDL_Surface* image, int atX, int atY, const PixelRect& part, SDL_Surface* target) {
    SDL_Rect from{part.x - atX, part.y - atY, part.w, part.h};
    if (image->format->format != target->format->format) {
        SDL_Rect to = sdlRect(part);
        SDL_BlitSurface(image, &from, target, &to);
        return;
    }
    const int bpp = target->format->BytesPerPixel;
    const auto bytes = static_cast<std::size_t>(part.w * bpp);
    for (int y = 0; y < part.h; ++y) {
        const auto* src =
            static_cast<const unsigned char*>(image->pixels) + (from.y + y) * image->pitch;
        auto* dst = static_cast<unsigned char*>(target->pixels) + (part.y + y) * target->pitch;
        std::memcpy(dst + part.x * bpp, src + from.x * bpp, bytes);
    }
}

} // namespace

// Draws control `n` into `part`, which lies within its layer's box: from the
// caption drawn on the background when `onBackground`, else as it is.
void Renderer::paintLayer(const SceneLook& scene, std::size_t n, const PixelRect& part,
                          bool onBackground, SDL_Surface* target) {
    const ControlLook& look = scene.controls[n];
    const long pixels = static_cast<long>(part.w) * part.h;
    if (look.kind == Control::Kind::Caption && onBackground) {
        const CaptionImage& caption = *m_captions[n];
        copyFrom(caption.onBackground.get(), look.rect.x + caption.ink.x,
                 look.rect.y + caption.ink.y, part, target);
        m_work.copied += pixels;
    } else if (look.kind == Control::Kind::Caption || !m_layers[n].opaque) {
        const bool caption = look.kind == Control::Kind::Caption;
        SDL_Surface* image = caption ? m_captions[n]->text.get() : shownPicture(n, look);
        const PixelRect at = caption ? m_captions[n]->ink : PixelRect{};
        SDL_Rect from{part.x - look.rect.x - at.x, part.y - look.rect.y - at.y, part.w, part.h};
        SDL_Rect to = sdlRect(part);
        SDL_BlitSurface(image, &from, target, &to);
        m_work.blended += pixels;
    } else if (look.stretch) {
        paintStretchedRuns(stretchSource(*m_stretched[n]), look.rect, part, target);
        m_work.copied += pixels;
    } else {
        copyFrom(shownPicture(n, look), look.rect.x, look.rect.y, part, target);
        m_work.copied += pixels;
    }
}

// Paints `area` from scratch, each pixel once from the bottom up: the
// background only where nothing opaque lies, each control only where no
// opaque control above it hides it, and a caption that lies on the bare
// background copied from its image drawn on it instead of blended.
void Renderer::paint(const SceneLook& scene, const PixelRect& area, SDL_Surface* target) {
    const std::size_t count = m_layers.size();
    m_copies.clear();
    for (std::size_t n = 0; n < count; ++n) {
        const bool copyable = scene.controls[n].kind == Control::Kind::Caption &&
                              !m_layers[n].box.empty() && m_captions[n]->onBackground;
        if (!copyable) {
            continue;
        }
        const PixelRect shown = intersect(m_layers[n].box, area);
        if (shown.empty()) {
            continue;
        }
        m_region.assign(1, shown);
        for (std::size_t m = 0; m < count && !m_region.empty(); ++m) {
            if (m != n && !m_layers[m].box.empty() && (m > n || m_layers[m].opaque)) {
                subtract(m_region, m_layers[m].box);
            }
        }
        for (const PixelRect& r : m_region) {
            m_copies.push_back({n, r});
        }
    }

    m_region.assign(1, area);
    for (std::size_t m = 0; m < count && !m_region.empty(); ++m) {
        if (m_layers[m].opaque) {
            subtract(m_region, m_layers[m].box);
        }
    }
    for (std::size_t c = 0; c < m_copies.size() && !m_region.empty(); ++c) {
        subtract(m_region, m_copies[c].rect);
    }
    const Rgb bg = systemColor(scene.backgroundSysColor);
    const Uint32 fill = SDL_MapRGB(target->format, bg.r, bg.g, bg.b);
    for (const PixelRect& r : m_region) {
        fillRect(target, r, fill);
        m_work.filled += static_cast<long>(r.w) * r.h;
    }

    for (std::size_t n = count; n-- > 0;) {
        const PixelRect shown = intersect(m_layers[n].box, area);
        if (shown.empty()) {
            continue;
        }
        m_region.assign(1, shown);
        for (std::size_t m = 0; m < n && !m_region.empty(); ++m) {
            if (m_layers[m].opaque) {
                subtract(m_region, m_layers[m].box);
            }
        }
        for (const Piece& piece : m_copies) {
            if (piece.layer == n) {
                paintLayer(scene, n, piece.rect, true, target);
                subtract(m_region, piece.rect);
            }
        }
        for (const PixelRect& r : m_region) {
            paintLayer(scene, n, r, false, target);
        }
    }
}

// Gives the scratch and the look to be filled next the room that frames
// like `scene` need, so that a tick allocates nothing, and a change of text
// allocates in the tick of the change only. Cutting a rectangle by k others
// leaves a few pieces per cut, so some k * k pieces are plenty.
void Renderer::makeRoom(const SceneLook& scene) {
    const std::size_t count = scene.controls.size();
    const std::size_t pieces = 8 * (count + 1) * (count + 1);
    m_areas.reserve(2 * count + 1);
    m_sent.reserve(2 * count + 1);
    m_region.reserve(pieces);
    m_split.reserve(pieces);
    m_copies.reserve(pieces);
    m_drew[m_next].reserve(count);
    SceneLook& next = m_looks[m_next];
    next.controls.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        next.controls[i].text.reserve(scene.controls[i].text.size());
        next.controls[i].font.name.reserve(scene.controls[i].font.name.size());
    }
}

std::span<const SDL_Rect> Renderer::draw(const Window& window, const Scale& scale,
                                         SDL_Surface* target) {
    SceneLook& scene = m_looks[m_next];
    const SceneLook& previous = m_looks[1 - m_next];
    lookOf(window, scale, scene);
    prepare(scene, scale.twipsPerPixel, target);
    layOut(scene, target);

    const PixelRect whole{0, 0, target->w, target->h};
    m_areas.clear();
    const Rgb bg = systemColor(scene.backgroundSysColor);
    if (m_blank && !m_hasPrevious && SDL_MapRGB(target->format, bg.r, bg.g, bg.b) == 0) {
        for (const PixelRect& box : m_drew[m_next]) {
            m_areas.push_back(intersect(box, whole));
        }
    } else if (!m_hasPrevious || m_targetW != target->w || m_targetH != target->h) {
        m_areas.push_back(whole);
    } else {
        damage(previous, scene, m_drew[1 - m_next], m_drew[m_next], whole, m_areas);
    }
    m_sent.clear();
    m_work = {};
    SDL_SetClipRect(target, nullptr);
    for (const PixelRect& r : m_areas) {
        if (!r.empty()) {
            paint(scene, r, target);
            m_sent.push_back(sdlRect(r));
        }
    }
    m_targetW = target->w;
    m_targetH = target->h;
    m_hasPrevious = true;
    m_blank = false;
    m_next = 1 - m_next;
    makeRoom(scene);
    return m_sent;
}

} // namespace tobik::platform
