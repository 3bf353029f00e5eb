#include "platform/wayland/wayland_backend.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <wayland-client.h>
#include <wayland-cursor.h>
#include <xkbcommon/xkbcommon.h>

#include "platform/desktop/clock.h"
#include "platform/desktop/keys.h"
#include "platform/desktop/loop.h"
#include "platform/raster/fonts.h"
#include "platform/raster/renderer.h"
#include "platform/raster/surface.h"
#include "platform/wayland/arrow.h"
#include "platform/wayland/buffer_pair.h"
#include "platform/wayland/pointer_reports.h"
#include "xdg-shell-client-protocol.h"

namespace tobik::platform {

namespace {

constexpr Uint32 bufferFormat = SDL_PIXELFORMAT_XRGB8888;
constexpr float twipsPerPx = 15;
// How long the compositor may take to answer at start-up.
constexpr int answerMs = 2000;

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

int anonymousFile(std::size_t size) {
    const int fd = memfd_create("tobik", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) {
        return -1;
    }
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

struct Output {
    wl_output* output = nullptr;
    std::uint32_t name = 0;
    int scale = 1;
    int modeW = 0, modeH = 0;
};

// The two frame buffers: one memfd mapping, one wl_buffer and one SDL
// surface over it for each. Frames are drawn through `target`, pointed at
// the buffer in turn: SDL prepares a blit for one destination surface, and
// alternating between two would prepare (and allocate) it anew every time.
struct ShmBuffers {
    void* data = MAP_FAILED;
    std::size_t size = 0;
    std::array<wl_buffer*, 2> buffers{};
    std::array<SurfacePtr, 2> surfaces;
    SurfacePtr target;

    ShmBuffers() = default;
    ShmBuffers(const ShmBuffers&) = delete;
    ShmBuffers& operator=(const ShmBuffers&) = delete;
    ~ShmBuffers() { clear(); }

    void clear() {
        target.reset();
        for (auto& s : surfaces) {
            s.reset();
        }
        for (auto& b : buffers) {
            if (b) {
                wl_buffer_destroy(b);
                b = nullptr;
            }
        }
        if (data != MAP_FAILED) {
            munmap(data, size);
            data = MAP_FAILED;
        }
    }
};

} // namespace

class WaylandBackend final : public DesktopBackend {
  public:
    explicit WaylandBackend(wl_display* display) : m_display(display) {}
    ~WaylandBackend() override;
    WaylandBackend(const WaylandBackend&) = delete;
    WaylandBackend& operator=(const WaylandBackend&) = delete;

    // Binds the globals and waits for the window's first configure; false
    // when the compositor does not answer or lacks what is needed.
    bool start();

    Uint32 pictureFormat() const override { return bufferFormat; }
    [[noreturn]] void run(Platform& platform) override;

    int screenWidthPx() override { return m_width; }
    int screenHeightPx() override { return m_height; }
    void present(const Window& window) override;

  private:
    bool roundtrip(int timeoutMs);
    [[noreturn]] void lost();
    int wantedScale() const;
    bool applyConfigure();
    bool makeBuffers();
    void frame();
    void updatePointer(bool force);
    void pointerMoved(SurfacePoint at);
    float twipsOf(std::int32_t fixed) const {
        return static_cast<float>(wl_fixed_to_double(fixed)) * static_cast<float>(m_scale) *
               twipsPerPx;
    }
    void makeArrow();
    void setSeatCapabilities(std::uint32_t caps);
    void setKeymap(std::uint32_t format, int fd, std::uint32_t size);

    static const wl_registry_listener registryListener;
    static const wl_output_listener outputListener;
    static const xdg_wm_base_listener wmBaseListener;
    static const wl_surface_listener surfaceListener;
    static const xdg_surface_listener xdgSurfaceListener;
    static const xdg_toplevel_listener toplevelListener;
    static const wl_buffer_listener bufferListener;
    static const wl_seat_listener seatListener;
    static const wl_keyboard_listener keyboardListener;
    static const wl_pointer_listener pointerListener;

