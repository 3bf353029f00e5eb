#include "platform/x11/x11_backend.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb_cursor.h>
#include <xcb/xcbext.h> // xcb_poll_for_reply
#include <xkbcommon/xkbcommon-x11.h>
// xkb.h names a struct member `explicit`.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include "platform/desktop/clock.h"
#include "platform/desktop/keys.h"
#include "platform/raster/ico.h"

namespace tobik::platform {

namespace {

constexpr const char* noDisplay = "no display to show the window on (DISPLAY is not set)";

template <typename T> struct Reply {
    T* p = nullptr;
    explicit Reply(T* reply) : p(reply) {}
    ~Reply() { std::free(p); }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

void sleepMs(int ms) {
    timespec ts{0, static_cast<long>(ms) * 1000000L};
    nanosleep(&ts, nullptr);
}

const char* visualClassName(std::uint8_t c) {
    switch (c) {
    case XCB_VISUAL_CLASS_STATIC_GRAY:
        return "StaticGray";
    case XCB_VISUAL_CLASS_GRAY_SCALE:
        return "GrayScale";
    case XCB_VISUAL_CLASS_STATIC_COLOR:
        return "StaticColor";
    case XCB_VISUAL_CLASS_PSEUDO_COLOR:
        return "PseudoColor";
    case XCB_VISUAL_CLASS_TRUE_COLOR:
        return "TrueColor";
    default:
        return "DirectColor";
    }
}

bool covers(const ScreenRect& outer, const ScreenRect& inner) {
    return outer.x <= inner.x && outer.y <= inner.y && outer.x + outer.w >= inner.x + inner.w &&
           outer.y + outer.h >= inner.y + inner.h;
}

constexpr std::uint32_t windowEvents = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS |
                                       XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW |
                                       XCB_EVENT_MASK_LEAVE_WINDOW;
constexpr std::uint16_t pointerGrabEvents =
    XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW;

} // namespace

// The RandR monitors of the screen; none when the server cannot tell.
std::vector<Monitor> X11Backend::monitors(xcb_window_t root) {
    std::vector<Monitor> list;
    Reply reply(
        xcb_randr_get_monitors_reply(m_conn, xcb_randr_get_monitors(m_conn, root, 1), nullptr));
    if (reply) {
        for (auto mi = xcb_randr_get_monitors_monitors_iterator(reply.p); mi.rem;
             xcb_randr_monitor_info_next(&mi)) {
            list.push_back(
                {{mi.data->x, mi.data->y, mi.data->width, mi.data->height}, mi.data->primary != 0});
        }
    }
    return list;
}

X11Backend::X11Backend(DesktopArt art) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        throw StartFailure(noDisplay);
    }
    m_displayName = display;
    int screenNumber = 0;
    m_conn = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(m_conn)) {
        xcb_disconnect(m_conn);
        m_conn = nullptr;
        throw StartFailure("cannot open display " + m_displayName);
    }
    xcb_prefetch_extension_data(m_conn, &xcb_shm_id);
    xcb_prefetch_extension_data(m_conn, &xcb_randr_id);
    xcb_prefetch_maximum_request_length(m_conn);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_conn));
    for (int i = 0; i < screenNumber && it.rem > 1; ++i) {
        xcb_screen_next(&it);
    }
    m_screen = it.data;

    const char* host = std::getenv("XSCREENSAVER_WINDOW");
    if (host && *host) {
        openHost(host);
    } else {
        chooseVisual(m_screen->root_visual, m_screen->root_depth);
        createWindow(art);
        setUpKeyboard();
    }

    m_maxRequestBytes = static_cast<std::size_t>(xcb_get_maximum_request_length(m_conn)) * 4;
    if (const xcb_query_extension_reply_t* shm = xcb_get_extension_data(m_conn, &xcb_shm_id);
        shm && shm->present) {
        Reply version(xcb_shm_query_version_reply(m_conn, xcb_shm_query_version(m_conn), nullptr));
        m_shmUsable = static_cast<bool>(version);
    }
    makeCanvas(m_area.w, m_area.h);
}

X11Backend::~X11Backend() {
    freeCanvas();
    xkb_state_unref(m_state);
    xkb_keymap_unref(m_keymap);
    xkb_context_unref(m_xkb);
    if (m_conn) {
        xcb_disconnect(m_conn);
    }
}

