#include "platform/sdl/sdl_backend.h"

#include <cstdlib>
#include <cstring>

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include "platform/desktop/clock.h"
#include "platform/raster/ico.h"

namespace tobik::platform {

namespace {

bool isInvisibleDriver(const char* driver) {
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// Whether any display could be reached at all. Without one, SDL's Wayland
// probe prints its own complaint about XDG_RUNTIME_DIR before SDL falls
// back to an invisible driver; asking first keeps the failure one line.
bool someDisplayConceivable() {
    return isSet("SDL_VIDEODRIVER") || isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") ||
           isSet("WAYLAND_SOCKET") || isSet("XDG_RUNTIME_DIR");
}

constexpr const char* noDisplay = "no display to show the window on (DISPLAY is not set)";

// Whether an EWMH window manager runs on the window's X display. Without one
// SDL's full-screen request waits 100 ms for an answer that never comes
// (and then re-creates the window surface); a borderless window at the
// screen's bounds covers the screen just the same there.
bool windowManagerRunning(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return true;
    }
    Display* display = info.info.x11.display;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) {
        return false;
    }
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found =
        XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                           &type, &format, &items, &after, &data) == Success &&
        type == XA_WINDOW && items == 1;
    if (data) {
        XFree(data);
    }
    return found;
}

// The first UTF-16 unit of the first character of UTF-8 text.
std::int16_t firstUtf16Unit(const char* text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    std::uint32_t cp = s[0];
    int extra = 0;
    if (cp >= 0xf0) {
        cp &= 0x07;
        extra = 3;
    } else if (cp >= 0xe0) {
        cp &= 0x0f;
        extra = 2;
    } else if (cp >= 0xc0) {
        cp &= 0x1f;
        extra = 1;
    }
    for (int i = 1; i <= extra && s[i]; ++i) {
        cp = (cp << 6) | (s[i] & 0x3fu);
    }
    const std::uint32_t unit = cp >= 0x10000 ? 0xd800 + ((cp - 0x10000) >> 10) : cp;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(unit));
}

// Keys that produce a character but no SDL_TEXTINPUT.
int controlCharacter(SDL_Keycode key) {
    switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return 13;
    case SDLK_ESCAPE:
        return 27;
    case SDLK_BACKSPACE:
        return 8;
    case SDLK_TAB:
        return 9;
    default:
        return -1;
    }
}

} // namespace

SdlBackend::SdlBackend(DesktopArt art) {
    // SDL otherwise keeps the system screen saver off and, on X11, resets
    // the idle timer every 30 s, which would keep an idle host from ever
    // seeing the user idle while tobik runs.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (!someDisplayConceivable()) {
        throw StartFailure(noDisplay);
    }
    // Only video: the joystick and audio subsystems add threads and
    // periodic wake-ups. Timing comes from SDL_WaitEventTimeout.
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        throw StartFailure(SDL_GetError());
    }
    // With no display SDL quietly picks an invisible driver. Only a caller
    // that names one in SDL_VIDEODRIVER gets it.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* wanted = SDL_getenv("SDL_VIDEODRIVER");
    if (isInvisibleDriver(driver) && !(wanted && std::strcmp(wanted, driver) == 0)) {
        SDL_Quit();
        throw StartFailure(noDisplay);
    }
    // On X11 the window surface would otherwise go through an OpenGL
    // renderer (llvmpipe without a GPU): many threads, and every frame sends
    // the whole window. Unaccelerated it is plain shared-memory drawing of
    // the changed rectangles. On Wayland the same hint leaves the window
    // without a surface, so it is set for X11 only.
    if (driver && std::strcmp(driver, "x11") == 0) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }

    const SDL_Rect b = displayBounds();
    m_window =
        SDL_CreateWindow("", b.x, b.y, b.w, b.h,
                         SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR);
    if (!m_window) {
        const std::string why = SDL_GetError();
        SDL_Quit();
        throw StartFailure(why);
    }
    watchScreen();
    // Full-screen-desktop puts the window above panels and docks under a
    // window manager; it takes effect when the window is shown.
    if (windowManagerRunning(m_window)) {
        SDL_SetWindowFullscreen(m_window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    if (SDL_Surface* s = SDL_GetWindowSurface(m_window)) {
        m_format = s->format->format;
    }

    // The pointer image's 32 x 32 picture, the one drawn at the usual
    // pointer size, is fully transparent: the pointer disappears.
    SurfacePtr pointer = decodeIcoImage(art.pointerImage, 32);
    if (!pointer) {
        pointer.reset(SDL_CreateRGBSurfaceWithFormat(0, 32, 32, 32, SDL_PIXELFORMAT_ARGB8888));
        SDL_FillRect(pointer.get(), nullptr, 0);
    }
    m_invisible.reset(SDL_CreateColorCursor(pointer.get(), 0, 0));
    // SDL_GetDefaultCursor() on X11 is the root window's cursor (often an
    // X shape); the arrow is what a user expects where the default shows.
    m_arrow.reset(SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW));
    if (m_invisible) {
        SDL_SetCursor(m_invisible.get());
    }
    m_icon = decodeIcoImage(art.windowIcon, 32);

    // Without a keyboard at SDL_Init (Wayland) text input never starts.
    SDL_StartTextInput();
}