    wl_display* m_display;
    Platform* m_platform = nullptr;
    EventLoop m_loop;

    wl_registry* m_registry = nullptr;
    wl_compositor* m_compositor = nullptr;
    wl_shm* m_shm = nullptr;
    xdg_wm_base* m_wmBase = nullptr;
    wl_seat* m_seat = nullptr;
    std::vector<Output> m_outputs;
    std::vector<wl_output*> m_entered;

    wl_surface* m_surface = nullptr;
    xdg_surface* m_xdgSurface = nullptr;
    xdg_toplevel* m_toplevel = nullptr;
    bool m_configured = false;
    bool m_closed = false;
    int m_pendingW = 0, m_pendingH = 0; // logical, from the last configure
    int m_logicalW = 0, m_logicalH = 0;
    int m_scale = 1;
    int m_width = 0, m_height = 0; // buffer pixels: the screen tobik lays out
    bool m_sizeChanged = false;
    bool m_commitWanted = false;

    Fonts m_fonts;
    Renderer m_renderer{m_fonts};
    ShmBuffers m_shmBuffers;
    BufferPair m_pair;
    bool m_ready = false;        // fonts checked, frames may be shown
    bool m_frameWaiting = false; // a frame is due but both buffers are held

    wl_keyboard* m_keyboard = nullptr;
    xkb_context* m_xkb = nullptr;
    xkb_keymap* m_keymap = nullptr;
    xkb_state* m_xkbState = nullptr;

    wl_pointer* m_pointer = nullptr;
    std::uint32_t m_enterSerial = 0;
    bool m_inside = false;
    std::optional<Pointer> m_shape;
    WaylandPointerReports m_reports{[this](SurfacePoint at) { pointerMoved(at); }};
    wl_cursor_theme* m_theme = nullptr;
    int m_themeScale = 0;
    wl_surface* m_arrowSurface = nullptr;
    wl_buffer* m_arrowBuffer = nullptr; // the built-in arrow's, when used
    int m_arrowHotX = 0, m_arrowHotY = 0;
};

// --- globals ---------------------------------------------------------------

const wl_registry_listener WaylandBackend::registryListener = {
    [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
       std::uint32_t version) {
        auto* self = static_cast<WaylandBackend*>(data);
        const auto bind = [&](const wl_interface* iface, std::uint32_t most) {
            return wl_registry_bind(registry, name, iface, std::min(version, most));
        };
        if (std::strcmp(interface, wl_compositor_interface.name) == 0 && !self->m_compositor) {
            self->m_compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
        } else if (std::strcmp(interface, wl_shm_interface.name) == 0 && !self->m_shm) {
            self->m_shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
        } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0 && !self->m_wmBase) {
            self->m_wmBase = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 2));
            xdg_wm_base_add_listener(self->m_wmBase, &wmBaseListener, self);
        } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->m_seat) {
            self->m_seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
            wl_seat_add_listener(self->m_seat, &seatListener, self);
        } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
            Output o;
            o.name = name;
            o.output = static_cast<wl_output*>(bind(&wl_output_interface, 2));
            self->m_outputs.push_back(o);
            wl_output_add_listener(o.output, &outputListener, self);
        }
    },
    [](void* data, wl_registry*, std::uint32_t name) {
        auto* self = static_cast<WaylandBackend*>(data);
        const auto gone = std::find_if(self->m_outputs.begin(), self->m_outputs.end(),
                                       [&](const Output& o) { return o.name == name; });
        if (gone != self->m_outputs.end()) {
            std::erase(self->m_entered, gone->output);
            wl_output_destroy(gone->output);
            self->m_outputs.erase(gone);
            self->m_sizeChanged = true; // the scale may follow another output now
        }
    }};

