#include "platform/desktop/keys.h"

#include <xkbcommon/xkbcommon-keysyms.h>

namespace tobik::platform {

namespace {

std::optional<std::int16_t> controlCharacter(xkb_keysym_t sym) {
    switch (sym) {
    case XKB_KEY_Return:
    case XKB_KEY_KP_Enter:
        return 13;
    case XKB_KEY_Escape:
        return 27;
    case XKB_KEY_BackSpace:
        return 8;
    case XKB_KEY_Tab:
    case XKB_KEY_ISO_Left_Tab:
        return 9;
    default:
        return std::nullopt;
    }
}

std::int16_t firstUtf16Unit(std::uint32_t cp) {
    // Above U+FFFF this is the high surrogate: U+1F600 gives 0xd800 + 0x3d = 0xd83d, which is
    // negative once stored as int16_t.
    const std::uint32_t unit = cp >= 0x10000 ? 0xd800 + ((cp - 0x10000) >> 10) : cp;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(unit));
}

} // namespace

std::optional<std::int16_t> typedCharacter(xkb_keysym_t sym, std::uint32_t utf32) {
    if (const auto c = controlCharacter(sym)) {
        return c;
    }
    if (utf32 == 0) {
        // Ctrl turns a key whose own text is @, ` or a space (Ctrl+2 too)
        // into NUL, which xkbcommon cannot tell from no text at all.
        const std::uint32_t own = xkb_keysym_to_utf32(sym);
        if (own >= 0x20 && own != 0x7f) {
            return 0;
        }
        return std::nullopt;
    }
    if (utf32 == 0x7f || utf32 > 0x10ffff) {
        return std::nullopt;
    }
    return firstUtf16Unit(utf32);
}

std::optional<std::int16_t> typedCharacter(xkb_state* state, xkb_keycode_t key) {
    return typedCharacter(xkb_state_key_get_one_sym(state, key),
                          xkb_state_key_get_utf32(state, key));
}

} // namespace tobik::platform
