#include "platform/x11/x11_own_window.h"

#include <xcb/xcbext.h> // xcb_poll_for_reply

#include "platform/raster/ico.h"
#include "platform/x11/x11_properties.h"

namespace tobik::platform {

namespace {

constexpr std::uint32_t windowEvents = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS |
                                       XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW |
                                       XCB_EVENT_MASK_LEAVE_WINDOW;

// The root: its size (StructureNotify) and windows mapped or raised on it
// (SubstructureNotify).
constexpr std::uint32_t rootEvents =
    XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
// The overlay window: windows mapped or raised in it beside tobik's.
constexpr std::uint32_t parentEvents = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;

template <typename E> const E& as(const xcb_generic_event_t* event) {
    return *reinterpret_cast<const E*>(event);
}

} // namespace

X11OwnWindow::X11OwnWindow(X11Connection& connection, const DesktopArt& art)
    : m_connection(connection), m_conn(connection.get()), m_overlay(connection),
      m_monitors(connection), m_cursor(connection), m_iconBytes(art.windowIcon) {
    const xcb_screen_t* screen = connection.screen();
    m_visual = chooseVisual(connection, screen->root_visual, screen->root_depth, true);
    // The monitor under the pointer, else the primary one.
    XcbReply pointer(
        xcb_query_pointer_reply(m_conn, xcb_query_pointer(m_conn, connection.root()), nullptr));
    const X11Layout layout = m_monitors.layout();
    m_area = layout.areaAt(pointer ? pointer->root_x : 0, pointer ? pointer->root_y : 0);
    create();
    m_cursor.setWindow(m_id);
    m_covers.emplace(m_conn, screen, m_id, m_cursor.hidden());
    m_covers->follow(coverRects(layout.monitors, m_area), m_shown);
    m_stacking.emplace(m_conn, m_id, *m_covers);
    m_grabs.emplace(m_conn, m_id);
    xcb_change_window_attributes(m_conn, connection.root(), XCB_CW_EVENT_MASK, &rootEvents);
    m_monitors.watch();
}

// Checked: a window that cannot be made is one line and status 1, not a
// process with no window that only a signal ends.
void X11OwnWindow::create() {
    canvasBytes(m_area.w, m_area.h, m_visual.bitsPerPixel, m_visual.scanlinePad);
    xcb_create_window_value_list_t values{};
    values.background_pixel = 0;
    values.border_pixel = 0;
    values.override_redirect = 1;
    values.event_mask = windowEvents;
    values.cursor = m_cursor.hidden();
    std::uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT |
                         XCB_CW_EVENT_MASK | XCB_CW_CURSOR;
    if (m_visual.id != m_connection.screen()->root_visual) {
        values.colormap = xcb_generate_id(m_conn);
        m_connection.check(xcb_create_colormap_checked(m_conn, XCB_COLORMAP_ALLOC_NONE,
                                                       values.colormap, m_connection.root(),
                                                       m_visual.id),
                           "make a colormap for the window");
        mask |= XCB_CW_COLORMAP;
    }
    m_id = xcb_generate_id(m_conn);
    m_connection.check(
        xcb_create_window_aux_checked(
            m_conn, static_cast<std::uint8_t>(m_visual.depth), m_id, m_connection.root(),
            static_cast<std::int16_t>(m_area.x), static_cast<std::int16_t>(m_area.y),
            static_cast<std::uint16_t>(m_area.w), static_cast<std::uint16_t>(m_area.h), 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, m_visual.id, mask, &values),
        "make a window of " + std::to_string(m_area.w) + "x" + std::to_string(m_area.h));
}

// Made on the root, the window and its covers move into the overlay window
// only as they show: until then the screen and its input are the desktop's.
// The window's background is black: mapped, it shows black at once, and
// the covers with it.
void X11OwnWindow::cover() {
    const xcb_window_t parent = m_overlay.enter();
    m_covers->show(parent);
    if (parent != m_connection.root()) {
        xcb_change_window_attributes(m_conn, parent, XCB_CW_EVENT_MASK, &parentEvents);
        xcb_reparent_window(m_conn, m_id, parent, static_cast<std::int16_t>(m_area.x),
                            static_cast<std::int16_t>(m_area.y));
    }
    xcb_map_window(m_conn, m_id);
    m_shown = true;
    m_grabs->request();
}

// Keys pressed meanwhile wait in the queue for the keymap.
void X11OwnWindow::show(const Window& form) {
    m_keyboard.emplace(m_connection);
    const Surface icon = decodeIcoImage(m_iconBytes, 32);
    nameWindow(m_conn, m_id, form, &icon);
}

// What reaches the program:
// - KeyPress: the character the key types under the current keymap and
//   modifiers (platform/desktop/keys.h); keys that type none are ignored;
// - MotionNotify inside the window or over a cover, and EnterNotify of a
//   real crossing (not the pseudo-crossings of grabs), are movement
//   reports as far as X11PointerReports counts them (x11_pointer_reports.h):
//   the window or a cover appearing under a resting pointer is the first
//   report; a warp to the same place and a screen change under a resting
//   pointer are none. Held, the pointer grab reports the movements over a
//   cover to the window, beyond its edges.
void X11OwnWindow::handle(Platform& platform, const xcb_generic_event_t* event) {
    const std::uint8_t type = event->response_type & 0x7f;
    const std::uint32_t sequence = event->full_sequence;
    switch (type) {
    case XCB_KEY_PRESS:
        keyPressed(platform, as<xcb_key_press_event_t>(event));
        break;
    case XCB_MOTION_NOTIFY:
        pointerMoved(platform, as<xcb_motion_notify_event_t>(event), sequence);
        break;
    case XCB_ENTER_NOTIFY:
        pointerEntered(platform, as<xcb_enter_notify_event_t>(event), sequence);
        break;
    case XCB_LEAVE_NOTIFY:
        pointerLeft(platform, as<xcb_leave_notify_event_t>(event));
        break;
    case XCB_MAP_NOTIFY:
        mapped(as<xcb_map_notify_event_t>(event));
        break;
    case XCB_CONFIGURE_NOTIFY:
        configured(as<xcb_configure_notify_event_t>(event));
        break;
    case XCB_CIRCULATE_NOTIFY:
        circulated(as<xcb_circulate_notify_event_t>(event));
        break;
    default:
        if (m_monitors.isChange(type)) {
            screenChangeDue();
        } else if (m_keyboard && m_keyboard->isXkbEvent(type)) {
            m_keyboard->handle(event);
        } else {
            m_overlay.selectionEvent(event);
        }
        break;
    }
}

void X11OwnWindow::keyPressed(Platform& platform, const xcb_key_press_event_t& e) {
    if (const auto c = m_keyboard->typed(e.detail)) {
        platform.keyPress(*c);
    }
}

void X11OwnWindow::pointerMoved(Platform& platform, const xcb_motion_notify_event_t& e,
                                std::uint32_t sequence) {
    if (ownsPointerEvent(e.event) && e.same_screen) {
        pointerAt(platform, positionOf(e), true, sequence);
    }
}

void X11OwnWindow::pointerEntered(Platform& platform, const xcb_enter_notify_event_t& e,
                                  std::uint32_t sequence) {
    if (ownsPointerEvent(e.event)) {
        pointerAt(platform, positionOf(e), e.mode == XCB_NOTIFY_MODE_NORMAL, sequence);
    }
}

void X11OwnWindow::pointerLeft(Platform& platform, const xcb_leave_notify_event_t& e) {
    if (e.event == m_id && e.mode == XCB_NOTIFY_MODE_NORMAL) {
        m_pointer.reset();
        m_cursor.follow(platform, std::nullopt);
    }
}

bool X11OwnWindow::ownsPointerEvent(xcb_window_t window) const {
    return window == m_id || m_covers->owns(window);
}

// A position in a cover is taken as one in the window, beyond its edges.
void X11OwnWindow::pointerAt(Platform& platform, const PointerPosition& at, bool report,
                             std::uint32_t sequence) {
    X11Point in = at.in;
    if (at.window != m_id) {
        in = {at.root.x - m_area.x, at.root.y - m_area.y};
    }
    const bool inside = in.x >= 0 && in.y >= 0 && in.x < m_area.w && in.y < m_area.h;
    m_pointer = inside ? std::optional(in) : std::nullopt;
    const bool overCover = !inside && m_covers->over(at.root.x, at.root.y);
    if (report && (inside || overCover) && m_reports.counts(at.root, sequence)) {
        if (inside) {
            const float tpp = platform.twipsPerPixel();
            platform.pointerMoved(static_cast<float>(in.x) * tpp, static_cast<float>(in.y) * tpp);
        } else {
            platform.pointerMovedOffWindow();
        }
    }
    m_cursor.follow(platform, m_pointer);
}

// Windows beside tobik's in its parent, and the root's own size.
void X11OwnWindow::mapped(const xcb_map_notify_event_t& e) {
    if (e.event == m_overlay.parent()) {
        sibling(e.window, e.override_redirect != 0, nullptr);
    }
}

void X11OwnWindow::configured(const xcb_configure_notify_event_t& e) {
    if (e.window == m_connection.root()) {
        screenChangeDue();
    } else if (e.event == m_overlay.parent()) {
        const ScreenRect r{e.x, e.y, e.width, e.height};
        sibling(e.window, e.override_redirect != 0, &r);
    }
}

void X11OwnWindow::circulated(const xcb_circulate_notify_event_t& e) {
    if (e.event == m_overlay.parent() && e.place == XCB_PLACE_ON_TOP) {
        sibling(e.window, false, nullptr);
    }
}

// The root's size or RandR's monitors changed: followed in settle(); the
// pointer events the change makes are no movement reports.
void X11OwnWindow::screenChangeDue() {
    m_screenDue = true;
    m_reports.quiet();
}

void X11OwnWindow::sibling(xcb_window_t window, bool overrideRedirect, const ScreenRect* rect) {
    if (m_shown) {
        m_stacking->sibling(window, overrideRedirect, rect, m_area);
    }
}

bool X11OwnWindow::settle() {
    m_grabs->collect();
    collectRest();
    if (m_overlay.compositorCame()) {
        leaveOverlay();
    }
    return m_screenDue && screenChanged();
}

// Controls move, show and hide under a resting pointer: its shape is
// looked at again after every tick.
void X11OwnWindow::tick(Platform& platform) {
    m_overlay.ask();
    m_stacking->tick();
    m_cursor.follow(platform, m_pointer);
    m_grabs->request();
}

void X11OwnWindow::collectRest() {
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (m_restQuery && xcb_poll_for_reply(m_conn, *m_restQuery, &reply, &error)) {
        if (reply) {
            const auto* p = static_cast<xcb_query_pointer_reply_t*>(reply);
            m_reports.restsAt({p->root_x, p->root_y});
        }
        std::free(reply);
        std::free(error);
        m_restQuery.reset();
    }
}

// The screen or its monitors changed: the window follows its monitor (or
// moves to another where its own went), and the covers the others.
// Pointer events up to here are the change's own, and so are the
// crossings of the covers' changes; the reply of a new query says where
// the pointer now rests.
bool X11OwnWindow::screenChanged() {
    m_screenDue = false;
    const X11Layout layout = m_monitors.layout();
    const ScreenRect area = layout.areaAt(m_area.x + m_area.w / 2, m_area.y + m_area.h / 2);
    const bool changed = !(area == m_area);
    if (changed) {
        canvasBytes(area.w, area.h, m_visual.bitsPerPixel, m_visual.scanlinePad);
        const std::uint32_t geometry[] = {
            static_cast<std::uint32_t>(area.x), static_cast<std::uint32_t>(area.y),
            static_cast<std::uint32_t>(area.w), static_cast<std::uint32_t>(area.h)};
        xcb_configure_window(m_conn, m_id,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT,
                             geometry);
        m_area = area;
    }
    m_covers->follow(coverRects(layout.monitors, m_area), m_shown);
    // A burst of changes can come before the last query's reply: that one
    // is dropped, not left for xcb to keep.
    if (m_restQuery) {
        xcb_discard_reply(m_conn, *m_restQuery);
    }
    const unsigned query = xcb_query_pointer(m_conn, m_connection.root()).sequence;
    m_reports.quietUntil(query);
    m_restQuery = query;
    return changed;
}

// A compositing manager started: the covers and then the window go back
// onto the root, on top of its children, before the overlay window goes.
void X11OwnWindow::leaveOverlay() {
    const xcb_window_t root = m_connection.root();
    m_covers->show(root);
    xcb_reparent_window(m_conn, m_id, root, static_cast<std::int16_t>(m_area.x),
                        static_cast<std::int16_t>(m_area.y));
    m_overlay.leave();
}

} // namespace tobik::platform