const wl_output_listener WaylandBackend::outputListener = {
    [](void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
       const char*, const char*, std::int32_t) {},
    [](void* data, wl_output* output, std::uint32_t flags, std::int32_t w, std::int32_t h,
       std::int32_t) {
        auto* self = static_cast<WaylandBackend*>(data);
        for (Output& o : self->m_outputs) {
            if (o.output == output && (flags & WL_OUTPUT_MODE_CURRENT)) {
                o.modeW = w;
                o.modeH = h;
            }
        }
    },
    [](void* data, wl_output*) { static_cast<WaylandBackend*>(data)->m_sizeChanged = true; },
    [](void* data, wl_output* output, std::int32_t scale) {
        for (Output& o : static_cast<WaylandBackend*>(data)->m_outputs) {
            if (o.output == output) {
                o.scale = std::max(1, scale);
            }
        }
    },
    [](void*, wl_output*, const char*) {},
    [](void*, wl_output*, const char*) {}};

const xdg_wm_base_listener WaylandBackend::wmBaseListener = {
    [](void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }};

// --- the window ------------------------------------------------------------

const wl_surface_listener WaylandBackend::surfaceListener = {
    [](void* data, wl_surface*, wl_output* output) {
        auto* self = static_cast<WaylandBackend*>(data);
        self->m_entered.push_back(output);
        self->m_sizeChanged = true;
    },
    [](void* data, wl_surface*, wl_output* output) {
        auto* self = static_cast<WaylandBackend*>(data);
        std::erase(self->m_entered, output);
        self->m_sizeChanged = true;
    }};

const xdg_surface_listener WaylandBackend::xdgSurfaceListener = {
    [](void* data, xdg_surface* surface, std::uint32_t serial) {
        auto* self = static_cast<WaylandBackend*>(data);
        xdg_surface_ack_configure(surface, serial);
        self->m_configured = true;
        self->m_sizeChanged = true;
        // The acknowledgement takes effect with the next commit.
        self->m_commitWanted = true;
    }};

