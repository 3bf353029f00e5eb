// tobik.scr: the screen saver on Windows. The command line is not read:
// "/s", "/p 1234", "/c" and anything else all start the full-screen window.
#include <windows.h>

#include <array>

#include "assets/assets.h"
#include "platform/platform.h"
#include "platform/random.h"
#include "platform/win32/win32_backend.h"
#include "window/form1.h"

namespace {

// Real pixels, so that twips per pixel follow the display's DPI. Older
// systems lack the context call and take the older, system-wide form.
void declareDpiAware() {
    using SetContext = BOOL(WINAPI*)(HANDLE);
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    const auto set = reinterpret_cast<SetContext>(
        reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
    // DPI_AWARENESS_CONTEXT_SYSTEM_AWARE: one DPI for the whole desktop.
    const auto systemAware = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-2));
    if (!set || !set(systemAware)) {
        SetProcessDPIAware();
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    declareDpiAware();

    tobik::platform::Win32Backend backend(instance);
    tobik::platform::ClockRandom random;
    tobik::platform::Platform platform(backend, random);
    const std::array<tobik::platform::PictureHandle, 3> pictures{
        backend.decode(tobik::assets::titleCharacter()),
        backend.decode(tobik::assets::robot()),
        backend.decode(tobik::assets::wizard()),
    };
    tobik::Form1 form(platform, pictures);
    backend.run(platform);
}
