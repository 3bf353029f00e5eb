// The plain way to draw the control model, kept as the measure of Renderer:
// each changed control's old and new rectangles repainted one by one, each
// filled with the background and every control blitted over it from the
// bottom up. Its frames are what Renderer's must equal pixel for pixel;
// tests compare the two and the benchmarks time one against the other.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "platform/raster/renderer.h"

namespace tobik::platform {

class PlainRenderer {
  public:
    explicit PlainRenderer(Fonts& fonts) : m_fonts(fonts) {}

    // As Renderer::draw.
    std::span<const SDL_Rect> draw(const Window& window, const Scale& scale, SDL_Surface* target);
    void invalidate() { m_previous.reset(); }
    const DrawWork& lastWork() const { return m_work; }

  private:
    struct Image {
        ControlLook look;
        SurfacePtr surface; // caption text, or a stretched picture's rows
    };

    void prepare(const SceneLook& scene, float twipsPerPixel, const SDL_PixelFormat* format);
    void paint(const SceneLook& scene, const PixelRect& area, SDL_Surface* target);

    Fonts& m_fonts;
    std::optional<SceneLook> m_previous;
    std::vector<std::optional<Image>> m_images; // by stack index
    std::vector<SDL_Rect> m_sent;
    DrawWork m_work;
};

} // namespace tobik::platform
