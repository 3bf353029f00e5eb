#include "platform/raster/renderer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/raster/caption_text.h"
#include "platform/raster/pictures.h"

namespace tobik::platform {

const Surface* Renderer::shownPicture(const ControlCache& cache, const ControlLook& look) const {
    if (cache.scaled && cache.scaled->picture == look.picture) {
        return &cache.scaled->scaled;
    }
    return nativeSurface(*look.picture);
}

const Surface* Renderer::stretchSource(const StretchedImage& image) {
    return image.converted ? &image.converted : nativeSurface(*image.picture);
}

namespace {

// The caption's coverage drawn on the background in the target's format,
// by the same blend as onto the target, so that a copy of it is the same
// pixels.
Surface onBackground(const Surface& text, pixman_image_t* color, Rgb background,
                     PixelFormat format) {
    Surface out = Surface::make(text.width(), text.height(), format);
    if (!out) {
        return {};
    }
    fill(out, 0, 0, out.width(), out.height(), background);
    blendText(color, text, 0, 0, out, {0, 0, text.width(), text.height()});
    return out;
}

// The bounding box of the covered pixels.
PixelRect inkBox(const Surface& text) {
    int x0 = text.width(), y0 = text.height(), x1 = 0, y1 = 0;
    for (int y = 0; y < text.height(); ++y) {
        const unsigned char* row = text.row(y);
        for (int x = 0; x < text.width(); ++x) {
            if (row[x]) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x + 1);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y + 1);
            }
        }
    }
    return x1 > x0 ? PixelRect{x0, y0, x1 - x0, y1 - y0} : PixelRect{};
}

// The part `ink` of a caption's coverage, as an image of its own: the rest
// of the caption's width holds no pixel worth keeping.
Surface cropped(const Surface& text, const PixelRect& ink) {
    if (ink.empty()) {
        return {};
    }
    Surface out = Surface::make(ink.w, ink.h, text.format());
    for (int y = 0; out && y < ink.h; ++y) {
        std::memcpy(out.row(y), text.row(ink.y + y) + ink.x, static_cast<std::size_t>(ink.w));
    }
    return out;
}

} // namespace

// A scaled copy is made once for each picture and size, and only where the
// control's size is not the picture's.
void Renderer::prepareScaled(ControlCache& cache, const ControlLook& look) {
    auto& cached = cache.scaled;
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
                         scaledPicture(*nativeSurface(*look.picture), look.rect.w, look.rect.h)};
    if (!cached->scaled) {
        cached.reset();
    }
}

void Renderer::prepare(const SceneLook& scene, float twipsPerPixel, const Surface& target) {
    const PixelFormat format = target.format();
    const Rgb background = windowFrameColor;
    m_controls.resize(scene.controls.size());
    for (std::size_t i = 0; i < scene.controls.size(); ++i) {
        const ControlLook& look = scene.controls[i];
        ControlCache& cache = m_controls[i];
        if (look.kind == Control::Kind::Picture) {
            prepareScaled(cache, look);
        }
        if (look.kind == Control::Kind::Caption) {
            // Fonts are opened for hidden captions too, so showing one later
            // does not wait for fontconfig.
            m_fonts.get(look.font, twipsPerPixel);
            auto& cached = cache.caption;
            const bool same = cached && cached->look.text == look.text &&
                              cached->look.font == look.font && cached->look.align == look.align &&
                              cached->look.rect.w == look.rect.w &&
                              cached->look.rect.h == look.rect.h;
            if (look.visible && same && !(cached->look.color == look.color)) {
                // A new colour keeps the coverage: only the image on the
                // background is blended again.
                cached->look.color = look.color;
                cached->color = solidColor(look.color);
                cached->onBackground = {};
            }
            if (look.visible && !same) {
                // The old images go first: a frame-wide caption at 4K is
                // megabytes, and the new one need not lie beside it.
                cached.reset();
                const Surface text = renderCaptionText(m_fonts, look, twipsPerPixel);
                const PixelRect ink = text ? inkBox(text) : PixelRect{};
                cached = CaptionImage{look, cropped(text, ink), ink, solidColor(look.color),
                                      {},   noFormat,           {}};
            }
            if (look.visible && cached->text &&
                (!cached->onBackground || cached->format != format ||
                 !(cached->background == background))) {
                cached->onBackground =
                    onBackground(cached->text, cached->color.get(), background, format);
                cached->format = format;
                cached->background = background;
            }
        } else if (look.visible && look.picture && look.stretch) {
            auto& cached = cache.stretched;
            if (!cached || cached->picture != look.picture || cached->format != format) {
                cached.reset();
                const Surface* native = nativeSurface(*look.picture);
                cached = StretchedImage{look.picture, format, {}};
                if (native && native->format() != format) {
                    cached->converted = converted(*native, format);
                }
            }
        } else {
            cache.stretched.reset();
        }
    }
}

