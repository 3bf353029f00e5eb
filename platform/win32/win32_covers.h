// Black windows over every monitor but the primary one, which the program's
// window covers: topmost, never active, without a pointer image.
#ifndef TOBIK_PLATFORM_WIN32_WIN32_COVERS_H
#define TOBIK_PLATFORM_WIN32_WIN32_COVERS_H

#include <windows.h>

#include <vector>

namespace tobik::platform {

class CoversWin32 {
  public:
    // `moved(context)` is called for each pointer report over a cover.
    using Moved = void (*)(void* context);
    CoversWin32(HINSTANCE instance, Moved moved, void* context);
    ~CoversWin32();
    CoversWin32(const CoversWin32&) = delete;
    CoversWin32& operator=(const CoversWin32&) = delete;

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