// The visual to draw in: `wanted` when tobik can draw in it; for a window
// of its own else the deepest TrueColor visual up to 24 bits, then any.
void X11Backend::chooseVisual(xcb_visualid_t wanted, int depth) {
    const xcb_setup_t* setup = xcb_get_setup(m_conn);
    auto formatOf = [&](const xcb_visualtype_t& v, int d) {
        VisualFormat f;
        f.depth = d;
        f.red = v.red_mask;
        f.green = v.green_mask;
        f.blue = v.blue_mask;
        f.lsbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
        for (auto p = xcb_setup_pixmap_formats_iterator(setup); p.rem; xcb_format_next(&p)) {
            if (p.data->depth == d) {
                f.bitsPerPixel = p.data->bits_per_pixel;
            }
        }
        return f;
    };
    auto pad = [&](int d) {
        for (auto p = xcb_setup_pixmap_formats_iterator(setup); p.rem; xcb_format_next(&p)) {
            if (p.data->depth == d) {
                return static_cast<int>(p.data->scanline_pad);
            }
        }
        return 32;
    };
    const xcb_visualtype_t* best = nullptr;
    int bestDepth = 0;
    Uint32 bestFormat = SDL_PIXELFORMAT_UNKNOWN;
    std::uint8_t wantedClass = XCB_VISUAL_CLASS_TRUE_COLOR;
    auto rank = [](int d) { return d <= 24 ? d : 24 - d; }; // 24, 16, 15, then 30, 32
    bool exact = false;
    for (auto di = xcb_screen_allowed_depths_iterator(m_screen); di.rem && !exact;
         xcb_depth_next(&di)) {
        const int d = di.data->depth;
        for (auto vi = xcb_depth_visuals_iterator(di.data); vi.rem && !exact;
             xcb_visualtype_next(&vi)) {
            const xcb_visualtype_t& v = *vi.data;
            if (v.visual_id == wanted) {
                wantedClass = v._class;
            }
            if (v._class != XCB_VISUAL_CLASS_TRUE_COLOR) {
                continue;
            }
            const VisualFormat described = formatOf(v, d);
            Uint32 format = pixelFormatFor(described);
            if (format == SDL_PIXELFORMAT_UNKNOWN && WidePacker::forVisual(described)) {
                format = SDL_PIXELFORMAT_RGB888; // packed into the visual when sent
            }
            if (format == SDL_PIXELFORMAT_UNKNOWN) {
                continue;
            }
            exact = v.visual_id == wanted;
            if (exact || (!m_hosted && (!best || rank(d) > rank(bestDepth)))) {
                best = &v;
                bestDepth = d;
                bestFormat = format;
            }
        }
    }
    if (!best) {
        throw StartFailure("cannot draw on this display: its visual is depth " +
                           std::to_string(depth) + " " + visualClassName(wantedClass) +
                           " and it has no TrueColor visual of depth 15 to 32");
    }
    m_visual = best->visual_id;
    m_packer = WidePacker::forVisual(formatOf(*best, bestDepth));
    m_depth = bestDepth;
    m_format = bestFormat;
    m_bitsPerPixel = SDL_BYTESPERPIXEL(bestFormat) * 8;
    m_scanlinePad = pad(bestDepth);
}

// Hosted: the window the host names, at its size; no window, cursor, grab
// or input of tobik's own.
void X11Backend::openHost(const char* value) {
    const std::string named = std::string("XSCREENSAVER_WINDOW=") + value;
    const std::optional<std::uint32_t> id = parseWindowId(value);
    if (!id) {
        throw StartFailure(named + " is not a window id");
    }
    const auto geometryCookie = xcb_get_geometry(m_conn, *id);
    const auto attributesCookie = xcb_get_window_attributes(m_conn, *id);
    Reply geometry(xcb_get_geometry_reply(m_conn, geometryCookie, nullptr));
    Reply attributes(xcb_get_window_attributes_reply(m_conn, attributesCookie, nullptr));
    if (!geometry || !attributes || attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) {
        throw StartFailure(named + " names no window on display " + m_displayName);
    }
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(m_conn)); it.rem; xcb_screen_next(&it)) {
        if (it.data->root == geometry->root) {
            m_screen = it.data;
        }
    }
    m_hosted = true;
    m_window = *id;
    chooseVisual(attributes->visual, geometry->depth);
    m_area = {0, 0, geometry->width, geometry->height};
    const std::uint32_t events = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_conn, m_window, XCB_CW_EVENT_MASK, &events);
    m_gc = xcb_generate_id(m_conn);
    const std::uint32_t noExposures = 0;
    xcb_create_gc(m_conn, m_gc, m_window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
}