// Where each control may change pixels this frame, and whether it hides
// what lies below it there. Pictures are opaque; caption text is blended.
void Renderer::layOut(const SceneLook& scene, const Surface& target) {
    std::vector<PixelRect>& drew = m_drew[m_next];
    drew.resize(scene.controls.size());
    for (std::size_t n = 0; n < scene.controls.size(); ++n) {
        const ControlLook& look = scene.controls[n];
        ControlCache& cache = m_controls[n];
        Layer& layer = cache.layer;
        layer = {};
        drew[n] = {};
        if (!look.visible) {
            continue;
        }
        if (look.kind == Control::Kind::Caption) {
            if (cache.caption && cache.caption->text) {
                const PixelRect& ink = cache.caption->ink;
                layer.box = {look.rect.x + ink.x, look.rect.y + ink.y, ink.w, ink.h};
            }
        } else if (look.picture && look.stretch) {
            const Surface* source = cache.stretched ? stretchSource(*cache.stretched) : nullptr;
            if (source && *source && source->format() == target.format()) {
                layer = {look.rect, true};
            }
        } else if (const Surface* image = look.picture ? shownPicture(cache, look) : nullptr;
                   image && *image) {
            // Pictures are opaque: drawn as copies, whatever lies below.
            layer.box =
                intersect(look.rect, {look.rect.x, look.rect.y, image->width(), image->height()});
            layer.opaque = true;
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

const Surface* Renderer::plainImage(const ControlLook& look, const ControlCache& cache) const {
    if (look.kind == Control::Kind::Caption) {
        return cache.caption ? &cache.caption->onBackground : nullptr;
    }
    return look.picture && !look.stretch ? shownPicture(cache, look) : nullptr;
}

Renderer::CopySource Renderer::copySource(const SceneLook& scene, const Step& step) const {
    const ControlLook& look = scene.controls[step.layer];
    const ControlCache& cache = m_controls[step.layer];
    if (look.kind == Control::Kind::Caption) {
        if (!step.onBackground) {
            return {};
        }
        const PixelRect& ink = cache.caption->ink;
        return {plainImage(look, cache), look.rect.x + ink.x, look.rect.y + ink.y};
    }
    return {plainImage(look, cache), look.rect.x, look.rect.y};
}

// Draws a step: copied, blended as caption text, or stretched.
void Renderer::paintLayer(const SceneLook& scene, const Step& step, const Surface& target) {
    const ControlLook& look = scene.controls[step.layer];
    const ControlCache& cache = m_controls[step.layer];
    const PixelRect& part = step.part;
    const long pixels = static_cast<long>(part.w) * part.h;
    if (const CopySource source = copySource(scene, step); source.image) {
        copyFrom(*source.image, source.atX, source.atY, part, target);
        m_work.copied += pixels;
    } else if (look.kind == Control::Kind::Caption) {
        const CaptionImage& caption = *cache.caption;
        const int atX = look.rect.x + caption.ink.x, atY = look.rect.y + caption.ink.y;
        blendText(caption.color.get(), caption.text, part.x - atX, part.y - atY, target, part);
        m_work.blended += pixels;
    } else {
        paintStretchedRuns(*stretchSource(*cache.stretched), look.rect, part, target);
        m_work.copied += pixels;
    }
}

// Plans `area` from scratch, each pixel once from the bottom up: the
// background only where nothing opaque lies, each control only where no
// opaque control above it hides it, and a caption that lies on the bare
// background copied from its image drawn on it instead of blended.
void Renderer::plan(const SceneLook& scene, const PixelRect& area) {
    const std::size_t count = scene.controls.size();
    m_copies.clear();
    for (std::size_t n = 0; n < count; ++n) {
        const ControlCache& cache = m_controls[n];
        const bool copyable = scene.controls[n].kind == Control::Kind::Caption &&
                              !cache.layer.box.empty() && cache.caption->onBackground;
        if (!copyable) {
            continue;
        }
        const PixelRect shown = intersect(cache.layer.box, area);
        if (shown.empty()) {
            continue;
        }
        m_region.assign(1, shown);
        for (std::size_t m = 0; m < count && !m_region.empty(); ++m) {
            const Layer& other = m_controls[m].layer;
            if (m != n && !other.box.empty() && (m > n || other.opaque)) {
                subtract(m_region, other.box);
            }
        }
        for (const PixelRect& r : m_region) {
            m_copies.push_back({n, r, true});
        }
    }

    m_region.assign(1, area);
    for (std::size_t m = 0; m < count && !m_region.empty(); ++m) {
        if (m_controls[m].layer.opaque) {
            subtract(m_region, m_controls[m].layer.box);
        }
    }
    for (std::size_t c = 0; c < m_copies.size() && !m_region.empty(); ++c) {
        subtract(m_region, m_copies[c].part);
    }
    m_fills.swap(m_region);

    m_steps.clear();
    for (std::size_t n = count; n-- > 0;) {
        const PixelRect shown = intersect(m_controls[n].layer.box, area);
        if (shown.empty()) {
            continue;
        }
        m_region.assign(1, shown);
        for (std::size_t m = 0; m < n && !m_region.empty(); ++m) {
            if (m_controls[m].layer.opaque) {
                subtract(m_region, m_controls[m].layer.box);
            }
        }
        for (const Step& copy : m_copies) {
            if (copy.layer == n) {
                m_steps.push_back(copy);
                subtract(m_region, copy.part);
            }
        }
        for (const PixelRect& r : m_region) {
            m_steps.push_back({n, r, false});
        }
    }
}

// The planned area by `remote`, when every step is a plain copy of an
// image in the target's format that it holds; else nothing, and false.
bool Renderer::paintRemotely(const SceneLook& scene, const Surface& target, RemotePainter& remote) {
    for (const Step& step : m_steps) {
        const CopySource source = copySource(scene, step);
        if (!source.image || !*source.image || source.image->format() != target.format()) {
            return false;
        }
    }
    for (const Step& step : m_steps) {
        if (!remote.holds(*copySource(scene, step).image)) {
            return false;
        }
    }
    if (!m_fills.empty()) {
        remote.fill(m_fills);
    }
    for (const Step& step : m_steps) {
        const CopySource source = copySource(scene, step);
        remote.copy(*source.image, source.atX, source.atY, step.part);
        m_work.remote += static_cast<long>(step.part.w) * step.part.h;
    }
    for (const PixelRect& r : m_fills) {
        m_work.remote += static_cast<long>(r.w) * r.h;
    }
    return true;
}

// Paints `area` from scratch, by `remote` where it can; true when into
// `target`.
bool Renderer::paint(const SceneLook& scene, const PixelRect& area, const Surface& target,
                     RemotePainter* remote) {
    plan(scene, area);
    if (remote && paintRemotely(scene, target, *remote)) {
        return false;
    }
    const Rgb bg = windowFrameColor;
    if (m_fillFormat != target.format() || !(m_fillColor == bg)) {
        m_fillFormat = target.format();
        m_fillColor = bg;
        m_fillPixel = mapRgb(m_fillFormat, bg);
        if (PIXMAN_FORMAT_A(m_fillFormat) == 0) {
            // Bits that hold no colour are left zero, as on a new canvas:
            // black is then zero bytes, filled by memset.
            m_fillPixel &= mapRgb(m_fillFormat, {255, 255, 255}) ^ mapRgb(m_fillFormat, {0, 0, 0});
        }
    }
    const std::uint32_t pixel = m_fillPixel;
    for (const PixelRect& r : m_fills) {
        fillRect(target, r, bg, pixel);
        m_work.filled += static_cast<long>(r.w) * r.h;
    }
    for (const Step& step : m_steps) {
        paintLayer(scene, step, target);
    }
    return true;
}

// The images the scene's controls show, which a remote painter keeps.
void Renderer::keepImages(const SceneLook& scene, RemotePainter& remote) {
    m_kept.clear();
    for (std::size_t n = 0; n < scene.controls.size(); ++n) {
        const ControlLook& look = scene.controls[n];
        if (!look.visible) {
            continue;
        }
        if (const Surface* image = plainImage(look, m_controls[n]); image && *image) {
            m_kept.push_back(image->serial());
        }
    }
    remote.keepOnly(m_kept);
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
    m_fills.reserve(pieces);
    m_steps.reserve(pieces);
    m_kept.reserve(count);
    m_drew[m_next].reserve(count);
    SceneLook& next = m_looks[m_next];
    next.controls.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        next.controls[i].text.reserve(scene.controls[i].text.size());
        next.controls[i].font.name.reserve(scene.controls[i].font.name.size());
    }
}

std::span<const PixelRect> Renderer::draw(const Window& window, const Scale& scale,
                                          const Surface& target, RemotePainter* remote) {
    SceneLook& scene = m_looks[m_next];
    const SceneLook& previous = m_looks[1 - m_next];
    lookOf(window, scale, scene);
    prepare(scene, scale.twipsPerPixel, target);
    layOut(scene, target);

    const PixelRect whole{0, 0, target.width(), target.height()};
    m_areas.clear();
    const Rgb bg = windowFrameColor;
    // Zero bytes show the background where the format has no alpha and
    // they read as its colour; unused bits do not count.
    const bool zeroIsBackground =
        PIXMAN_FORMAT_A(target.format()) == 0 && rgbOf(target.format(), 0) == bg;
    if (m_blank && !m_hasPrevious && zeroIsBackground) {
        for (const PixelRect& box : m_drew[m_next]) {
            m_areas.push_back(intersect(box, whole));
        }
    } else if (!m_hasPrevious || m_targetW != target.width() || m_targetH != target.height()) {
        m_areas.push_back(whole);
    } else {
        damage(previous, scene, m_drew[1 - m_next], m_drew[m_next], whole, m_areas);
    }
    m_sent.clear();
    m_work = {};
    for (const PixelRect& r : m_areas) {
        if (!r.empty() && paint(scene, r, target, remote)) {
            m_sent.push_back(r);
        }
    }
    if (remote) {
        keepImages(scene, *remote);
    }
    m_targetW = target.width();
    m_targetH = target.height();
    m_hasPrevious = true;
    m_blank = false;
    m_next = 1 - m_next;
    makeRoom(scene);
    return m_sent;
}

bool Renderer::repaint(const PixelRect& area, const Surface& target, RemotePainter* remote) {
    const PixelRect part = intersect(area, {0, 0, target.width(), target.height()});
    if (!m_hasPrevious || part.empty() || m_targetW != target.width() ||
        m_targetH != target.height()) {
        return !part.empty();
    }
    m_work = {};
    return paint(m_looks[1 - m_next], part, target, remote);
}

} // namespace tobik::platform
