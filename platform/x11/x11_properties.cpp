#include "platform/x11/x11_properties.h"

#include <cstring>
#include <vector>

#include "platform/x11/x11_connection.h"

namespace tobik::platform {

void nameWindow(xcb_connection_t* c, xcb_window_t window, const Window& form, const Surface* icon) {
    const char* names[] = {"_NET_WM_NAME", "UTF8_STRING", "_NET_WM_ICON"};
    xcb_intern_atom_cookie_t cookies[3];
    for (int i = 0; i < 3; ++i) {
        cookies[i] =
            xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(names[i])), names[i]);
    }
    xcb_atom_t atoms[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        XcbReply reply(xcb_intern_atom_reply(c, cookies[i], nullptr));
        atoms[i] = reply ? reply->atom : 0;
    }
    const auto len = static_cast<std::uint32_t>(form.title.size());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, len,
                        form.title.data());
    if (atoms[0] && atoms[1]) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atoms[0], atoms[1], 8, len,
                            form.title.data());
    }
    static constexpr char wmClass[] = "tobik\0tobik";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        sizeof wmClass, wmClass);
    if (atoms[2] && form.icon == Icon::WindowIcon && icon && *icon) {
        std::vector<std::uint32_t> data;
        const int w = icon->width(), h = icon->height();
        data.reserve(2 + static_cast<std::size_t>(w * h));
        data.push_back(static_cast<std::uint32_t>(w));
        data.push_back(static_cast<std::uint32_t>(h));
        for (int y = 0; y < h; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(icon->row(y));
            data.insert(data.end(), row, row + w);
        }
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atoms[2], XCB_ATOM_CARDINAL, 32,
                            static_cast<std::uint32_t>(data.size()), data.data());
    }
}

} // namespace tobik::platform