void X11Backend::createWindow(DesktopArt art) {
    const xcb_window_t root = m_screen->root;
    // The monitor under the pointer, else the primary one.
    const auto pointerCookie = xcb_query_pointer(m_conn, root);
    const auto rootCookie = xcb_get_geometry(m_conn, root);
    Reply pointer(xcb_query_pointer_reply(m_conn, pointerCookie, nullptr));
    Reply rootGeometry(xcb_get_geometry_reply(m_conn, rootCookie, nullptr));
    if (const xcb_query_extension_reply_t* randr = xcb_get_extension_data(m_conn, &xcb_randr_id);
        randr && randr->present) {
        Reply version(
            xcb_randr_query_version_reply(m_conn, xcb_randr_query_version(m_conn, 1, 5), nullptr));
        if (version && (version->major_version > 1 || version->minor_version >= 5)) {
            m_haveRandr = true;
            m_randrEvent = randr->first_event;
        }
    }
    m_area = {0, 0, rootGeometry ? rootGeometry->width : m_screen->width_in_pixels,
              rootGeometry ? rootGeometry->height : m_screen->height_in_pixels};
    if (m_haveRandr) {
        const int px = pointer ? pointer->root_x : 0;
        const int py = pointer ? pointer->root_y : 0;
        if (const auto chosen = chooseMonitor(monitors(root), px, py)) {
            m_area = *chosen;
        }
    }

    // The hidden pointer: a 1 x 1 cursor with nothing in its mask.
    const xcb_pixmap_t pixmap = xcb_generate_id(m_conn);
    xcb_create_pixmap(m_conn, 1, pixmap, root, 1, 1);
    const xcb_gcontext_t clear = xcb_generate_id(m_conn);
    const std::uint32_t zero = 0;
    xcb_create_gc(m_conn, clear, pixmap, XCB_GC_FOREGROUND, &zero);
    const xcb_rectangle_t dot{0, 0, 1, 1};
    xcb_poly_fill_rectangle(m_conn, pixmap, clear, 1, &dot);
    m_invisible = xcb_generate_id(m_conn);
    xcb_create_cursor(m_conn, m_invisible, pixmap, pixmap, 0, 0, 0, 0, 0, 0, 0, 0);
    xcb_free_gc(m_conn, clear);
    xcb_free_pixmap(m_conn, pixmap);
    // The arrow from the user's cursor theme (xcb-cursor falls back to the
    // core cursor font).
    xcb_cursor_context_t* cursors = nullptr;
    if (xcb_cursor_context_new(m_conn, m_screen, &cursors) >= 0) {
        m_arrow = xcb_cursor_load_cursor(cursors, "left_ptr");
        xcb_cursor_context_free(cursors);
    }

    xcb_create_window_value_list_t values{};
    values.background_pixel = 0;
    values.border_pixel = 0;
    values.override_redirect = 1;
    values.event_mask = windowEvents;
    values.cursor = m_invisible;
    std::uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT |
                         XCB_CW_EVENT_MASK | XCB_CW_CURSOR;
    if (m_visual != m_screen->root_visual) {
        values.colormap = xcb_generate_id(m_conn);
        xcb_create_colormap(m_conn, XCB_COLORMAP_ALLOC_NONE, values.colormap, root, m_visual);
        mask |= XCB_CW_COLORMAP;
    }
    m_cursor = m_invisible;
    m_window = xcb_generate_id(m_conn);
    xcb_create_window_aux(m_conn, static_cast<std::uint8_t>(m_depth), m_window, root,
                          static_cast<std::int16_t>(m_area.x), static_cast<std::int16_t>(m_area.y),
                          static_cast<std::uint16_t>(m_area.w),
                          static_cast<std::uint16_t>(m_area.h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          m_visual, mask, &values);
    m_gc = xcb_generate_id(m_conn);
    const std::uint32_t noExposures = 0;
    xcb_create_gc(m_conn, m_gc, m_window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);

    // The root: its size (StructureNotify), windows mapped or raised on it
    // (SubstructureNotify), and RandR's word on monitors.
    const std::uint32_t rootEvents =
        XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_conn, root, XCB_CW_EVENT_MASK, &rootEvents);
    if (m_haveRandr) {
        xcb_randr_select_input(m_conn, root,
                               XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE |
                                   XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                   XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
    }
    m_icon = decodeIcoImage(art.windowIcon, 32);
}

void X11Backend::setUpKeyboard() {
    std::uint8_t firstEvent = 0;
    if (!xkb_x11_setup_xkb_extension(
            m_conn, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &firstEvent, nullptr)) {
        throw StartFailure("the X server on " + m_displayName + " has no XKB keyboard extension");
    }
    m_xkbEvent = firstEvent;
    m_keyboardDevice = xkb_x11_get_core_keyboard_device_id(m_conn);
    m_xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    reloadKeymap();
    if (!m_state) {
        throw StartFailure("cannot read the keyboard's keymap from " + m_displayName);
    }
    // A new keyboard or keymap, and every change of modifiers and group.
    const std::uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY |
                                 XCB_XKB_EVENT_TYPE_MAP_NOTIFY | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
    const std::uint16_t mapParts =
        XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP |
        XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS |
        XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    const std::uint16_t stateParts =
        XCB_XKB_STATE_PART_MODIFIER_BASE | XCB_XKB_STATE_PART_MODIFIER_LATCH |
        XCB_XKB_STATE_PART_MODIFIER_LOCK | XCB_XKB_STATE_PART_GROUP_BASE |
        XCB_XKB_STATE_PART_GROUP_LATCH | XCB_XKB_STATE_PART_GROUP_LOCK;
    xcb_xkb_select_events_details_t details{};
    details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.affectState = stateParts;
    details.stateDetails = stateParts;
    xcb_xkb_select_events_aux(m_conn, static_cast<xcb_xkb_device_spec_t>(m_keyboardDevice), events,
                              0, 0, mapParts, mapParts, &details);
}

void X11Backend::reloadKeymap() {
    xkb_keymap* keymap = xkb_x11_keymap_new_from_device(m_xkb, m_conn, m_keyboardDevice,
                                                        XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) {
        return;
    }
    xkb_state* state = xkb_x11_state_new_from_device(keymap, m_conn, m_keyboardDevice);
    if (!state) {
        xkb_keymap_unref(keymap);
        return;
    }
    xkb_state_unref(m_state);
    xkb_keymap_unref(m_keymap);
    m_keymap = keymap;
    m_state = state;
}

// The surface in the server's ZPixmap layout: rows padded to its scanline
// pad, so that rectangles go out as they lie in memory.
void X11Backend::makeCanvas(int w, int h) {
    freeCanvas();
    w = std::max(w, 1);
    h = std::max(h, 1);
    const int pitch = (w * m_bitsPerPixel + m_scanlinePad - 1) / m_scanlinePad * m_scanlinePad / 8;
    const std::size_t bytes = static_cast<std::size_t>(pitch) * static_cast<std::size_t>(h);
    void* pixels = nullptr;
    if (m_shmUsable) {
        m_shmId = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (m_shmId >= 0) {
            m_shmAddr = shmat(m_shmId, nullptr, 0);
            if (m_shmAddr == reinterpret_cast<void*>(-1)) {
                m_shmAddr = nullptr;
            }
        }
        if (m_shmAddr) {
            m_shmSeg = xcb_generate_id(m_conn);
            xcb_generic_error_t* error =
                xcb_request_check(m_conn, xcb_shm_attach_checked(m_conn, m_shmSeg, m_shmId, 1));
            if (error) {
                std::free(error);
                shmdt(m_shmAddr);
                m_shmAddr = nullptr;
                m_shmSeg = 0;
            }
        }
        if (m_shmId >= 0) {
            // Gone once both sides have detached, also when tobik is killed.
            shmctl(m_shmId, IPC_RMID, nullptr);
            m_shmId = -1;
        }
        if (m_shmAddr) {
            // A new segment reads as zeros: black.
            if (!m_packer) {
                pixels = m_shmAddr;
            }
        } else {
            m_shmUsable = false; // e.g. a server on another machine
        }
    }
    if (!pixels) {
        m_pixels.assign(bytes, 0);
        pixels = m_pixels.data();
    }
    if (!m_shmAddr) {
        // Room for one request's worth of rows to copy a rectangle out into.
        const std::size_t room = m_maxRequestBytes > 64 ? m_maxRequestBytes - 64 : 0;
        m_scratch.resize(std::max(std::min(bytes, room), static_cast<std::size_t>(pitch)));
    }
    m_surface.reset(
        SDL_CreateRGBSurfaceWithFormatFrom(pixels, w, h, m_bitsPerPixel, pitch, m_format));
    if (!m_surface) {
        throw StartFailure(std::string("cannot make a drawing surface: ") + SDL_GetError());
    }
}

void X11Backend::freeCanvas() {
    m_surface.reset();
    m_pixels.clear();
    if (m_shmSeg) {
        xcb_shm_detach(m_conn, m_shmSeg);
        m_shmSeg = 0;
    }
    if (m_shmAddr) {
        shmdt(m_shmAddr);
        m_shmAddr = nullptr;
    }
}

void X11Backend::put(const SDL_Rect& rect) {
    SDL_Surface* s = m_surface.get();
    const int x0 = std::max(rect.x, 0), y0 = std::max(rect.y, 0);
    const int x1 = std::min(rect.x + rect.w, s->w), y1 = std::min(rect.y + rect.h, s->h);
    if (x1 <= x0 || y1 <= y0) {
        return;
    }
    const auto u16 = [](int v) { return static_cast<std::uint16_t>(v); };
    const auto i16 = [](int v) { return static_cast<std::int16_t>(v); };
    const auto* base = static_cast<const std::uint8_t*>(s->pixels);
    const auto row = [&](int y) {
        return base + static_cast<std::size_t>(s->pitch) * static_cast<std::size_t>(y);
    };
    if (m_shmSeg) {
        // No completion event is asked for: it would wake the loop a second
        // time each tick, and the server has read the segment long before
        // the next tick draws into it.
        if (m_packer) {
            auto* wire = static_cast<std::uint8_t*>(m_shmAddr);
            for (int y = y0; y < y1; ++y) {
                m_packer->packRow(reinterpret_cast<const std::uint32_t*>(row(y)) + x0,
                                  reinterpret_cast<std::uint32_t*>(wire + (row(y) - base)) + x0,
                                  x1 - x0);
            }
        }
        xcb_shm_put_image(m_conn, m_window, m_gc, u16(s->w), u16(s->h), u16(x0), u16(y0),
                          u16(x1 - x0), u16(y1 - y0), i16(x0), i16(y0),
                          static_cast<std::uint8_t>(m_depth), XCB_IMAGE_FORMAT_Z_PIXMAP, 0,
                          m_shmSeg, 0);
        return;
    }
    // Plain puts: the rectangle's rows copied out, padded as the server
    // wants them, as many rows to a request as it holds.
    const int bytesPerPixel = m_bitsPerPixel / 8;
    const std::size_t rowBytes = static_cast<std::size_t>(
        ((x1 - x0) * m_bitsPerPixel + m_scanlinePad - 1) / m_scanlinePad * m_scanlinePad / 8);
    const int rowsPerPut = static_cast<int>(std::max<std::size_t>(1, m_scratch.size() / rowBytes));
    for (int y = y0; y < y1; y += rowsPerPut) {
        const int rows = std::min(rowsPerPut, y1 - y);
        for (int i = 0; i < rows; ++i) {
            std::uint8_t* to = m_scratch.data() + rowBytes * static_cast<std::size_t>(i);
            const std::uint8_t* from = row(y + i) + x0 * bytesPerPixel;
            if (m_packer) {
                m_packer->packRow(reinterpret_cast<const std::uint32_t*>(from),
                                  reinterpret_cast<std::uint32_t*>(to), x1 - x0);
            } else {
                std::memcpy(to, from, static_cast<std::size_t>((x1 - x0) * bytesPerPixel));
            }
        }
        xcb_put_image(m_conn, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, m_gc, u16(x1 - x0), u16(rows),
                      i16(x0), i16(y), 0, static_cast<std::uint8_t>(m_depth),
                      static_cast<std::uint32_t>(rowBytes * static_cast<std::size_t>(rows)),
                      m_scratch.data());
    }
}

void X11Backend::putAll() {
    put({0, 0, m_surface->w, m_surface->h});
}

void X11Backend::nameWindow(const Window& window) {
    const char* names[] = {"_NET_WM_NAME", "UTF8_STRING", "_NET_WM_ICON"};
    xcb_intern_atom_cookie_t cookies[3];
    for (int i = 0; i < 3; ++i) {
        cookies[i] =
            xcb_intern_atom(m_conn, 0, static_cast<std::uint16_t>(std::strlen(names[i])), names[i]);
    }
    xcb_atom_t atoms[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        Reply reply(xcb_intern_atom_reply(m_conn, cookies[i], nullptr));
        atoms[i] = reply ? reply->atom : 0;
    }
    const auto len = static_cast<std::uint32_t>(window.title.size());
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING,
                        8, len, window.title.data());
    if (atoms[0] && atoms[1]) {
        xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, m_window, atoms[0], atoms[1], 8, len,
                            window.title.data());
    }
    static constexpr char wmClass[] = "tobik\0tobik";
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING,
                        8, sizeof wmClass, wmClass);
    if (atoms[2] && window.icon == Icon::WindowIcon && m_icon) {
        SDL_Surface* icon = m_icon.get();
        std::vector<std::uint32_t> data;
        data.reserve(2 + static_cast<std::size_t>(icon->w * icon->h));
        data.push_back(static_cast<std::uint32_t>(icon->w));
        data.push_back(static_cast<std::uint32_t>(icon->h));
        for (int y = 0; y < icon->h; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(
                static_cast<const std::uint8_t*>(icon->pixels) + y * icon->pitch);
            data.insert(data.end(), row, row + icon->w);
        }
        xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, m_window, atoms[2], XCB_ATOM_CARDINAL,
                            32, static_cast<std::uint32_t>(data.size()), data.data());
    }
}

