// The Linux desktop backend on X11, straight on xcb: an override-redirect
// window over one RandR monitor that stays on top, with the keyboard and
// pointer grabbed, drawn by shared-memory puts of the changed rectangles.
// Hosted by a screen-saver program (XSCREENSAVER_WINDOW) it draws into the
// host's window instead and touches nothing else.
#pragma once

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/desktop_backend.h"
#include "platform/desktop/loop.h"
#include "platform/raster/fonts.h"
#include "platform/raster/renderer.h"
#include "platform/raster/surface.h"
#include "platform/x11/x11_rules.h"

namespace tobik::platform {

class X11Backend final : public DesktopBackend {
  public:
    // Connects to $DISPLAY and creates the window unmapped (or takes the
    // host's window); throws StartFailure.
    explicit X11Backend(DesktopArt art);
    ~X11Backend() override;
    X11Backend(const X11Backend&) = delete;
    X11Backend& operator=(const X11Backend&) = delete;

    Uint32 pictureFormat() const override { return m_format; }
    [[noreturn]] void run(Platform& platform) override;

    int screenWidthPx() override { return m_area.w; }
    int screenHeightPx() override { return m_area.h; }
    void present(const Window& window) override;

  private:
    struct Atoms;

    void chooseVisual(xcb_visualid_t wanted, int depth);
    std::vector<Monitor> monitors(xcb_window_t root);
    void openHost(const char* value);
    void createWindow(DesktopArt art);
    void setUpKeyboard();
    void reloadKeymap();
    void makeCanvas(int w, int h);
    void freeCanvas();
    void put(const SDL_Rect& r);
    void putAll();
    void nameWindow(const Window& window);

    void handle(Platform& platform, xcb_generic_event_t* event);
    void handleXkb(xcb_generic_event_t* event);
    void pointerEvent(Platform& platform, int x, int y, int rootX, int rootY, bool report,
                      std::uint32_t sequence);
    void updatePointer(Platform& platform);
    void sibling(xcb_window_t window, bool overrideRedirect, const ScreenRect* rect);
    void raise();
    void requestGrabs();
    void collectReplies();
    void screenChanged(Platform& platform);
    void resize(Platform& platform, const ScreenRect& area);
    [[noreturn]] void lost();

    std::string m_displayName;
    xcb_connection_t* m_conn = nullptr;
    xcb_screen_t* m_screen = nullptr;
    xcb_window_t m_window = 0;
    bool m_hosted = false;
    xcb_gcontext_t m_gc = 0;
    xcb_visualid_t m_visual = 0;
    int m_depth = 0;
    int m_bitsPerPixel = 0;
    int m_scanlinePad = 32;
    Uint32 m_format = SDL_PIXELFORMAT_UNKNOWN; // what the renderer draws in
    std::optional<WidePacker> m_packer;        // what it becomes on the wire, if not that
    ScreenRect m_area; // the window on the root (hosted: 0, 0 and the host's size)

    // The pixels: one shared-memory segment per size, or plain memory and
    // puts in pieces that fit a request where the server has no usable SHM.
    bool m_shmUsable = false;
    std::uint32_t m_shmSeg = 0;
    int m_shmId = -1;
    void* m_shmAddr = nullptr;
    SurfacePtr m_surface;
    std::vector<std::uint8_t> m_pixels;
    std::vector<std::uint8_t> m_scratch;
    std::size_t m_maxRequestBytes = 0;

    Fonts m_fonts;
    Renderer m_renderer{m_fonts};
    bool m_shown = false;
    bool m_named = false;
    SurfacePtr m_icon;

    // Pointer, cursors and movement.
    xcb_cursor_t m_invisible = 0;
    xcb_cursor_t m_arrow = 0;
    xcb_cursor_t m_cursor = 0;
    bool m_pointerInside = false;
    int m_pointerX = 0, m_pointerY = 0;
    X11PointerReports m_reports;
    std::optional<unsigned> m_restQuery; // the query whose reply says where the pointer rests

    // Grabs: asked again on every tick until held.
    bool m_keyboardHeld = false;
    bool m_pointerHeld = false;
    std::optional<unsigned> m_keyboardGrab;
    std::optional<unsigned> m_pointerGrab;

    // Staying on top: one raise at once per tick, a further one at the tick.
    bool m_raisedThisTick = false;
    bool m_raiseDue = false;

    std::uint8_t m_randrEvent = 0;
    bool m_haveRandr = false;
    bool m_screenDue = false;
    std::uint8_t m_xkbEvent = 0;
    std::int32_t m_keyboardDevice = -1;
    xkb_context* m_xkb = nullptr;
    xkb_keymap* m_keymap = nullptr;
    xkb_state* m_state = nullptr;

    EventLoop m_loop;
};

} // namespace tobik::platform
