// Black windows over every monitor but the primary one, which the program's
// window covers: topmost, never active, without a pointer image.
#ifndef TOBIK_PLATFORM_WIN32_WIN32_COVERS_H
#define TOBIK_PLATFORM_WIN32_WIN32_COVERS_H

#include <windows.h>

#include <vector>

namespace tobik::platform {

class Win32Covers {
  public:
    // `moved(context)` is called for each pointer report over a cover.
    using Moved = void (*)(void* context);
    Win32Covers(HINSTANCE instance, Moved moved, void* context);
    ~Win32Covers();
    Win32Covers(const Win32Covers&) = delete;
    Win32Covers& operator=(const Win32Covers&) = delete;

    // Makes, moves or removes covers to match the monitors there are now.
    void update();

  private:
    static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    HINSTANCE m_instance;
    Moved m_moved;
    void* m_context;
    bool m_registered = false;
    std::vector<HWND> m_windows;
    std::vector<RECT> m_monitors; // scratch for update()
};

} // namespace tobik::platform

#endif
