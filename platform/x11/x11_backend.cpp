#include "platform/x11/x11_backend.h"

#include <cstdlib>

#include "platform/desktop/startup.h"
#include "platform/x11/x11_host_window.h"
#include "platform/x11/x11_own_window.h"

namespace tobik::platform {

namespace {

std::unique_ptr<X11Window> openWindow(X11Connection& connection, const DesktopArt& art,
                                      const std::optional<HostWindow>& host) {
    if (host) {
        return std::make_unique<X11HostWindow>(connection, *host);
    }
    return std::make_unique<X11OwnWindow>(connection, art);
}

} // namespace

X11Backend::X11Backend(DesktopArt art, const std::optional<HostWindow>& host)
    : m_window(openWindow(m_connection, art, host)) {
    m_canvas = std::make_unique<X11Canvas>(m_connection, m_window->visual(), m_window->id());
    m_pixmaps = std::make_unique<X11Pixmaps>(m_connection, m_window->visual(), m_window->id());
}

X11Backend::~X11Backend() = default;

void X11Backend::cover() {
    m_window->cover();
    if (xcb_flush(m_connection.get()) <= 0) {
        lost();
    }
}

// The canvas's pixels are made for the first frame, which the load handler
// draws once the fonts are open and fontconfig is let go of: its caches and
// the frame are never mapped together, and a screen too large for the
// memory left fails here, with one line, rather than inside fontconfig.
void X11Backend::present(const Window& window) {
    if (!m_canvas->surface()) {
        m_canvas->resize(m_window->area().w, m_window->area().h);
    }
    const std::span<const PixelRect> rects =
        m_renderer.draw(window, m_platform->scale(), m_canvas->surface(), remote());
    if (m_window->shown()) {
        for (const PixelRect& r : rects) {
            sent(m_canvas->put(r));
        }
    }
    sent(m_pixmaps->firstPaint());
}

void X11Backend::sent(unsigned sequence) {
    if (sequence && !m_firstPut) {
        m_firstPut = sequence;
    }
}

// A host's window shows what the host drew: it is filled black first. The
// load handler then draws the scene on a new, black canvas, and it is put
// as it is drawn.
void X11Backend::run(Platform& platform) {
    m_platform = &platform;
    m_renderer.blank();
    if (!m_window->paintsBlack()) {
        m_canvas->clear();
    }
    loadProgram(platform, m_fonts);
    m_window->show(platform.window());
    runLoop(m_loop, *this, platform);
}

int X11Backend::fd() const {
    return xcb_get_file_descriptor(m_connection.get());
}

// What xcb holds: collecting a reply, or a screen change's round trips,
// can read events off the socket into its queue, so the queue is looked at
// last, until it is empty.
void X11Backend::drain() {
    handleQueued();
}

bool X11Backend::handleQueued() {
    bool any = false;
    for (;;) {
        if (m_window->settle()) {
            resized();
            any = true;
        }
        xcb_generic_event_t* event = xcb_poll_for_queued_event(m_connection.get());
        if (!event) {
            break;
        }
        dispatch(event);
        std::free(event);
        any = true;
    }
    if (m_connection.broken()) {
        lost();
    }
    return any;
}

// xcb's flush also reads what the server sent while it waited to write:
// that is handled too, and what handling it asked for sent, until nothing
// is left either way.
bool X11Backend::flush() {
    do {
        if (xcb_flush(m_connection.get()) <= 0) {
            lost();
        }
    } while (handleQueued());
    // Once the first frame of a canvas has gone out.
    if (!m_populated && m_canvas->surface()) {
        m_canvas->populate();
        m_populated = true;
    }
    return true;
}

void X11Backend::read(bool readable) {
    if (!readable) {
        return;
    }
    if (xcb_generic_event_t* event = xcb_poll_for_event(m_connection.get())) {
        dispatch(event);
        std::free(event);
    }
    handleQueued();
}

void X11Backend::tick() {
    m_platform->tick();
    m_window->tick(*m_platform);
}

void X11Backend::lost() {
    m_connection.lost();
}

void X11Backend::dispatch(const xcb_generic_event_t* event) {
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == 0) {
        m_window->failed(reinterpret_cast<const xcb_generic_error_t*>(event));
    } else if (type == XCB_EXPOSE) {
        const auto* e = reinterpret_cast<const xcb_expose_event_t*>(event);
        const bool black =
            m_window->paintsBlack() && (!m_firstPut || event->full_sequence < *m_firstPut);
        const PixelRect lost{e->x, e->y, e->width, e->height};
        if (m_window->shown() && e->window == m_window->id() && !black &&
            m_renderer.repaint(lost, m_canvas->surface(), remote())) {
            m_canvas->put(lost);
        }
    } else {
        m_window->handle(*m_platform, event);
    }
}

// The canvas follows the window's new size; the window is laid out again
// for it and all of it drawn.
void X11Backend::resized() {
    m_canvas->resize(m_window->area().w, m_window->area().h);
    m_populated = false;
    m_renderer.invalidate();
    m_platform->screenChanged();
}

} // namespace tobik::platform
