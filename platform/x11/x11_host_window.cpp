#include "platform/x11/x11_host_window.h"

#include <string>

namespace tobik::platform {

X11HostWindow::X11HostWindow(X11Connection& connection, const HostWindow& host) {
    xcb_connection_t* c = connection.get();
    const std::string& named = host.named;
    const std::optional<std::uint32_t> id = parseWindowId(host.value.c_str());
    if (!id) {
        throw StartFailure(named + " is not a window id");
    }
    // Its destruction is heard of from the first request on: no moment
    // between the questions below and the loop goes unwatched.
    const std::uint32_t events = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    const auto watch = xcb_change_window_attributes_checked(c, *id, XCB_CW_EVENT_MASK, &events);
    const auto geometryCookie = xcb_get_geometry(c, *id);
    const auto attributesCookie = xcb_get_window_attributes(c, *id);
    const XcbReply watchError(xcb_request_check(c, watch));
    XcbReply geometry(xcb_get_geometry_reply(c, geometryCookie, nullptr));
    XcbReply attributes(xcb_get_window_attributes_reply(c, attributesCookie, nullptr));
    if (watchError) {
        throw StartFailure(named + " names no window on display " + connection.name());
    }
    if (!geometry || !attributes) {
        endProgram(); // there a moment ago, and gone
    }
    if (attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) {
        throw StartFailure(named + " names no window on display " + connection.name());
    }
    connection.useScreenOf(geometry->root);
    m_id = *id;
    m_visual = chooseVisual(connection, attributes->visual, geometry->depth, false);
    m_area = {0, 0, geometry->width, geometry->height};
}

void X11HostWindow::handle(Platform&, const xcb_generic_event_t* event) {
    switch (event->response_type & 0x7f) {
    case XCB_CONFIGURE_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        if (e->window == m_id) {
            m_sizeDue = ScreenRect{0, 0, e->width, e->height};
        }
        break;
    }
    case XCB_DESTROY_NOTIFY:
        if (reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == m_id) {
            endProgram();
        }
        break;
    default:
        break;
    }
}

// A request on the window after it went, before its DestroyNotify is read
// (or in place of it, should the host have unselected it).
void X11HostWindow::failed(const xcb_generic_error_t* error) {
    const bool aboutWindow = error->error_code == XCB_WINDOW || error->error_code == XCB_DRAWABLE;
    if (aboutWindow && error->resource_id == m_id) {
        endProgram();
    }
}

bool X11HostWindow::settle() {
    const bool changed = m_sizeDue && !(*m_sizeDue == m_area);
    if (changed) {
        m_area = *m_sizeDue;
    }
    m_sizeDue.reset();
    return changed;
}

} // namespace tobik::platform
