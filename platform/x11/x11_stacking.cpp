#include "platform/x11/x11_stacking.h"

#include <xcb/composite.h>
#include <xcb/xcbext.h> // xcb_poll_for_reply
#include <xcb/xfixes.h>

#include <cstdlib>
#include <string>

#include "platform/x11/x11_connection.h"

namespace tobik::platform {

namespace {

bool covers(const ScreenRect& outer, const ScreenRect& inner) {
    return outer.x <= inner.x && outer.y <= inner.y && outer.x + outer.w >= inner.x + inner.w &&
           outer.y + outer.h >= inner.y + inner.h;
}

constexpr std::uint16_t pointerGrabEvents =
    XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW;

// Grab replies of keyboard and pointer have the same layout.
bool granted(const void* reply) {
    return reply &&
           static_cast<const xcb_grab_keyboard_reply_t*>(reply)->status == XCB_GRAB_STATUS_SUCCESS;
}

// A compositing manager owns the selection _NET_WM_CM_S<screen number>.
xcb_atom_t compositorSelection(const X11Connection& connection) {
    xcb_connection_t* conn = connection.get();
    int number = 0;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(conn));
         it.rem && it.data->root != connection.root(); xcb_screen_next(&it)) {
        ++number;
    }
    const std::string name = "_NET_WM_CM_S" + std::to_string(number);
    XcbReply atom(xcb_intern_atom_reply(
        conn, xcb_intern_atom(conn, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
        nullptr));
    return atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
}

bool owned(xcb_connection_t* conn, xcb_atom_t selection) {
    XcbReply owner(
        xcb_get_selection_owner_reply(conn, xcb_get_selection_owner(conn, selection), nullptr));
    return owner && owner->owner != XCB_NONE;
}

// Composite 0.3 brought the overlay window.
bool hasOverlay(xcb_connection_t* conn) {
    const xcb_query_extension_reply_t* composite = xcb_get_extension_data(conn, &xcb_composite_id);
    if (!composite || !composite->present) {
        return false;
    }
    XcbReply version(
        xcb_composite_query_version_reply(conn, xcb_composite_query_version(conn, 0, 4), nullptr));
    return version && (version->major_version > 0 || version->minor_version >= 3);
}

// The event XFixes sends when a selection changes hands, 0 where the
// server has no XFixes.
std::uint8_t selectionNotify(xcb_connection_t* conn) {
    const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(conn, &xcb_xfixes_id);
    if (!fixes || !fixes->present) {
        return 0;
    }
    XcbReply version(
        xcb_xfixes_query_version_reply(conn, xcb_xfixes_query_version(conn, 1, 0), nullptr));
    if (!version || version->major_version < 1) {
        return 0;
    }
    return static_cast<std::uint8_t>(fixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
}

} // namespace

X11Overlay::X11Overlay(const X11Connection& connection)
    : m_conn(connection.get()), m_root(connection.root()), m_parent(connection.root()) {
    if (hasOverlay(m_conn)) {
        m_selection = compositorSelection(connection);
        m_ownerEvent = selectionNotify(m_conn);
    }
}

// Told of the selection's owner before it is first asked, so that no
// owner comes unseen between the two.
xcb_window_t X11Overlay::enter() {
    if (m_selection == XCB_ATOM_NONE) {
        return m_parent;
    }
    if (m_ownerEvent) {
        xcb_xfixes_select_selection_input(m_conn, m_root, m_selection,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
    }
    if (owned(m_conn, m_selection)) {
        return m_parent;
    }
    XcbReply overlay(xcb_composite_get_overlay_window_reply(
        m_conn, xcb_composite_get_overlay_window(m_conn, m_root), nullptr));
    if (overlay && overlay->overlay_win) {
        m_parent = overlay->overlay_win;
    }
    return m_parent;
}

void X11Overlay::ask() {
    if (m_parent != m_root && !m_query && !m_ownerEvent) {
        m_query = xcb_get_selection_owner(m_conn, m_selection).sequence;
    }
}

bool X11Overlay::selectionEvent(const xcb_generic_event_t* event) {
    if (!m_ownerEvent || (event->response_type & 0x7f) != m_ownerEvent) {
        return false;
    }
    const auto* e = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
    if (e->selection == m_selection && e->owner != XCB_NONE) {
        m_taken = true;
    }
    return true;
}

bool X11Overlay::compositorCame() {
    if (m_taken) {
        m_taken = false;
        return m_parent != m_root;
    }
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (!m_query || !xcb_poll_for_reply(m_conn, *m_query, &reply, &error)) {
        return false;
    }
    m_query.reset();
    const bool taken =
        reply && static_cast<xcb_get_selection_owner_reply_t*>(reply)->owner != XCB_NONE;
    std::free(reply);
    std::free(error);
    return taken;
}

// Released with tobik's windows still in it, the overlay window would be
// destroyed with them when no other client holds it.
void X11Overlay::leave() {
    if (m_ownerEvent) {
        xcb_xfixes_select_selection_input(m_conn, m_root, m_selection, 0);
    }
    const std::uint32_t none = 0;
    xcb_change_window_attributes(m_conn, m_parent, XCB_CW_EVENT_MASK, &none);
    xcb_composite_release_overlay_window(m_conn, m_root);
    m_parent = m_root;
}

void X11Stacking::sibling(xcb_window_t window, bool overrideRedirect, const ScreenRect* rect,
                          const ScreenRect& area) {
    if (window == m_window || m_covers.owns(window)) {
        return;
    }
    if (overrideRedirect) {
        ScreenRect r;
        if (rect) {
            r = *rect;
        } else {
            XcbReply g(xcb_get_geometry_reply(m_conn, xcb_get_geometry(m_conn, window), nullptr));
            if (!g) {
                return; // gone already
            }
            r = {g->x, g->y, g->width, g->height};
        }
        if (covers(r, area)) {
            return;
        }
        for (const ScreenRect& cover : m_covers.rects()) {
            if (covers(r, cover)) {
                return;
            }
        }
    }
    raise();
}

void X11Stacking::tick() {
    m_raisesThisTick = 0;
    if (m_raiseDue) {
        raise();
    }
}

void X11Stacking::raise() {
    if (m_raisesThisTick == raisesAtOnce) {
        m_raiseDue = true;
        return;
    }
    ++m_raisesThisTick;
    m_raiseDue = false;
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(m_conn, m_window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    m_covers.restack();
}

void X11Grabs::request() {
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

void X11Grabs::collect() {
    for (std::optional<unsigned>* grab : {&m_keyboardGrab, &m_pointerGrab}) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (*grab && xcb_poll_for_reply(m_conn, **grab, &reply, &error)) {
            (grab == &m_keyboardGrab ? m_keyboardHeld : m_pointerHeld) = granted(reply);
            std::free(reply);
            std::free(error);
            grab->reset();
        }
    }
}

} // namespace tobik::platform