void X11Backend::present(const Window& window) {
    if (!m_named && !m_hosted) {
        nameWindow(window);
    }
    m_named = true;
    const std::span<const SDL_Rect> rects =
        m_renderer.draw(window, twipsPerPixel(), m_surface.get());
    if (m_shown) {
        for (const SDL_Rect& r : rects) {
            put(r);
        }
    }
}

void X11Backend::raise() {
    if (m_raisedThisTick) {
        m_raiseDue = true;
        return;
    }
    m_raisedThisTick = true;
    m_raiseDue = false;
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(m_conn, m_window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
}

// Another top-level window mapped or restacked: tobik goes back on top,
// unless that window is an override-redirect one over the whole of tobik's
// (another saver, a locker, a second tobik), which it does not fight.
void X11Backend::sibling(xcb_window_t window, bool overrideRedirect, const ScreenRect* rect) {
    if (m_hosted || !m_shown || window == m_window) {
        return;
    }
    if (overrideRedirect) {
        ScreenRect r;
        if (rect) {
            r = *rect;
        } else {
            Reply g(xcb_get_geometry_reply(m_conn, xcb_get_geometry(m_conn, window), nullptr));
            if (!g) {
                return;
            }
            r = {g->x, g->y, g->width, g->height};
        }
        if (covers(r, m_area)) {
            return;
        }
    }
    raise();
}

void X11Backend::requestGrabs() {
    if (m_hosted) {
        return;
    }
    if (!m_keyboardHeld && !m_keyboardGrab) {
        m_keyboardGrab = xcb_grab_keyboard(m_conn, 0, m_window, XCB_CURRENT_TIME,
                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)
                             .sequence;
    }
    if (!m_pointerHeld && !m_pointerGrab) {
        m_pointerGrab =
            xcb_grab_pointer(m_conn, 0, m_window, pointerGrabEvents, XCB_GRAB_MODE_ASYNC,
                             XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME)
                .sequence;
    }
}

// Replies that came in since: grabs asked for, and where the pointer rests
// after a screen change. None is waited for.
void X11Backend::collectReplies() {
    auto grabbed = [this](std::optional<unsigned>& pending, bool& held) {
        if (!pending) {
            return;
        }
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (xcb_poll_for_reply(m_conn, *pending, &reply, &error)) {
            // Grab replies of keyboard and pointer have the same layout.
            held = reply && static_cast<xcb_grab_keyboard_reply_t*>(reply)->status ==
                                XCB_GRAB_STATUS_SUCCESS;
            std::free(reply);
            std::free(error);
            pending.reset();
        }
    };
    grabbed(m_keyboardGrab, m_keyboardHeld);
    grabbed(m_pointerGrab, m_pointerHeld);
    if (m_restQuery) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (xcb_poll_for_reply(m_conn, *m_restQuery, &reply, &error)) {
            if (reply) {
                const auto* p = static_cast<xcb_query_pointer_reply_t*>(reply);
                m_reports.restsAt(p->root_x, p->root_y);
            }
            std::free(reply);
            std::free(error);
            m_restQuery.reset();
        }
    }
}

