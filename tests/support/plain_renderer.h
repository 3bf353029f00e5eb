// The plain way to draw the control model, kept as the measure of Renderer:
// each changed control's old and new rectangles repainted one by one, each
// filled with the background and every control drawn over it from the
// bottom up. Its frames are what Renderer's must equal pixel for pixel;
// tests compare the two and the benchmarks time one against the other.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "platform/raster/renderer.h"

namespace tobik::test {

class PlainRenderer {
  public:
    explicit PlainRenderer(platform::Fonts& fonts) : m_fonts(fonts) {}

    // As Renderer::draw.
    std::span<const platform::PixelRect> draw(const platform::Window& window,
                                              const platform::Scale& scale,
                                              const platform::Surface& target);
    void invalidate() { m_previous.reset(); }
    const platform::DrawWork& lastWork() const { return m_work; }

  private:
    struct Image {
        platform::ControlLook look;
        platform::Surface surface; // caption coverage, or a stretched picture's rows
        platform::PixmanRef color; // a caption's colour
    };

    void prepare(const platform::SceneLook& scene, float twipsPerPixel,
                 platform::PixelFormat format);
    void paint(const platform::SceneLook& scene, const platform::PixelRect& area,
               const platform::Surface& target);

    platform::Fonts& m_fonts;
    std::optional<platform::SceneLook> m_previous;
    std::vector<std::optional<Image>> m_images; // by stack index
    std::vector<platform::PixelRect> m_sent;
    platform::DrawWork m_work;
};

} // namespace tobik::test
