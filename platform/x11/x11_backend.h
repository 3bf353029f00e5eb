// The Linux desktop backend on X11, straight on xcb: an override-redirect
// window over one RandR monitor that stays on top, the other monitors
// covered black, with the keyboard and pointer grabbed, drawn by puts of
// the changed rectangles (through shared memory where the server can read
// it), or by the server from pixmaps of the images that move each tick
// where that is all a rectangle shows. Hosted by a screen-saver program (XSCREENSAVER_WINDOW or
// -window-id) it draws into the host's window instead and touches nothing
// else. This file: the events' dispatch and the loop; the window, canvas,
// pixmaps, input and stacking live in x11_*.h beside it.
#pragma once

#include <xcb/xcb.h>

#include <memory>
#include <optional>

#include "platform/desktop/arguments.h"
#include "platform/desktop/desktop_backend.h"
#include "platform/desktop/loop.h"
#include "platform/raster/fonts.h"
#include "platform/raster/renderer.h"
#include "platform/x11/x11_canvas.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_pixmaps.h"
#include "platform/x11/x11_window.h"

namespace tobik::platform {

class X11Backend final : public DesktopBackend, private LoopClient {
  public:
    // Connects to $DISPLAY and creates the window unmapped, or takes the
    // host's window when one is named; throws StartFailure. cover() then
    // shows it; the canvas's pixels are made for the first frame.
    X11Backend(DesktopArt art, const std::optional<HostWindow>& host);
    ~X11Backend() override;
    X11Backend(const X11Backend&) = delete;
    X11Backend& operator=(const X11Backend&) = delete;

    PixelFormat pictureFormat() const override { return m_window->visual().format; }
    void cover() override;
    [[noreturn]] void run(Platform& platform) override;

    int screenWidthPx() override { return m_window->area().w; }
    int screenHeightPx() override { return m_window->area().h; }
    void present(const Window& window) override;

  private:
    int fd() const override;
    void drain() override;
    bool flush() override;
    void read(bool readable) override;
    void tick() override;
    [[noreturn]] void lost() override;

    bool handleQueued();
    void dispatch(const xcb_generic_event_t* event);
    void resized();
    // What the server paints from its pixmaps: nothing in the first frame
    // of a canvas, which is drawn whole and goes out through shared memory.
    RemotePainter* remote() { return m_populated && m_window->shown() ? m_pixmaps.get() : nullptr; }
    void sent(unsigned sequence);

    X11Connection m_connection;
    std::unique_ptr<X11Window> m_window;
    std::unique_ptr<X11Canvas> m_canvas;
    std::unique_ptr<X11Pixmaps> m_pixmaps;
    Fonts m_fonts;
    Renderer m_renderer{m_fonts};
    Platform* m_platform = nullptr; // while running
    bool m_populated = false;       // the canvas's pages made present
    // The first request that painted anything of the scene; exposures from
    // before it showed black, as the canvas was there or the puts paint over.
    std::optional<unsigned> m_firstPut;
    EventLoop m_loop;
};

} // namespace tobik::platform