const xdg_toplevel_listener WaylandBackend::toplevelListener = {
    [](void* data, xdg_toplevel*, std::int32_t w, std::int32_t h, wl_array*) {
        auto* self = static_cast<WaylandBackend*>(data);
        self->m_pendingW = w;
        self->m_pendingH = h;
    },
    [](void* data, xdg_toplevel*) { static_cast<WaylandBackend*>(data)->m_closed = true; },
    [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {},
    [](void*, xdg_toplevel*, wl_array*) {}};

const wl_buffer_listener WaylandBackend::bufferListener = {[](void* data, wl_buffer* buffer) {
    auto* self = static_cast<WaylandBackend*>(data);
    for (int i = 0; i < 2; ++i) {
        if (self->m_shmBuffers.buffers[static_cast<std::size_t>(i)] == buffer) {
            self->m_pair.released(i);
        }
    }
}};

WaylandBackend::~WaylandBackend() {
    m_shmBuffers.clear();
    if (m_xkbState) {
        xkb_state_unref(m_xkbState);
    }
    if (m_keymap) {
        xkb_keymap_unref(m_keymap);
    }
    if (m_xkb) {
        xkb_context_unref(m_xkb);
    }
    if (m_theme) {
        wl_cursor_theme_destroy(m_theme);
    }
    // Only a start that failed gets here: free the proxies made so far.
    auto destroy = [](auto* proxy) {
        if (proxy) {
            wl_proxy_destroy(reinterpret_cast<wl_proxy*>(proxy));
        }
    };
    destroy(m_toplevel);
    destroy(m_xdgSurface);
    destroy(m_surface);
    destroy(m_keyboard);
    destroy(m_pointer);
    destroy(m_seat);
    for (const Output& o : m_outputs) {
        destroy(o.output);
    }
    destroy(m_wmBase);
    destroy(m_shm);
    destroy(m_compositor);
    destroy(m_registry);
    wl_display_disconnect(m_display);
}

// wl_display_roundtrip with a limit, so that a compositor that never answers
// does not hang the start.
bool WaylandBackend::roundtrip(int timeoutMs) {
    bool done = false;
    static const wl_callback_listener doneListener = {
        [](void* data, wl_callback* cb, std::uint32_t) {
            *static_cast<bool*>(data) = true;
            wl_callback_destroy(cb);
        }};
    wl_callback* cb = wl_display_sync(m_display);
    wl_callback_add_listener(cb, &doneListener, &done);
    const auto fail = [&] {
        if (!done) {
            wl_callback_destroy(cb);
        }
        return false;
    };
    const std::uint64_t until = static_cast<std::uint64_t>(EventLoop::nowMs() + timeoutMs);
    while (!done) {
        while (wl_display_prepare_read(m_display) != 0) {
            if (wl_display_dispatch_pending(m_display) < 0) {
                return fail();
            }
        }
        if (done) {
            wl_display_cancel_read(m_display);
            break;
        }
        wl_display_flush(m_display);
        const auto now = static_cast<std::uint64_t>(EventLoop::nowMs());
        pollfd fd{wl_display_get_fd(m_display), POLLIN, 0};
        const int n = now >= until ? 0 : poll(&fd, 1, static_cast<int>(until - now));
        if (n <= 0) {
            wl_display_cancel_read(m_display);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return fail();
        }
        if (wl_display_read_events(m_display) < 0 || wl_display_dispatch_pending(m_display) < 0) {
            return fail();
        }
    }
    return true;
}

bool WaylandBackend::start() {
    m_xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &registryListener, this);
    // Globals first, then what they tell about themselves (output scales).
    if (!roundtrip(answerMs) || !roundtrip(answerMs)) {
        return false;
    }
    if (!m_compositor || !m_shm || !m_wmBase || !m_xkb) {
        return false;
    }
    m_surface = wl_compositor_create_surface(m_compositor);
    wl_surface_add_listener(m_surface, &surfaceListener, this);
    m_xdgSurface = xdg_wm_base_get_xdg_surface(m_wmBase, m_surface);
    xdg_surface_add_listener(m_xdgSurface, &xdgSurfaceListener, this);
    m_toplevel = xdg_surface_get_toplevel(m_xdgSurface);
    xdg_toplevel_add_listener(m_toplevel, &toplevelListener, this);
    xdg_toplevel_set_title(m_toplevel, "tobik");
    xdg_toplevel_set_app_id(m_toplevel, "tobik");
    xdg_toplevel_set_fullscreen(m_toplevel, nullptr);
    wl_surface_commit(m_surface);
    while (!m_configured) {
        if (!roundtrip(answerMs)) {
            return false;
        }
    }
    applyConfigure();
    m_commitWanted = false;
    if (m_width <= 0 || m_height <= 0) {
        return false;
    }
    return true;
}

// The buffer scale: the highest of the outputs the window is on, or before
// it is on any, of all outputs.
int WaylandBackend::wantedScale() const {
    int scale = 1;
    for (const Output& o : m_outputs) {
        if (m_entered.empty() ||
            std::find(m_entered.begin(), m_entered.end(), o.output) != m_entered.end()) {
            scale = std::max(scale, o.scale);
        }
    }
    return scale;
}

// Takes the size of the last configure and the scale of the outputs: a
// change is a new screen, covered by new buffers and drawn whole.
bool WaylandBackend::applyConfigure() {
    m_sizeChanged = false;
    int w = m_pendingW, h = m_pendingH;
    const int scale = wantedScale();
    if (w <= 0 || h <= 0) {
        // The compositor leaves the size to tobik: the output's.
        w = m_logicalW;
        h = m_logicalH;
        for (const Output& o : m_outputs) {
            if (w <= 0 || h <= 0) {
                w = o.modeW / o.scale;
                h = o.modeH / o.scale;
            }
        }
    }
    if (w <= 0 || h <= 0 || (w == m_logicalW && h == m_logicalH && scale == m_scale)) {
        return false;
    }
    m_logicalW = w;
    m_logicalH = h;
    m_scale = scale;
    m_width = w * scale;
    m_height = h * scale;
    m_shmBuffers.clear();
    m_pair.reset();
    m_renderer.invalidate();
    if (m_themeScale != scale && m_arrowSurface) {
        makeArrow();
    }
    return true;
}