void X11Backend::screenChanged(Platform& platform) {
    m_screenDue = false;
    const xcb_window_t root = m_screen->root;
    ScreenRect area = m_area;
    Reply rootGeometry(xcb_get_geometry_reply(m_conn, xcb_get_geometry(m_conn, root), nullptr));
    if (rootGeometry) {
        area = {0, 0, rootGeometry->width, rootGeometry->height};
    }
    if (m_haveRandr) {
        if (const auto chosen =
                chooseMonitor(monitors(root), m_area.x + m_area.w / 2, m_area.y + m_area.h / 2)) {
            area = *chosen;
        }
    }
    if (!(area == m_area)) {
        const std::uint32_t geometry[] = {
            static_cast<std::uint32_t>(area.x), static_cast<std::uint32_t>(area.y),
            static_cast<std::uint32_t>(area.w), static_cast<std::uint32_t>(area.h)};
        xcb_configure_window(m_conn, m_window,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT,
                             geometry);
        resize(platform, area);
    }
    // Pointer events up to here are the change's own; the reply says where
    // the pointer now rests.
    const unsigned query = xcb_query_pointer(m_conn, root).sequence;
    m_reports.quietUntil(query);
    m_restQuery = query;
}

void X11Backend::resize(Platform& platform, const ScreenRect& area) {
    m_area = area;
    makeCanvas(area.w, area.h);
    m_renderer.invalidate();
    present(platform.window());
}

