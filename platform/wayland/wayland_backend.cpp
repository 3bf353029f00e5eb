#include "platform/wayland/wayland_backend.h"

#include <optional>
#include <span>
#include <utility>

#include "platform/desktop/loop.h"
#include "platform/desktop/startup.h"
#include "platform/raster/fonts.h"
#include "platform/raster/renderer.h"
#include "platform/wayland/connection.h"
#include "platform/wayland/covers.h"
#include "platform/wayland/globals.h"
#include "platform/wayland/screen_size.h"
#include "platform/wayland/seat.h"
#include "platform/wayland/shm_buffers.h"
#include "platform/wayland/window.h"

namespace tobik::platform {

// Members are destroyed in reverse: every proxy before the connection.
class WaylandBackend final : public DesktopBackend, private LoopClient {
  public:
    explicit WaylandBackend(wl_display* display) : m_connection(display) {}

    // Binds the globals, waits for the window's first configure and learns
    // the output it is on; false when the compositor does not answer or
    // lacks what is needed.
    bool start();

    PixelFormat pictureFormat() const override { return frameFormat; }
    void cover() override;
    [[noreturn]] void run(Platform& platform) override;

    int screenWidthPx() override { return m_screen.width(); }
    int screenHeightPx() override { return m_screen.height(); }
    void present(const Window&) override;

  private:
    int fd() const override { return m_connection.fd(); }
    void drain() override {
        m_connection.drain([this] { afterBurst(); });
    }
    bool flush() override { return m_connection.flush(); }
    void read(bool readable) override { m_connection.read(readable); }
    void tick() override { m_platform->tick(); }
    [[noreturn]] void lost() override { m_connection.lost(); }

    bool applyConfigure();
    void afterBurst();
    bool drawCovers();
    void frame();
    void backFrames();
    void outputGone(wl_output* output);
    void makeWindow(wl_output* output);
    bool moveWindow();

