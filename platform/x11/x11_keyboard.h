// The keyboard on X11: XKB's keymap and state of the core keyboard,
// reloaded on XKB's map and new-keyboard events, the modifiers and group
// followed on its state events.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

#include "platform/desktop/keyboard.h"
#include "platform/x11/x11_connection.h"

namespace tobik::platform {

class X11Keyboard {
  public:
    // Throws StartFailure without XKB or a readable keymap.
    explicit X11Keyboard(const X11Connection& connection);

    bool isXkbEvent(std::uint8_t type) const { return type == m_firstEvent; }
    void handle(const xcb_generic_event_t* event);
    std::optional<std::int16_t> typed(xcb_keycode_t key) const { return m_keyboard.typed(key); }

  private:
    bool reload();
    void selectEvents();

    xcb_connection_t* m_conn;
    std::uint8_t m_firstEvent = 0;
    std::int32_t m_device = -1;
    Keyboard m_keyboard;
};

} // namespace tobik::platform
