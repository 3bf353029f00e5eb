#include "platform/x11/x11_covers.h"

#include <algorithm>

namespace tobik::platform {

namespace {

constexpr std::uint32_t coverEvents = XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW;

bool wanted(std::span<const ScreenRect> rects, const ScreenRect& rect) {
    return std::find(rects.begin(), rects.end(), rect) != rects.end();
}

} // namespace

void X11Covers::follow(std::span<const ScreenRect> rects, bool shown) {
    // Covers whose rectangle is no longer wanted are spare, to move.
    std::vector<xcb_window_t> spare;
    std::erase_if(m_covers, [&](const Cover& c) {
        if (wanted(rects, c.rect)) {
            return false;
        }
        spare.push_back(c.id);
        return true;
    });
    for (const ScreenRect& rect : rects) {
        if (std::any_of(m_covers.begin(), m_covers.end(),
                        [&](const Cover& c) { return c.rect == rect; })) {
            continue;
        }
        if (!spare.empty()) {
            m_covers.push_back({spare.back(), rect});
            spare.pop_back();
            place(m_covers.back());
        } else {
            m_covers.push_back({make(rect), rect});
        }
        if (shown) {
            xcb_map_window(m_conn, m_covers.back().id);
        }
    }
    for (const xcb_window_t id : spare) {
        xcb_destroy_window(m_conn, id);
    }
}

void X11Covers::show(xcb_window_t parent) {
    for (const Cover& c : m_covers) {
        if (parent != m_parent) {
            xcb_reparent_window(m_conn, c.id, parent, static_cast<std::int16_t>(c.rect.x),
                                static_cast<std::int16_t>(c.rect.y));
        }
        xcb_map_window(m_conn, c.id);
    }
    m_parent = parent;
}

void X11Covers::restack() {
    for (const Cover& c : m_covers) {
        const std::uint32_t below[] = {m_window, XCB_STACK_MODE_BELOW};
        xcb_configure_window(m_conn, c.id, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE,
                             below);
    }
}

bool X11Covers::owns(xcb_window_t window) const {
    return std::any_of(m_covers.begin(), m_covers.end(),
                       [&](const Cover& c) { return c.id == window; });
}

bool X11Covers::over(int x, int y) const {
    return std::any_of(m_covers.begin(), m_covers.end(),
                       [&](const Cover& c) { return c.rect.contains(x, y); });
}

std::vector<ScreenRect> X11Covers::rects() const {
    std::vector<ScreenRect> rects;
    for (const Cover& c : m_covers) {
        rects.push_back(c.rect);
    }
    return rects;
}

// In the root's visual and depth: the screen's black pixel is black in it.
xcb_window_t X11Covers::make(const ScreenRect& rect) {
    xcb_create_window_value_list_t values{};
    values.background_pixel = m_screen->black_pixel;
    values.border_pixel = m_screen->black_pixel;
    values.override_redirect = 1;
    values.event_mask = coverEvents;
    values.cursor = m_hidden;
    const xcb_window_t id = xcb_generate_id(m_conn);
    xcb_create_window_aux(m_conn, m_screen->root_depth, id, m_parent,
                          static_cast<std::int16_t>(rect.x), static_cast<std::int16_t>(rect.y),
                          static_cast<std::uint16_t>(rect.w), static_cast<std::uint16_t>(rect.h), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT |
                              XCB_CW_EVENT_MASK | XCB_CW_CURSOR,
                          &values);
    place({id, rect});
    return id;
}

// At its rectangle, directly below the window.
void X11Covers::place(const Cover& cover) {
    const std::uint32_t values[] = {static_cast<std::uint32_t>(cover.rect.x),
                                    static_cast<std::uint32_t>(cover.rect.y),
                                    static_cast<std::uint32_t>(cover.rect.w),
                                    static_cast<std::uint32_t>(cover.rect.h),
                                    m_window,
                                    XCB_STACK_MODE_BELOW};
    xcb_configure_window(m_conn, cover.id,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_SIBLING |
                             XCB_CONFIG_WINDOW_STACK_MODE,
                         values);
}

} // namespace tobik::platform
