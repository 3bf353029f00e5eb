#include "platform/desktop/keyboard.h"

#include <cstring>
#include <new>

#include "platform/desktop/keys.h"

namespace tobik::platform {

Keyboard::Keyboard() : m_context(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {
    if (!m_context) {
        throw std::bad_alloc();
    }
}

Keyboard::~Keyboard() {
    forget();
    xkb_context_unref(m_context);
}

bool Keyboard::replace(xkb_keymap* keymap, xkb_state* state) {
    if (keymap && !state) {
        state = xkb_state_new(keymap);
    }
    if (!keymap || !state) {
        xkb_state_unref(state);
        xkb_keymap_unref(keymap);
        return false;
    }
    forget();
    m_keymap = keymap;
    m_state = state;
    return true;
}

bool Keyboard::replaceFromText(const char* text, std::size_t size) {
    return replace(xkb_keymap_new_from_buffer(m_context, text, strnlen(text, size),
                                              XKB_KEYMAP_FORMAT_TEXT_V1,
                                              XKB_KEYMAP_COMPILE_NO_FLAGS));
}

void Keyboard::forget() {
    xkb_state_unref(m_state);
    xkb_keymap_unref(m_keymap);
    m_state = nullptr;
    m_keymap = nullptr;
}

void Keyboard::updateMask(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
                          std::uint32_t baseGroup, std::uint32_t latchedGroup,
                          std::uint32_t lockedGroup) {
    if (m_state) {
        xkb_state_update_mask(m_state, depressed, latched, locked, baseGroup, latchedGroup,
                              lockedGroup);
    }
}

std::optional<std::int16_t> Keyboard::typed(xkb_keycode_t key) const {
    if (!m_state) {
        return std::nullopt;
    }
    return typedCharacter(m_state, key);
}

} // namespace tobik::platform
