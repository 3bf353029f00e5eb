// The Linux desktop backend on SDL2: one borderless window over the whole
// screen, drawn through the window surface, and the event loop.
#pragma once

#include <SDL.h>

#include <span>
#include <stdexcept>

#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/sdl/fonts_sdl.h"
#include "platform/sdl/renderer_sdl.h"
#include "platform/sdl/surface_sdl.h"

namespace tobik::platform {

// tobik cannot run here: no display to open a window on, or no font.
class StartFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct SdlArt {
    std::span<const unsigned char> windowIcon;
    std::span<const unsigned char> pointerImage;
};

class SdlBackend final : public Backend {
  public:
    // Opens the display and creates the window hidden; throws StartFailure.
    explicit SdlBackend(SdlArt art);
    ~SdlBackend() override;
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    // The pixel format pictures are decoded into: the window surface's.
    Uint32 pictureFormat() const { return m_format; }

    // Runs the load handler, shows the window and handles events until the
    // program ends; does not return. Throws StartFailure before showing the
    // window when a caption has no font at all.
    [[noreturn]] void run(Platform& platform);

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
    FontsSdl m_fonts;
    RendererSdl m_renderer{m_fonts};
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