void X11Backend::pointerEvent(Platform& platform, int x, int y, int rootX, int rootY, bool report,
                              std::uint32_t sequence) {
    m_pointerInside = x >= 0 && y >= 0 && x < m_area.w && y < m_area.h;
    m_pointerX = x;
    m_pointerY = y;
    if (report && m_pointerInside && m_reports.counts(rootX, rootY, sequence)) {
        const float tpp = twipsPerPixel();
        platform.pointerMoved(static_cast<float>(x) * tpp, static_cast<float>(y) * tpp);
    }
    updatePointer(platform);
}

// The pointer's shape follows the control under it; controls move, show and
// hide under a resting pointer, so this runs after every tick too. The
// cursor is only sent when it changes.
void X11Backend::updatePointer(Platform& platform) {
    if (m_hosted) {
        return;
    }
    xcb_cursor_t wanted = m_invisible;
    if (m_pointerInside && m_arrow) {
        const float tpp = twipsPerPixel();
        const Pointer shape = platform.pointerAt(static_cast<float>(m_pointerX) * tpp,
                                                 static_cast<float>(m_pointerY) * tpp);
        if (shape == Pointer::Default) {
            wanted = m_arrow;
        }
    }
    if (wanted != m_cursor) {
        xcb_change_window_attributes(m_conn, m_window, XCB_CW_CURSOR, &wanted);
        m_cursor = wanted;
    }
}

