// The Windows backend: one full-screen popup window drawn with GDI from the
// control model, black covers over the other monitors, input from the
// windows' messages, a SetTimer timer.
#ifndef TOBIK_PLATFORM_WIN32_WIN32_BACKEND_H
#define TOBIK_PLATFORM_WIN32_WIN32_BACKEND_H

#include <windows.h>

#include <span>
#include <vector>

#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/win32/win32_covers.h"
#include "platform/win32/win32_painter.h"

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
    static void movedOverCover(void* self);
    LRESULT handle(UINT msg, WPARAM wParam, LPARAM lParam);
    void createWindow(const Window& window);
    void armTimer();
    void onTick();
    void onPaint();
    void onSetCursor();
    void sendToScreen(HDC dc);
    void recheckCursor(const std::vector<PixelRect>& changed);
    HCURSOR cursorAt(int xPx, int yPx);

    HINSTANCE m_instance;
    Platform* m_platform = nullptr;
    HWND m_hwnd = nullptr;
    float m_twipsPerPixel = 15;
    int m_dpi = 96;
    bool m_comInitialised = false;
    int m_armedIntervalMs = 0; // 0: no timer set

    HCURSOR m_pointerImage = nullptr;
    HCURSOR m_arrow = nullptr;
    HCURSOR m_shownCursor = nullptr;
    // Where the pointer was last reported over the window, in client pixels;
    // unknown once it is reported over a cover.
    bool m_pointerOver = false;
    POINT m_pointer{};

    Win32Painter m_painter;
    Win32Covers m_covers;
};

} // namespace tobik::platform

#endif
