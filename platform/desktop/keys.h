// Which key presses type a character, by one rule for every Linux window
// system: the key's text under the current keymap and modifiers.
#pragma once

#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <optional>

namespace tobik::platform {

// The character a key typed, as its first UTF-16 unit, or nothing:
// - Return, keypad Enter, Escape, Backspace and Tab (Shift+Tab too) type
//   their control character whatever the modifiers;
// - otherwise the key's text as xkbcommon gives it: letters, digits, space,
//   symbols, with Shift, AltGr or Alt held too, and with Ctrl the control
//   character it makes of them (Ctrl+A 0x01, Ctrl+C 0x03, Ctrl+[ 0x1b,
//   Ctrl+Space 0x00);
// - no text, or Delete (0x7f, as Ctrl+8 gives it too): nothing.
// So Shift, Ctrl, Alt, Super, Caps Lock, arrows, function keys and dead
// keys alone type nothing, and neither do Ctrl with an arrow or a
// function key.
std::optional<std::int16_t> typedCharacter(xkb_keysym_t sym, std::uint32_t utf32);

// The same for a key pressed under `state` (before the press is fed to it).
std::optional<std::int16_t> typedCharacter(xkb_state* state, xkb_keycode_t key);

} // namespace tobik::platform
