#include "platform/x11/x11_monitors.h"

#include <xcb/randr.h>

namespace tobik::platform {

X11Monitors::X11Monitors(const X11Connection& connection) : m_connection(connection) {
    xcb_connection_t* c = connection.get();
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
    if (!randr || !randr->present) {
        return;
    }
    XcbReply version(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
    if (version && (version->major_version > 1 || version->minor_version >= 5)) {
        m_present = true;
        m_firstEvent = randr->first_event;
    }
}

void X11Monitors::watch() {
    if (m_present) {
        xcb_randr_select_input(m_connection.get(), m_connection.root(),
                               XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE |
                                   XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                   XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
    }
}

bool X11Monitors::isChange(std::uint8_t type) const {
    return m_present && (type == m_firstEvent + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                         type == m_firstEvent + XCB_RANDR_NOTIFY);
}

X11Layout X11Monitors::layout() const {
    xcb_connection_t* c = m_connection.get();
    const xcb_window_t root = m_connection.root();
    const auto geometryCookie = xcb_get_geometry(c, root);
    X11Layout layout;
    if (m_present) {
        XcbReply reply(
            xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, root, 1), nullptr));
        for (auto mi = reply ? xcb_randr_get_monitors_monitors_iterator(reply.p)
                             : xcb_randr_monitor_info_iterator_t{};
             mi.rem; xcb_randr_monitor_info_next(&mi)) {
            layout.monitors.push_back(
                {{mi.data->x, mi.data->y, mi.data->width, mi.data->height}, mi.data->primary != 0});
        }
    }
    XcbReply geometry(xcb_get_geometry_reply(c, geometryCookie, nullptr));
    const xcb_screen_t* screen = m_connection.screen();
    layout.root = {0, 0, geometry ? geometry->width : screen->width_in_pixels,
                   geometry ? geometry->height : screen->height_in_pixels};
    return layout;
}

} // namespace tobik::platform