void X11Backend::handleXkb(xcb_generic_event_t* event) {
    // Every XKB event starts with the same header as this one.
    const auto* e = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event);
    if (e->deviceID != m_keyboardDevice) {
        return;
    }
    switch (e->xkbType) {
    case XCB_XKB_NEW_KEYBOARD_NOTIFY:
    case XCB_XKB_MAP_NOTIFY:
        reloadKeymap();
        break;
    case XCB_XKB_STATE_NOTIFY:
        xkb_state_update_mask(m_state, e->baseMods, e->latchedMods, e->lockedMods,
                              static_cast<xkb_layout_index_t>(e->baseGroup),
                              static_cast<xkb_layout_index_t>(e->latchedGroup), e->lockedGroup);
        break;
    default:
        break;
    }
}

// What reaches the program:
// - KeyPress: the character the key types under the current keymap and
//   modifiers (platform/desktop/keys.h); keys that type none are ignored;
// - MotionNotify inside the window, and EnterNotify of a real crossing
//   (not the pseudo-crossings of grabs), are movement reports as far as
//   X11PointerReports counts them (x11_rules.h): the window appearing under a
//   resting pointer is the first report, as before; a warp to the same
//   place and a screen change under a resting pointer are none.
// SIGTERM and SIGINT end the program through the loop.
void X11Backend::handle(Platform& platform, xcb_generic_event_t* event) {
    const std::uint8_t type = event->response_type & 0x7f;
    const xcb_window_t root = m_screen->root;
    switch (type) {
    case 0: // an error of a request nobody waits for, e.g. a host window gone
        break;
    case XCB_EXPOSE: {
        const auto* e = reinterpret_cast<xcb_expose_event_t*>(event);
        if (m_shown && e->window == m_window) {
            put({e->x, e->y, e->width, e->height});
        }
        break;
    }
    case XCB_KEY_PRESS: {
        const auto* e = reinterpret_cast<xcb_key_press_event_t*>(event);
        if (!m_hosted && m_state) {
            if (const auto c = typedCharacter(m_state, e->detail)) {
                platform.keyPress(*c);
            }
        }
        break;
    }
    case XCB_MOTION_NOTIFY: {
        const auto* e = reinterpret_cast<xcb_motion_notify_event_t*>(event);
        if (!m_hosted && e->event == m_window && e->same_screen) {
            pointerEvent(platform, e->event_x, e->event_y, e->root_x, e->root_y, true,
                         event->full_sequence);
        }
        break;
    }
    case XCB_ENTER_NOTIFY: {
        const auto* e = reinterpret_cast<xcb_enter_notify_event_t*>(event);
        if (!m_hosted && e->event == m_window) {
            pointerEvent(platform, e->event_x, e->event_y, e->root_x, e->root_y,
                         e->mode == XCB_NOTIFY_MODE_NORMAL, event->full_sequence);
        }
        break;
    }
    case XCB_LEAVE_NOTIFY: {
        const auto* e = reinterpret_cast<xcb_leave_notify_event_t*>(event);
        if (!m_hosted && e->event == m_window && e->mode == XCB_NOTIFY_MODE_NORMAL) {
            m_pointerInside = false;
            updatePointer(platform);
        }
        break;
    }
    case XCB_MAP_NOTIFY: {
        const auto* e = reinterpret_cast<xcb_map_notify_event_t*>(event);
        if (e->event == root) {
            sibling(e->window, e->override_redirect != 0, nullptr);
        }
        break;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(event);
        if (m_hosted) {
            if (e->window == m_window && (e->width != m_area.w || e->height != m_area.h)) {
                resize(platform, {0, 0, e->width, e->height});
            }
        } else if (e->window == root) {
            m_screenDue = true;
            m_reports.quiet();
        } else if (e->event == root) {
            const ScreenRect r{e->x, e->y, e->width, e->height};
            sibling(e->window, e->override_redirect != 0, &r);
        }
        break;
    }
    case XCB_CIRCULATE_NOTIFY: {
        const auto* e = reinterpret_cast<xcb_circulate_notify_event_t*>(event);
        if (e->event == root && e->place == XCB_PLACE_ON_TOP) {
            sibling(e->window, false, nullptr);
        }
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto* e = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
        if (m_hosted && e->window == m_window) {
            end(); // the host took its window away: nothing left to draw on
        }
        break;
    }
    default:
        if (m_haveRandr && (type == m_randrEvent + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                            type == m_randrEvent + XCB_RANDR_NOTIFY)) {
            m_screenDue = true;
            m_reports.quiet();
        } else if (m_xkbEvent && type == m_xkbEvent) {
            handleXkb(event);
        }
        break;
    }
}

