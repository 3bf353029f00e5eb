// The keyboard as xkbcommon sees it, for either window system: a keymap and
// its state, replaced whole when a new keymap comes, and the character a
// key press types (keys.h).
#pragma once

#include <xkbcommon/xkbcommon.h>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tobik::platform {

class Keyboard {
  public:
    Keyboard();
    ~Keyboard();
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    xkb_context* context() const { return m_context; }

    // Takes both: a new keymap and its state replace the old ones only when
    // both are there (a null state means a fresh one); else the old ones
    // stay. False when nothing was replaced.
    bool replace(xkb_keymap* keymap, xkb_state* state = nullptr);
    // A keymap in its text form (what a Wayland compositor sends).
    bool replaceFromText(const char* text, std::size_t size);
    // The keyboard went away: no key types anything until a new keymap.
    void forget();

    void updateMask(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
                    std::uint32_t baseGroup, std::uint32_t latchedGroup, std::uint32_t lockedGroup);

    // The character the key typed, by keymap keycode (evdev + 8), under the
    // state before the press; nothing without a keymap.
    std::optional<std::int16_t> typed(xkb_keycode_t key) const;

  private:
    xkb_context* m_context = nullptr;
    xkb_keymap* m_keymap = nullptr;
    xkb_state* m_state = nullptr;
};

} // namespace tobik::platform
