// Composites the control model into an SDL surface. Each frame redraws only
// the rectangles that changed since the frame before (platform/damage.h)
// and reports them, so that only those are sent to the display. Caption
// text and stretched pictures are rendered once per change and kept.
#pragma once

#include <SDL.h>

#include <optional>
#include <span>
#include <vector>

#include "platform/damage.h"
#include "platform/raster/fonts.h"
#include "platform/raster/surface.h"

namespace tobik::platform {

// The RGB of a system colour; 6, the window frame, is black here.
Rgb systemColor(int index);

// The lines a caption shows: wrapped at spaces within `widthPx`; a word
// wider than the caption stands alone on its line.
std::vector<std::string> wrapWords(TTF_Font* font, const std::string& text, int widthPx);

class Renderer {
  public:
    explicit Renderer(Fonts& fonts) : m_fonts(fonts) {}

    // Brings `target` up to the window's state and returns the rectangles
    // that changed, valid until the next call. `target` must hold the
    // previous frame unless invalidate() was called since, in which case all
    // of it is redrawn.
    std::span<const SDL_Rect> draw(const Window& window, float twipsPerPixel, SDL_Surface* target);
    void invalidate() { m_previous.reset(); }

  private:
    struct CaptionImage {
        ControlLook look;
        SurfacePtr surface; // ARGB text on transparent, the caption's width
    };
    struct StretchedImage {
        const Picture* picture = nullptr;
        int w = 0, h = 0;
        SurfacePtr rows; // the picture's rows, stretched to the width
    };

    void prepare(const SceneLook& scene, float twipsPerPixel, const SDL_PixelFormat* format);
    void paint(const SceneLook& scene, const PixelRect& area, SDL_Surface* target);
    SurfacePtr renderCaption(const ControlLook& look, float twipsPerPixel);
    static SurfacePtr stretchRows(const Picture& picture, int w, const SDL_PixelFormat* format);
    static void paintStretched(const StretchedImage& image, const PixelRect& rect,
                               const PixelRect& shown, SDL_Surface* target);

    Fonts& m_fonts;
    std::optional<SceneLook> m_previous;
    std::vector<SDL_Rect> m_sent;
    int m_targetW = 0, m_targetH = 0;
    std::vector<std::optional<CaptionImage>> m_captions;    // by stack index
    std::vector<std::optional<StretchedImage>> m_stretched; // by stack index
};

} // namespace tobik::platform