SdlBackend::~SdlBackend() {
    if (m_window) {
        SDL_DestroyWindow(m_window);
    }
    SDL_Quit();
}

SDL_Rect SdlBackend::displayBounds() {
    if (m_haveScreen) {
        return m_screen;
    }
    const int display = m_window ? std::max(0, SDL_GetWindowDisplayIndex(m_window)) : 0;
    SDL_Rect b{0, 0, 0, 0};
    SDL_GetDisplayBounds(display, &b);
    return b;
}

int SdlBackend::screenWidthPx() {
    return displayBounds().w;
}

int SdlBackend::screenHeightPx() {
    return displayBounds().h;
}

LocalDate SdlBackend::today() {
    return localToday();
}

std::uint64_t SdlBackend::clockValue() {
    return clockNanoseconds();
}

SDL_Surface* SdlBackend::surface() {
    return SDL_GetWindowSurface(m_window);
}

void SdlBackend::present(const Window& window) {
    if (!m_titled) {
        SDL_SetWindowTitle(m_window, window.title.c_str());
        if (window.icon == Icon::WindowIcon && m_icon) {
            SDL_SetWindowIcon(m_window, m_icon.get());
        }
        m_titled = true;
    }
    SDL_Surface* target = surface();
    if (!target) {
        return;
    }
    const std::span<const SDL_Rect> rects = m_renderer.draw(window, twipsPerPixel(), target);
    if (m_shown && !rects.empty()) {
        SDL_UpdateWindowSurfaceRects(m_window, rects.data(), static_cast<int>(rects.size()));
    }
}

void SdlBackend::sendWhole() {
    if (m_shown) {
        SDL_UpdateWindowSurface(m_window);
    }
}

// SDL 2.26 on X11 reads the display bounds once: a screen resized through
// RandR (xrandr, a monitor's mode change) sends no display event and the
// bounds stay stale. The root window's ConfigureNotify tells that the screen
// changed; the monitor the window sits on is then asked from the server.
void SdlBackend::watchScreen() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(m_window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return;
    }
    Display* display = info.info.x11.display;
    XWindowAttributes root{};
    if (!XGetWindowAttributes(display, DefaultRootWindow(display), &root)) {
        return;
    }
    // Keep whatever SDL selected on the root window.
    XSelectInput(display, DefaultRootWindow(display), root.your_event_mask | StructureNotifyMask);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool SdlBackend::screenBoundsFromX11(SDL_Rect& bounds) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(m_window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return false;
    }
    Display* display = info.info.x11.display;
    int x = 0, y = 0;
    SDL_GetWindowPosition(m_window, &x, &y);
    int count = 0;
    bool found = false;
    if (XRRMonitorInfo* monitors =
            XRRGetMonitors(display, DefaultRootWindow(display), True, &count)) {
        // The monitor under the window's origin, else the primary one.
        const XRRMonitorInfo* chosen = nullptr;
        for (int i = 0; i < count; ++i) {
            const XRRMonitorInfo& m = monitors[i];
            if (x >= m.x && x < m.x + m.width && y >= m.y && y < m.y + m.height) {
                chosen = &m;
                break;
            }
            if (m.primary || !chosen) {
                chosen = &m;
            }
        }
        if (chosen && chosen->width > 0 && chosen->height > 0) {
            bounds = {chosen->x, chosen->y, chosen->width, chosen->height};
            found = true;
        }
        XRRFreeMonitors(monitors);
    }
    if (!found) {
        XWindowAttributes root{};
        if (XGetWindowAttributes(display, DefaultRootWindow(display), &root) && root.width > 0 &&
            root.height > 0) {
            bounds = {0, 0, root.width, root.height};
            found = true;
        }
    }
    return found;
}

