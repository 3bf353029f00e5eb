#include "platform/x11/x11_keyboard.h"

#include <xkbcommon/xkbcommon-x11.h>
// xkb.h names a struct member `explicit`.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include "platform/desktop/ending.h"

namespace tobik::platform {

X11Keyboard::X11Keyboard(const X11Connection& connection) : m_conn(connection.get()) {
    if (!xkb_x11_setup_xkb_extension(
            m_conn, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &m_firstEvent, nullptr)) {
        throw StartFailure("the X server on " + connection.name() +
                           " has no XKB keyboard extension");
    }
    m_device = xkb_x11_get_core_keyboard_device_id(m_conn);
    if (!reload()) {
        throw StartFailure("cannot read the keyboard's keymap from " + connection.name());
    }
    selectEvents();
}

bool X11Keyboard::reload() {
    xkb_keymap* keymap = xkb_x11_keymap_new_from_device(m_keyboard.context(), m_conn, m_device,
                                                        XKB_KEYMAP_COMPILE_NO_FLAGS);
    xkb_state* state = keymap ? xkb_x11_state_new_from_device(keymap, m_conn, m_device) : nullptr;
    return m_keyboard.replace(keymap, state);
}

// A new keyboard or keymap, and every change of modifiers and group.
void X11Keyboard::selectEvents() {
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
    xcb_xkb_select_events_aux(m_conn, static_cast<xcb_xkb_device_spec_t>(m_device), events, 0, 0,
                              mapParts, mapParts, &details);
}

void X11Keyboard::handle(const xcb_generic_event_t* event) {
    // Every XKB event starts with the same header as this one.
    const auto* e = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event);
    if (e->deviceID != m_device) {
        return;
    }
    switch (e->xkbType) {
    case XCB_XKB_NEW_KEYBOARD_NOTIFY:
    case XCB_XKB_MAP_NOTIFY:
        reload(); // a keymap that does not load leaves the old one
        break;
    case XCB_XKB_STATE_NOTIFY:
        m_keyboard.updateMask(e->baseMods, e->latchedMods, e->lockedMods,
                              static_cast<std::uint32_t>(e->baseGroup),
                              static_cast<std::uint32_t>(e->latchedGroup), e->lockedGroup);
        break;
    default:
        break;
    }
}

} // namespace tobik::platform
