// The Linux desktop backend on SDL2: one borderless window over the whole
// screen, drawn through the window surface, and the event loop.
#pragma once

#include <SDL.h>

#include "platform/desktop/desktop_backend.h"
#include "platform/raster/fonts.h"
#include "platform/raster/renderer.h"
#include "platform/raster/surface.h"

namespace tobik::platform {

class SdlBackend final : public DesktopBackend {
  public:
    // Opens the display and creates the window hidden; throws StartFailure.
    explicit SdlBackend(DesktopArt art);
    ~SdlBackend() override;
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    Uint32 pictureFormat() const override { return m_format; }
    [[noreturn]] void run(Platform& platform) override;

    int screenWidthPx() override;
    int screenHeightPx() override;
    float twipsPerPixel() override { return 15; }
    LocalDate today() override;
    std::uint64_t clockValue() override;
    void present(const Window& window) override;
    [[noreturn]] void end() override;

  private:
    SDL_Rect displayBounds();
    void watchScreen();
    bool screenBoundsFromX11(SDL_Rect& bounds);
    SDL_Surface* surface();
    void handle(Platform& platform, const SDL_Event& event);
    void updatePointer(Platform& platform);
    void followScreen();
    void sendWhole();

    SDL_Window* m_window = nullptr;
    Uint32 m_format = SDL_PIXELFORMAT_RGB888;
    Fonts m_fonts;
    Renderer m_renderer{m_fonts};
    SurfacePtr m_icon;
    CursorPtr m_invisible;
    CursorPtr m_arrow;
    bool m_shown = false;
    bool m_titled = false;
    // On X11: SDL keeps the display bounds it read at start-up, so the
    // backend watches the root window itself and asks the server again once
    // the screen changed size.
    bool m_screenChanged = false;
    bool m_haveScreen = false;
    SDL_Rect m_screen{0, 0, 0, 0};
};

} // namespace tobik::platform