// The screen changed size: cover it again and redraw everything.
void SdlBackend::followScreen() {
    if (m_screenChanged) {
        m_screenChanged = false;
        SDL_Rect now{0, 0, 0, 0};
        if (screenBoundsFromX11(now)) {
            m_screen = now;
            m_haveScreen = true;
        }
    }
    const SDL_Rect b = displayBounds();
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(m_window, &x, &y);
    SDL_GetWindowSize(m_window, &w, &h);
    if (b.w > 0 && b.h > 0 && (b.x != x || b.y != y || b.w != w || b.h != h)) {
        // A full-screen window's size belongs to the window manager, which
        // does not refit it to a resized screen (IceWM keeps the old size):
        // leaving and re-entering full screen makes it take the new one.
        const Uint32 desktop = SDL_WINDOW_FULLSCREEN_DESKTOP;
        const bool fullscreen = (SDL_GetWindowFlags(m_window) & desktop) == desktop;
        if (fullscreen) {
            SDL_SetWindowFullscreen(m_window, 0);
        }
        SDL_SetWindowPosition(m_window, b.x, b.y);
        SDL_SetWindowSize(m_window, b.w, b.h);
        if (fullscreen) {
            SDL_SetWindowFullscreen(m_window, desktop);
        }
        m_renderer.invalidate();
    }
}

// The pointer shape follows the control under the pointer; controls move,
// show and hide under a pointer that stays still, so this runs after every
// frame as well as on motion.
void SdlBackend::updatePointer(Platform& platform) {
    if (SDL_GetMouseFocus() != m_window) {
        return;
    }
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    const float tpp = twipsPerPixel();
    const Pointer shape =
        platform.pointerAt(static_cast<float>(x) * tpp, static_cast<float>(y) * tpp);
    SDL_Cursor* wanted = shape == Pointer::Default ? m_arrow.get() : m_invisible.get();
    if (wanted && wanted != SDL_GetCursor()) {
        SDL_SetCursor(wanted);
    }
}

// What reaches the program:
// - SDL_TEXTINPUT: a key press with the first UTF-16 unit of the text
//   (letters, digits, space, shifted and Alt+ letters);
// - SDL_KEYDOWN of Return, keypad Enter, Escape, Backspace and Tab, which
//   produce a character but no text event; every other key-down (Shift,
//   Ctrl, Alt, arrows, function keys, Ctrl+letter) is no key press;
// - every SDL_MOUSEMOTION is one mouse-move report. SDL drops motion to the
//   position it last reported, and sends one motion when the window first
//   appears under a still pointer; that one counts like any other.
// Close requests, SIGTERM and SIGINT arrive as SDL_QUIT and end the program.
void SdlBackend::handle(Platform& platform, const SDL_Event& event) {
    const float tpp = twipsPerPixel();
    switch (event.type) {
    case SDL_QUIT:
        end();
    case SDL_TEXTINPUT:
        if (event.text.text[0] != '\0') {
            platform.keyPress(firstUtf16Unit(event.text.text));
        }
        break;
    case SDL_KEYDOWN:
        if (const int c = controlCharacter(event.key.keysym.sym); c >= 0) {
            platform.keyPress(static_cast<std::int16_t>(c));
        }
        break;
    case SDL_MOUSEMOTION:
        platform.pointerMoved(static_cast<float>(event.motion.x) * tpp,
                              static_cast<float>(event.motion.y) * tpp);
        updatePointer(platform);
        break;
    case SDL_SYSWMEVENT:
        if (event.syswm.msg->subsystem == SDL_SYSWM_X11) {
            const XEvent& x = event.syswm.msg->msg.x11.event;
            if (x.type == ConfigureNotify &&
                x.xconfigure.window == DefaultRootWindow(x.xconfigure.display)) {
                m_screenChanged = true;
            }
        }
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
            sendWhole();
        } else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            m_renderer.invalidate();
        }
        break;
    default:
        break;
    }
}

void SdlBackend::run(Platform& platform) {
    platform.load(); // also opens every caption's font, hidden ones too
    if (!m_fonts.missing().empty()) {
        throw StartFailure("no font to draw \"" + m_fonts.missing() + "\" with");
    }
    SDL_ShowWindow(m_window);
    m_shown = true;
    sendWhole();
    updatePointer(platform);

    Uint64 deadline = SDL_GetTicks64() + static_cast<Uint64>(platform.timerIntervalMs());
    for (;;) {
        const Uint64 now = SDL_GetTicks64();
        if (platform.timerEnabled() && now >= deadline) {
            followScreen();
            platform.tick();
            updatePointer(platform);
            // The tick may have set a new interval; it counts from now.
            deadline = SDL_GetTicks64() + static_cast<Uint64>(platform.timerIntervalMs());
            continue;
        }
        const int timeout = platform.timerEnabled() ? static_cast<int>(deadline - now) : -1;
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, timeout)) {
            handle(platform, event);
            while (SDL_PollEvent(&event)) {
                handle(platform, event);
            }
        }
    }
}

void SdlBackend::end() {
    // Freeing the cursors removes their shared-memory files on Wayland;
    // everything else goes with the process.
    m_invisible.reset();
    m_arrow.reset();
    std::_Exit(0);
}

} // namespace tobik::platform
