// The Windows backend: one full-screen popup window drawn with GDI from the
// control model, input from the window's messages, a SetTimer timer.
#ifndef TOBIK_PLATFORM_WIN32_WIN32_BACKEND_H
#define TOBIK_PLATFORM_WIN32_WIN32_BACKEND_H

#include <windows.h>

#include <map>
#include <memory>
#include <span>
#include <string>
#include <tuple>

#include "platform/backend.h"
#include "platform/damage.h"
#include "platform/platform.h"

namespace tobik::platform {

class Win32Backend final : public Backend {
  public:
    explicit Win32Backend(HINSTANCE instance);
    ~Win32Backend() override;
    Win32Backend(const Win32Backend&) = delete;
    Win32Backend& operator=(const Win32Backend&) = delete;

    int screenWidthPx() override { return GetSystemMetrics(SM_CXSCREEN); }
    int screenHeightPx() override { return GetSystemMetrics(SM_CYSCREEN); }
    float twipsPerPixel() override { return m_twipsPerPixel; }
    LocalDate today() override;
    std::uint64_t clockValue() override;
    void present(const Window& window) override;
    [[noreturn]] void end() override;

    // Decodes a JPEG held in memory once, into a DIB section.
    PictureHandle decode(std::span<const unsigned char> jpeg);

    // Runs the load handler, shows the window and handles its messages; does
    // not return.
    [[noreturn]] void run(Platform& platform);

  private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT msg, WPARAM wParam, LPARAM lParam);
    void createWindow(const Window& window);
    void armTimer();
    void onTick();
    void onPaint();
    void updateCursor();
    HCURSOR cursorAt(int xPx, int yPx);
    void ensureBuffer(int widthPx, int heightPx);
    void redraw(const PixelRect& area);
    void drawControl(const ControlLook& look);
    void drawCaption(const ControlLook& look);
    void drawPicture(const ControlLook& look);
    HBITMAP stretched(const Picture& picture, int widthPx, int heightPx);
    HFONT fontFor(const Font& font);

    HINSTANCE m_instance;
    Platform* m_platform = nullptr;
    HWND m_hwnd = nullptr;
    float m_twipsPerPixel = 15;
    int m_dpi = 96;
    bool m_comInitialised = false;

    HCURSOR m_pointerImage = nullptr;
    HCURSOR m_arrow = nullptr;
    HCURSOR m_shownCursor = nullptr;

    // The back buffer always holds the current frame; WM_PAINT copies from it.
    HDC m_bufferDc = nullptr;
    HBITMAP m_buffer = nullptr;
    HGDIOBJ m_bufferOld = nullptr;
    int m_bufferWidth = 0, m_bufferHeight = 0;
    HDC m_sourceDc = nullptr; // for selecting pictures into
    SceneLook m_look;
    bool m_presented = false;

    std::map<std::tuple<std::string, float, int, int>, HFONT> m_fonts;
    struct Stretched {
        const Picture* picture = nullptr;
        int widthPx = 0, heightPx = 0;
        HBITMAP bitmap = nullptr;
    } m_stretched;
};

} // namespace tobik::platform

#endif