bool WaylandBackend::makeBuffers() {
    const int stride = m_width * 4;
    const std::size_t one = static_cast<std::size_t>(stride) * static_cast<std::size_t>(m_height);
    const int fd = anonymousFile(one * 2);
    if (fd < 0) {
        return false;
    }
    void* data = mmap(nullptr, one * 2, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        close(fd);
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(m_shm, fd, static_cast<std::int32_t>(one * 2));
    close(fd);
    m_shmBuffers.data = data;
    m_shmBuffers.size = one * 2;
    for (std::size_t i = 0; i < 2; ++i) {
        m_shmBuffers.buffers[i] =
            wl_shm_pool_create_buffer(pool, static_cast<std::int32_t>(one * i), m_width, m_height,
                                      stride, WL_SHM_FORMAT_XRGB8888);
        wl_buffer_add_listener(m_shmBuffers.buffers[i], &bufferListener, this);
        m_shmBuffers.surfaces[i].reset(
            SDL_CreateRGBSurfaceWithFormatFrom(static_cast<unsigned char*>(data) + one * i, m_width,
                                               m_height, 32, stride, bufferFormat));
    }
    wl_shm_pool_destroy(pool);
    m_shmBuffers.target.reset(
        SDL_CreateRGBSurfaceWithFormatFrom(data, m_width, m_height, 32, stride, bufferFormat));
    return m_shmBuffers.surfaces[0] && m_shmBuffers.surfaces[1] && m_shmBuffers.target;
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
    if (!m_shmBuffers.buffers[0] && !makeBuffers()) {
        std::fprintf(stderr, "tobik: cannot make a %dx%d frame buffer\n", m_width, m_height);
        std::_Exit(1);
    }
    const std::optional<int> free = m_pair.acquire();
    if (!free) {
        m_frameWaiting = true;
        return;
    }
    m_frameWaiting = false;
    const int i = *free;
    const auto slot = static_cast<std::size_t>(i);
    SDL_Surface* buffer = m_shmBuffers.surfaces[slot].get();
    if (const std::optional<int> newest = m_pair.newest(); newest && *newest != i) {
        copyRects(m_shmBuffers.surfaces[static_cast<std::size_t>(*newest)].get(), buffer,
                  m_pair.behind(i));
    }
    SDL_Surface* target = m_shmBuffers.target.get();
    target->pixels = buffer->pixels;
    const std::span<const SDL_Rect> rects =
        m_renderer.draw(m_platform->window(), twipsPerPx, target);
    if (rects.empty() && m_pair.newest()) {
        if (m_commitWanted) {
            wl_surface_commit(m_surface); // acknowledges a configure
            m_commitWanted = false;
        }
        return;
    }
    m_pair.drawn(i, rects, m_width, m_height);
    wl_surface_set_buffer_scale(m_surface, m_scale);
    wl_surface_attach(m_surface, m_shmBuffers.buffers[slot], 0, 0);
    for (const SDL_Rect& r : rects) {
        wl_surface_damage_buffer(m_surface, r.x, r.y, r.w, r.h);
    }
    wl_surface_commit(m_surface);
    m_commitWanted = false;
    updatePointer(false);
}

// --- input -----------------------------------------------------------------

const wl_seat_listener WaylandBackend::seatListener = {
    [](void* data, wl_seat*, std::uint32_t caps) {
        static_cast<WaylandBackend*>(data)->setSeatCapabilities(caps);
    },
    [](void*, wl_seat*, const char*) {}};

// Keyboards and pointers join and leave the seat: each time the seat's
// wl_keyboard and wl_pointer are let go or taken again.
void WaylandBackend::setSeatCapabilities(std::uint32_t caps) {
    const bool keyboard = (caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    const bool pointer = (caps & WL_SEAT_CAPABILITY_POINTER) != 0;
    const bool canRelease = wl_seat_get_version(m_seat) >= WL_KEYBOARD_RELEASE_SINCE_VERSION;
    if (keyboard && !m_keyboard) {
        m_keyboard = wl_seat_get_keyboard(m_seat);
        wl_keyboard_add_listener(m_keyboard, &keyboardListener, this);
    } else if (!keyboard && m_keyboard) {
        canRelease ? wl_keyboard_release(m_keyboard) : wl_keyboard_destroy(m_keyboard);
        m_keyboard = nullptr;
        if (m_xkbState) {
            xkb_state_unref(m_xkbState);
            m_xkbState = nullptr;
        }
    }
    if (pointer && !m_pointer) {
        m_pointer = wl_seat_get_pointer(m_seat);
        wl_pointer_add_listener(m_pointer, &pointerListener, this);
        m_reports.deviceJoined();
    } else if (!pointer && m_pointer) {
        canRelease ? wl_pointer_release(m_pointer) : wl_pointer_destroy(m_pointer);
        m_pointer = nullptr;
        m_inside = false;
        m_shape.reset();
    }
}

// A new keymap (a keyboard joined, or another one typed) replaces the old
// one; the state starts afresh, the next modifiers event fills it.
void WaylandBackend::setKeymap(std::uint32_t format, int fd, std::uint32_t size) {
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || size == 0) {
        close(fd);
        return;
    }
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (text == MAP_FAILED) {
        return;
    }
    xkb_keymap* keymap = xkb_keymap_new_from_buffer(
        m_xkb, static_cast<const char*>(text), strnlen(static_cast<const char*>(text), size),
        XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    munmap(text, size);
    if (!keymap) {
        return;
    }
    xkb_state* state = xkb_state_new(keymap);
    if (!state) {
        xkb_keymap_unref(keymap);
        return;
    }
    if (m_xkbState) {
        xkb_state_unref(m_xkbState);
    }
    if (m_keymap) {
        xkb_keymap_unref(m_keymap);
    }
    m_keymap = keymap;
    m_xkbState = state;
}

// A press that types a character (keys.h) is a key press; releases, keys
// already down on entry and repeats are nothing (tobik repeats no key).
const wl_keyboard_listener WaylandBackend::keyboardListener = {
    [](void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
        static_cast<WaylandBackend*>(data)->setKeymap(format, fd, size);
    },
    [](void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {},
    [](void*, wl_keyboard*, std::uint32_t, wl_surface*) {},
    [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key,
       std::uint32_t state) {
        auto* self = static_cast<WaylandBackend*>(data);
        if (state != WL_KEYBOARD_KEY_STATE_PRESSED || !self->m_xkbState || !self->m_platform) {
            return;
        }
        // Evdev codes are 8 below the keymap's.
        if (const auto c = typedCharacter(self->m_xkbState, key + 8)) {
            self->m_platform->keyPress(*c);
        }
    },
    [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
       std::uint32_t locked, std::uint32_t group) {
        auto* self = static_cast<WaylandBackend*>(data);
        if (self->m_xkbState) {
            xkb_state_update_mask(self->m_xkbState, depressed, latched, locked, 0, 0, group);
        }
    },
    [](void*, wl_keyboard*, std::int32_t, std::int32_t) {}};

const wl_pointer_listener WaylandBackend::pointerListener = {
    [](void* data, wl_pointer*, std::uint32_t serial, wl_surface* surface, wl_fixed_t sx,
       wl_fixed_t sy) {
        auto* self = static_cast<WaylandBackend*>(data);
        if (surface != self->m_surface) {
            return;
        }
        self->m_enterSerial = serial;
        self->m_inside = true;
        self->m_shape.reset();
        self->m_reports.enter({sx, sy});
        self->updatePointer(true);
    },
    [](void* data, wl_pointer*, std::uint32_t, wl_surface*) {
        auto* self = static_cast<WaylandBackend*>(data);
        self->m_reports.leave();
        self->m_inside = false;
        self->m_shape.reset();
    },
    [](void* data, wl_pointer*, std::uint32_t, wl_fixed_t sx, wl_fixed_t sy) {
        auto* self = static_cast<WaylandBackend*>(data);
        if (!self->m_inside) {
            return;
        }
        self->m_reports.motion({sx, sy});
        self->updatePointer(false);
    },
    [](void*, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {},
    [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {},
    [](void*, wl_pointer*) {},
    [](void*, wl_pointer*, std::uint32_t) {},
    [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
    [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
    [](void*, wl_pointer*, std::uint32_t, std::int32_t) {}};

void WaylandBackend::pointerMoved(SurfacePoint at) {
    if (m_platform) {
        m_platform->pointerMoved(twipsOf(at.x), twipsOf(at.y));
    }
}

// The arrow from the cursor theme (XCURSOR_THEME, XCURSOR_SIZE), else the
// built-in one, at the window's scale.
void WaylandBackend::makeArrow() {
    if (!m_arrowSurface) {
        m_arrowSurface = wl_compositor_create_surface(m_compositor);
    }
    if (m_theme) {
        wl_cursor_theme_destroy(m_theme);
        m_theme = nullptr;
    }
    if (m_arrowBuffer) {
        wl_buffer_destroy(m_arrowBuffer);
        m_arrowBuffer = nullptr;
    }
    m_themeScale = m_scale;
    int size = 24;
    if (const char* s = std::getenv("XCURSOR_SIZE"); s && std::atoi(s) > 0) {
        size = std::atoi(s);
    }
    const char* name = isSet("XCURSOR_THEME") ? std::getenv("XCURSOR_THEME") : nullptr;
    m_theme = wl_cursor_theme_load(name, size * m_scale, m_shm);
    wl_cursor* cursor = nullptr;
    if (m_theme) {
        for (const char* shape : {"left_ptr", "default", "arrow"}) {
            if ((cursor = wl_cursor_theme_get_cursor(m_theme, shape))) {
                break;
            }
        }
    }
    wl_buffer* buffer = nullptr;
    if (cursor && cursor->image_count > 0) {
        wl_cursor_image* image = cursor->images[0];
        buffer = wl_cursor_image_get_buffer(image);
        m_arrowHotX = static_cast<int>(image->hotspot_x) / m_scale;
        m_arrowHotY = static_cast<int>(image->hotspot_y) / m_scale;
        if (buffer) {
            wl_surface_set_buffer_scale(m_arrowSurface, m_scale);
            wl_surface_attach(m_arrowSurface, buffer, 0, 0);
            wl_surface_damage_buffer(m_arrowSurface, 0, 0, static_cast<std::int32_t>(image->width),
                                     static_cast<std::int32_t>(image->height));
        }
    }
    if (!buffer) {
        const ArrowImage arrow = fallbackArrow(m_scale);
        const std::size_t bytes = arrow.argb.size() * 4;
        const int fd = anonymousFile(bytes);
        void* data =
            fd < 0 ? MAP_FAILED : mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (data != MAP_FAILED) {
            std::memcpy(data, arrow.argb.data(), bytes);
            munmap(data, bytes);
            wl_shm_pool* pool = wl_shm_create_pool(m_shm, fd, static_cast<std::int32_t>(bytes));
            m_arrowBuffer = wl_shm_pool_create_buffer(pool, 0, arrow.width, arrow.height,
                                                      arrow.width * 4, WL_SHM_FORMAT_ARGB8888);
            wl_shm_pool_destroy(pool);
            wl_surface_set_buffer_scale(m_arrowSurface, m_scale);
            wl_surface_attach(m_arrowSurface, m_arrowBuffer, 0, 0);
            wl_surface_damage_buffer(m_arrowSurface, 0, 0, arrow.width, arrow.height);
            m_arrowHotX = arrow.hotX / m_scale;
            m_arrowHotY = arrow.hotY / m_scale;
        }
        if (fd >= 0) {
            close(fd);
        }
    }
    wl_surface_commit(m_arrowSurface);
    m_shape.reset();
}

// The pointer follows the control under it, which may move, show or hide
// under a still pointer: checked after every frame and on every report.
// Hidden is a null cursor; the default pointer is the arrow.
void WaylandBackend::updatePointer(bool force) {
    if (!m_pointer || !m_inside || !m_platform) {
        return;
    }
    const std::optional<SurfacePoint> at = m_reports.position();
    if (!at) {
        return;
    }
    const Pointer shape = m_platform->pointerAt(twipsOf(at->x), twipsOf(at->y));
    if (!force && m_shape == shape) {
        return;
    }
    m_shape = shape;
    if (shape == Pointer::Default) {
        if (!m_arrowSurface || m_themeScale != m_scale) {
            makeArrow();
            m_shape = shape;
        }
        wl_pointer_set_cursor(m_pointer, m_enterSerial, m_arrowSurface, m_arrowHotX, m_arrowHotY);
    } else {
        wl_pointer_set_cursor(m_pointer, m_enterSerial, nullptr, 0, 0);
    }
}

// --- the loop --------------------------------------------------------------

void WaylandBackend::lost() {
    std::fputs("tobik: the Wayland compositor went away\n", stderr);
    std::_Exit(1);
}

void WaylandBackend::run(Platform& platform) {
    m_platform = &platform;
    platform.load(); // also opens every caption's font, hidden ones too
    if (!m_fonts.missing().empty()) {
        throw StartFailure("no font to draw \"" + m_fonts.missing() + "\" with");
    }
    m_ready = true;
    frame();
    m_loop.scheduleTick(platform);
    const int fd = wl_display_get_fd(m_display);
    for (;;) {
        while (wl_display_prepare_read(m_display) != 0) {
            if (wl_display_dispatch_pending(m_display) < 0) {
                lost();
            }
        }
        if (wl_display_flush(m_display) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(m_display);
            lost();
        }
        const EventLoop::Wake wake = m_loop.wait(fd, false);
        if (wake.input || wake.hangup) {
            if (wl_display_read_events(m_display) < 0) {
                lost();
            }
        } else {
            wl_display_cancel_read(m_display);
        }
        if (wl_display_dispatch_pending(m_display) < 0) {
            lost();
        }
        if (wake.hangup && !wake.input) {
            lost();
        }
        if (m_closed) {
            end();
        }
        bool resized = false;
        if (m_sizeChanged) {
            resized = applyConfigure();
        }
        if (resized || m_frameWaiting || m_commitWanted) {
            frame();
        }
        // Whether a pending enter counts is known once its burst is read.
        m_reports.burstEnd(resized, m_logicalW, m_logicalH);
        updatePointer(false);
        if (wake.tickDue) {
            platform.tick();
            m_loop.scheduleTick(platform);
        }
    }
}

// xdg-shell has no window icon and the pointer hides as a null cursor:
// the art is not needed here.
std::unique_ptr<DesktopBackend> openWaylandBackend(const DesktopArt&) {
    if (!isSet("WAYLAND_DISPLAY") && !isSet("WAYLAND_SOCKET")) {
        return nullptr;
    }
    wl_display* display = wl_display_connect(nullptr);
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