void X11Backend::run(Platform& platform) {
    platform.load(); // also opens every caption's font, hidden ones too
    if (!m_fonts.missing().empty()) {
        throw StartFailure("no font to draw \"" + m_fonts.missing() + "\" with");
    }
    if (!m_hosted) {
        xcb_map_window(m_conn, m_window);
    }
    m_shown = true;
    putAll();
    xcb_flush(m_conn);

    // Another client (a second tobik, a menu) may hold a grab for a moment;
    // after half a second the ticks go on asking.
    if (!m_hosted) {
        for (int attempt = 0; attempt < 10 && !(m_keyboardHeld && m_pointerHeld); ++attempt) {
            if (attempt > 0) {
                sleepMs(50);
            }
            requestGrabs();
            if (m_keyboardGrab) {
                Reply r(xcb_grab_keyboard_reply(m_conn, xcb_grab_keyboard_cookie_t{*m_keyboardGrab},
                                                nullptr));
                m_keyboardHeld = r && r->status == XCB_GRAB_STATUS_SUCCESS;
                m_keyboardGrab.reset();
            }
            if (m_pointerGrab) {
                Reply r(xcb_grab_pointer_reply(m_conn, xcb_grab_pointer_cookie_t{*m_pointerGrab},
                                               nullptr));
                m_pointerHeld = r && r->status == XCB_GRAB_STATUS_SUCCESS;
                m_pointerGrab.reset();
            }
        }
    }

    const int fd = xcb_get_file_descriptor(m_conn);
    m_loop.scheduleTick(platform);
    // The socket is read only when poll says there is something; events
    // that came in with a reply are already queued.
    bool readable = true;
    for (;;) {
        while (xcb_generic_event_t* event =
                   readable ? xcb_poll_for_event(m_conn) : xcb_poll_for_queued_event(m_conn)) {
            handle(platform, event);
            std::free(event);
        }
        if (m_screenDue) {
            screenChanged(platform);
        }
        collectReplies();
        if (xcb_connection_has_error(m_conn)) {
            lost();
        }
        xcb_flush(m_conn);
        const EventLoop::Wake wake = m_loop.wait(fd, false);
        readable = wake.input || wake.hangup;
        if (wake.tickDue) {
            m_raisedThisTick = false;
            if (m_raiseDue) {
                raise();
            }
            platform.tick();
            updatePointer(platform);
            requestGrabs();
            // The tick may have set a new interval; it counts from now.
            m_loop.scheduleTick(platform);
        }
    }
}

void X11Backend::lost() {
    std::fprintf(stderr, "tobik: lost the connection to the display %s\n", m_displayName.c_str());
    std::_Exit(1);
}

} // namespace tobik::platform
