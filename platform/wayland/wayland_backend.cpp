#include "platform/wayland/wayland_backend.h"

#include <optional>
#include <span>

#include "platform/desktop/loop.h"
#include "platform/desktop/startup.h"
#include "platform/raster/fonts.h"
#include "platform/raster/renderer.h"
#include "platform/wayland/connection.h"
#include "platform/wayland/globals.h"
#include "platform/wayland/screen_size.h"
#include "platform/wayland/seat.h"
#include "platform/wayland/shm_buffers.h"
#include "platform/wayland/window.h"

namespace tobik::platform {

namespace {

// How long the compositor may take to answer at start-up.
constexpr int answerMs = 2000;

} // namespace

// Members are destroyed in reverse: every proxy before the connection.
class WaylandBackend final : public DesktopBackend {
  public:
    explicit WaylandBackend(wl_display* display) : m_connection(display) {}

    // Binds the globals and waits for the window's first configure; false
    // when the compositor does not answer or lacks what is needed.
    bool start();

    Uint32 pictureFormat() const override { return frameFormat; }
    [[noreturn]] void run(Platform& platform) override;

    int screenWidthPx() override { return m_screen.width(); }
    int screenHeightPx() override { return m_screen.height(); }
    void present(const Window&) override;

  private:
    bool applyConfigure();
    void afterBurst();
    void frame();

    WaylandConnection m_connection;
    WaylandGlobals m_globals{m_connection.display()};
    WaylandSeat m_seat{m_globals};
    std::optional<WaylandWindow> m_window;
    Platform* m_platform = nullptr;
    EventLoop m_loop;

    ScreenSize m_screen;
    Fonts m_fonts;
    Renderer m_renderer{m_fonts};
    FrameBuffers m_buffers;
    bool m_ready = false;        // fonts checked, frames may be shown
    bool m_frameWaiting = false; // a frame is due but both buffers are held
};

bool WaylandBackend::start() {
    m_globals.seatBound = [this](wl_seat* seat) { m_seat.bind(seat); };
    m_globals.outputGone = [this](wl_output* output) {
        if (m_window) {
            m_window->outputGone(output);
        }
    };
    // Globals first, then what they tell about themselves (output scales).
    if (!m_connection.roundtrip(answerMs) || !m_connection.roundtrip(answerMs) ||
        !m_globals.complete()) {
        return false;
    }
    m_window.emplace(m_globals);
    while (!m_window->configured()) {
        if (!m_connection.roundtrip(answerMs)) {
            return false;
        }
    }
    applyConfigure();
    return m_screen.known();
}

// A new size or scale is a new screen, covered by new buffers and drawn
// whole.
bool WaylandBackend::applyConfigure() {
    const ScreenSize next = m_window->screen(m_screen);
    if (next == m_screen) {
        return false;
    }
    m_screen = next;
    m_buffers.clear();
    m_renderer.invalidate();
    m_seat.setScale(next.scale);
    return true;
}

// The work that follows a burst of events.
void WaylandBackend::afterBurst() {
    if (m_window->closed()) {
        end();
    }
    const bool resized = m_window->changed() && applyConfigure();
    if (resized && m_ready) {
        m_platform->screenChanged(); // laid out again and drawn whole
    } else if (resized || m_frameWaiting || m_window->commitWanted()) {
        frame();
    }
    // Whether a pending enter counts is known once its burst is read.
    m_seat.burstEnd(resized, m_screen.logicalW, m_screen.logicalH);
    m_seat.updatePointer();
}

void WaylandBackend::present(const Window&) {
    if (m_ready) {
        frame();
    }
}

// Draws what changed into a buffer the compositor does not hold, damages
// exactly that and commits. With both held the frame waits for a release;
// the renderer still compares with the last frame it drew, so nothing is
// lost.
void WaylandBackend::frame() {
    if (!m_buffers.made()) {
        m_buffers.make(m_globals.shm, m_screen.width(), m_screen.height());
    }
    BufferPair& pair = m_buffers.pair;
    const std::optional<int> free = pair.acquire();
    m_frameWaiting = !free;
    if (!free) {
        return;
    }
    const int i = *free;
    SDL_Surface* buffer = m_buffers.surface(i);
    if (const std::optional<int> newest = pair.newest(); newest && *newest != i) {
        copyRects(m_buffers.surface(*newest), buffer, pair.behind(i));
    }
    SDL_Surface* target = m_buffers.target();
    target->pixels = buffer->pixels;
    const std::span<const SDL_Rect> rects =
        m_renderer.draw(m_platform->window(), m_platform->scale(), target);
    wl_surface* surface = m_window->surface();
    if (rects.empty() && pair.newest()) {
        if (m_window->commitWanted()) {
            m_window->commit();
        }
        return;
    }
    pair.drawn(i, rects, m_screen.width(), m_screen.height());
    wl_surface_set_buffer_scale(surface, m_screen.scale);
    wl_surface_attach(surface, m_buffers.buffer(i), 0, 0);
    for (const SDL_Rect& r : rects) {
        wl_surface_damage_buffer(surface, r.x, r.y, r.w, r.h);
    }
    m_window->commit();
    m_seat.updatePointer();
}

void WaylandBackend::run(Platform& platform) {
    m_platform = &platform;
    loadProgram(platform, m_fonts);
    m_seat.attach(platform, m_window->surface());
    m_ready = true;
    frame();
    m_connection.afterBurst = [this] { afterBurst(); };
    m_connection.onTick = [&platform] { platform.tick(); };
    runLoop(m_loop, m_connection, platform);
}

// xdg-shell has no window icon and the pointer hides as a null cursor:
// the art is not needed here.
std::unique_ptr<DesktopBackend> openWaylandBackend(const DesktopArt&) {
    wl_display* display = WaylandConnection::connect();
    if (!display) {
        return nullptr;
    }
    auto backend = std::make_unique<WaylandBackend>(display);
    if (!backend->start()) {
        return nullptr;
    }
    return backend;
}

} // namespace tobik::platform