    WaylandConnection m_connection;
    WaylandGlobals m_globals{m_connection.display()};
    WaylandSeat m_seat{m_globals};
    WaylandCovers m_covers{m_globals};
    std::optional<WaylandWindow> m_window;
    wl_output* m_windowOutput = nullptr; // where the window is, or is to be
    WaylandPtr<wl_buffer> m_black;       // the window's until its first frame
    bool m_spread = false;               // the window lies beyond its output: no covers
    bool m_coversDue = false;            // the outputs changed: covers to be made or dropped
    bool m_handover = false;  // the window moved: its output's cover stays until its first frame
    bool m_screenNew = false; // the window moved: its first configure makes a new screen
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
    m_globals.outputGone = [this](wl_output* output) { outputGone(output); };
    m_seat.isCover = [this](const wl_surface* s) { return m_covers.isCover(s); };
    // Globals first, then what they tell about themselves (output scales).
    if (!m_connection.roundtrip(serverAnswerMs) || !m_connection.roundtrip(serverAnswerMs) ||
        !m_globals.complete()) {
        return false;
    }
    makeWindow(nullptr);
    while (!m_window->configured()) {
        if (!m_connection.roundtrip(serverAnswerMs)) {
            return false;
        }
    }
    // Shown black, the window enters the output the compositor chose; its
    // scale and mode make the screen. A compositor that does not say is
    // taken to have chosen the first output. The black is of the logical
    // size, not one pixel stretched: a compositor may stretch that short of
    // the far edges.
    const int w = std::max(1, m_window->configureW());
    const int h = std::max(1, m_window->configureH());
    m_black = blackBuffer(m_globals.shm.get(), w, h);
    m_window->showBlack(m_black.get());
    for (int i = 0; i < 3 && !m_window->output(); ++i) {
        if (!m_connection.roundtrip(serverAnswerMs)) {
            return false;
        }
    }
    m_windowOutput = m_window->output();
    if (!m_windowOutput && !m_globals.outputs.empty()) {
        m_windowOutput = m_globals.outputs.front().output.get();
    }
    m_window->intend(m_windowOutput);
    applyConfigure();
    m_spread = m_window->spread();
    m_covers.cover(m_windowOutput, m_spread);
    m_globals.outputJoined = false;
    return m_screen.known();
}

void WaylandBackend::makeWindow(wl_output* output) {
    m_window.emplace(m_globals, output);
    m_window->intend(output);
    m_seat.setWindow(m_window->surface());
}

void WaylandBackend::outputGone(wl_output* output) {
    if (m_window) {
        m_window->outputGone(output);
    }
    m_covers.outputGone(output);
    if (output == m_windowOutput) {
        m_windowOutput = nullptr;
    }
}

// The window's layer surface went with its output: the window is made anew
// on another output, whose cover goes, and laid out for it. False while
// there is no output to go to.
bool WaylandBackend::moveWindow() {
    m_window.reset();
    m_seat.setWindow(nullptr);
    m_buffers.clear();
    // A new screen, whatever its size; the walk keeps the old one until it
    // is known.
    m_screenNew = true;
    m_windowOutput = nullptr;
    for (const WaylandOutput& o : m_globals.outputs) {
        if (o.done && !o.going) {
            m_windowOutput = o.output.get();
            break;
        }
    }
    if (!m_windowOutput) {
        return false;
    }
    makeWindow(m_windowOutput);
    m_spread = false;
    m_handover = true;
    return true;
}

// A new size or scale is a new screen, covered by new buffers and drawn
// whole.
bool WaylandBackend::applyConfigure() {
    const ScreenSize next = m_window->screen(m_screen);
    const bool moved = std::exchange(m_screenNew, false);
    if (next == m_screen && !moved) {
        return false;
    }
    m_screen = next;
    m_buffers.clear();
    m_renderer.invalidate();
    m_window->setViewport(next);
    m_seat.setScale(static_cast<float>(next.width()) / static_cast<float>(next.logicalW),
                    next.scale);
    return true;
}

// The covers on the outputs the window is not on, as the compositor has it
// now; true when a drawn cover changed size.
bool WaylandBackend::drawCovers() {
    m_coversDue = std::exchange(m_globals.outputJoined, false) || m_coversDue;
    if (m_window && m_window->output() && m_window->output() != m_windowOutput) {
        m_windowOutput = m_window->output(); // the compositor moved the toplevel
        m_coversDue = true;
    }
    if (m_window && m_window->spread() != m_spread) {
        m_spread = !m_spread; // the compositor laid the toplevel over more outputs, or fewer
        m_coversDue = true;
    }
    if (m_coversDue && !m_handover) {
        m_covers.cover(m_windowOutput, m_spread);
        m_coversDue = false;
    }
    return m_covers.draw();
}

// The work that follows a burst of events.
void WaylandBackend::afterBurst() {
    if (m_window && m_window->closed()) {
        if (!m_window->onOverlay()) {
            end(); // the compositor asked the toplevel to close
        }
        if (WaylandOutput* o = m_globals.output(m_windowOutput)) {
            o->going = true; // its layer surface was taken down
        }
        moveWindow();
    } else if (!m_window && !m_globals.outputs.empty()) {
        moveWindow(); // an output came after the last one went
    }
    const bool coverResized = drawCovers();
    if (m_covers.closeAsked()) {
        end();
    }
    if (!m_window || !m_window->configured()) {
        return;
    }
    const bool resized = m_window->changed() && applyConfigure();
    if (resized && m_ready) {
        m_platform->screenChanged(); // laid out again and drawn whole
    } else if (resized || m_frameWaiting || m_window->commitWanted()) {
        frame();
    }
    // Whether a pending enter counts is known once its burst is read.
    m_seat.burstEnd(resized, m_screen.logicalW, m_screen.logicalH, coverResized);
    m_seat.updatePointer();
}

void WaylandBackend::present(const Window&) {
    if (m_ready && m_window && m_window->configured()) {
        frame();
    }
}

// Draws what changed into a buffer the compositor does not hold, damages
// exactly that and commits. With both held the frame waits for a release;
// the renderer still compares with the last frame it drew, so nothing is
// lost.
void WaylandBackend::frame() {
    const bool fresh = !m_buffers.made();
    if (fresh) {
        m_buffers.make(m_globals.shm.get(), m_screen.width(), m_screen.height());
        // Surface state: it holds for every commit until the next new screen.
        wl_surface_set_buffer_scale(m_window->surface(), m_screen.bufferScale());
    }
    BufferPair& pair = m_buffers.pair;
    const std::optional<int> free = pair.acquire();
    m_frameWaiting = !free;
    if (!free) {
        return;
    }
    // Before the drawing: the last frame's release has been read by now, so
    // what the socket holds is news.
    if (!fresh) {
        backFrames();
    }
    const int i = *free;
    const Surface& buffer = m_buffers.surface(i);
    if (const std::optional<int> newest = pair.newest(); newest && *newest != i) {
        copyRects(m_buffers.surface(*newest), buffer, pair.behind(i));
    }
    const std::span<const PixelRect> rects =
        m_renderer.draw(m_platform->window(), m_platform->scale(), buffer);
    wl_surface* surface = m_window->surface();
    if (rects.empty() && pair.newest()) {
        if (m_window->commitWanted()) {
            m_window->commit();
        }
        return;
    }
    pair.drawn(i, rects, m_screen.width(), m_screen.height());
    wl_surface_attach(surface, m_buffers.buffer(i), 0, 0);
    // The first buffer of a screen replaces the black one, whatever the
    // compositor made of that: all of it is new.
    if (fresh) {
        wl_surface_damage_buffer(surface, 0, 0, INT32_MAX, INT32_MAX);
    } else {
        for (const PixelRect& r : rects) {
            wl_surface_damage_buffer(surface, r.x, r.y, r.w, r.h);
        }
    }
    m_window->commit();
    if (std::exchange(m_handover, false)) {
        // After the frame in the same flush: the output never shows the desktop.
        m_covers.cover(m_windowOutput, m_spread);
        m_coversDue = false;
    }
    m_seat.updatePointer();
    if (fresh) {
        m_connection.flush(); // the new screen shown first
        backFrames();
    }
}

// Both frames backed with memory in the first frames of a screen, some
// milliseconds at 4K in all: the ticks after them take no page fault for
// each part of the screen the scene moves into. In steps, each of which
// input waits at most, and at most 16 a frame.
void WaylandBackend::backFrames() {
    constexpr std::size_t step = std::size_t{1} << 20;
    // Once all is backed, a frame asks nothing of the socket.
    for (int i = 0; i < 16 && !m_buffers.backed() && m_connection.nothingWaits(); ++i) {
        if (!m_buffers.backSome(step)) {
            return;
        }
    }
}

// The window was committed black in start(); on the layer shell the covers
// of the other outputs are drawn too, once the compositor has configured
// them. Toplevel covers wait for the loop: a compositor may yet lay the
// window over every output (cage), and a cover drawn meanwhile would
// stand over part of the scene.
void WaylandBackend::cover() {
    if (m_window && m_window->onOverlay() && m_globals.outputs.size() > 1 &&
        m_connection.roundtrip(serverAnswerMs) && !m_window->closed()) {
        drawCovers();
    }
    m_connection.flush();
}

// The frame buffers are new, all zero: black.
void WaylandBackend::run(Platform& platform) {
    m_platform = &platform;
    m_renderer.blank();
    loadProgram(platform, m_fonts);
    m_seat.attach(platform);
    m_ready = true;
    frame();
    runLoop(m_loop, *this, platform);
}

// Neither shell has a window icon and the pointer hides as a null cursor:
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
