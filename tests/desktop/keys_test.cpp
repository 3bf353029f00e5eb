// The key rule through xkbcommon on fixed keymaps: which presses type a
// character and which do not.
#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/desktop/keys.h"

namespace tobik::test {
namespace {

// The xkb objects are reference counted, so each deleter gives up the one reference its unique_ptr
// holds, also when an ASSERT leaves the test early.
struct KeymapDeleter {
    void operator()(xkb_keymap* k) const { xkb_keymap_unref(k); }
};
struct StateDeleter {
    void operator()(xkb_state* s) const { xkb_state_unref(s); }
};
struct ContextDeleter {
    void operator()(xkb_context* c) const { xkb_context_unref(c); }
};

// evdev key codes are X key codes less 8.
constexpr xkb_keycode_t key(int evdev) {
    // KEY_A is 30 in evdev and so 38 here.
    return static_cast<xkb_keycode_t>(evdev + 8);
}

struct Case {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    const char* layout;
    std::vector<int> held; // pressed before, in order
    int pressed;
    // Empty when the press types nothing, which differs from typing a character with a low code.
    std::optional<std::int16_t> typed;
};

class Keys : public ::testing::TestWithParam<Case> {};

TEST_P(Keys, TypesACharacterOrNot) {
    const Case& c = GetParam();
    std::unique_ptr<xkb_context, ContextDeleter> context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    ASSERT_TRUE(context);
    const xkb_rule_names names{"evdev", "pc105", c.layout, "", ""};
    std::unique_ptr<xkb_keymap, KeymapDeleter> keymap(
        xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    ASSERT_TRUE(keymap) << "xkb-data has no " << c.layout << " layout";
    std::unique_ptr<xkb_state, StateDeleter> state(xkb_state_new(keymap.get()));
    // The held keys are never released, so their modifiers are active at the lookup. The pressed
    // key itself is not fed to the state: in shift_alone, Shift is not yet down when it is looked
    // up.
    for (const int held : c.held) {
        xkb_state_update_key(state.get(), key(held), XKB_KEY_DOWN);
    }
    EXPECT_EQ(platform::typedCharacter(state.get(), key(c.pressed)), c.typed);
}

constexpr std::optional<std::int16_t> none = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Table, Keys,
    ::testing::Values(
        Case{"letter", "us", {}, KEY_A, 'a'}, Case{"digit", "us", {}, KEY_7, '7'},
        Case{"space", "us", {}, KEY_SPACE, ' '},
        Case{"shifted_letter", "us", {KEY_LEFTSHIFT}, KEY_A, 'A'},
        Case{"shifted_digit", "us", {KEY_LEFTSHIFT}, KEY_1, '!'},
        Case{"alt_letter", "us", {KEY_LEFTALT}, KEY_A, 'a'}, Case{"enter", "us", {}, KEY_ENTER, 13},
        Case{"keypad_enter", "us", {}, KEY_KPENTER, 13},
        Case{"ctrl_enter", "us", {KEY_LEFTCTRL}, KEY_ENTER, 13},
        Case{"escape", "us", {}, KEY_ESC, 27}, Case{"backspace", "us", {}, KEY_BACKSPACE, 8},
        Case{"tab", "us", {}, KEY_TAB, 9}, Case{"shift_tab", "us", {KEY_LEFTSHIFT}, KEY_TAB, 9},
        Case{"non_ascii", "de", {}, KEY_SEMICOLON, static_cast<std::int16_t>(0xf6)}, // ö
        Case{"altgr_symbol", "de", {KEY_RIGHTALT}, KEY_Q, '@'},
        Case{"shift_alone", "us", {}, KEY_LEFTSHIFT, none},
        Case{"ctrl_alone", "us", {}, KEY_LEFTCTRL, none},
        Case{"alt_alone", "us", {}, KEY_LEFTALT, none},
        Case{"super_alone", "us", {}, KEY_LEFTMETA, none},
        Case{"caps_lock", "us", {}, KEY_CAPSLOCK, none}, Case{"left", "us", {}, KEY_LEFT, none},
        Case{"f5", "us", {}, KEY_F5, none}, Case{"delete", "us", {}, KEY_DELETE, none},
        Case{"ctrl_left", "us", {KEY_LEFTCTRL}, KEY_LEFT, none},
        Case{"ctrl_f5", "us", {KEY_LEFTCTRL}, KEY_F5, none},
        Case{"ctrl_delete", "us", {KEY_LEFTCTRL}, KEY_DELETE, none},
        Case{"ctrl_8", "us", {KEY_LEFTCTRL}, KEY_8, none}, // DEL, as Delete gives
        Case{"ctrl_letter", "us", {KEY_LEFTCTRL}, KEY_A, 0x01},
        Case{"ctrl_c", "us", {KEY_LEFTCTRL}, KEY_C, 0x03},
        Case{"ctrl_shift_letter", "us", {KEY_LEFTCTRL, KEY_LEFTSHIFT}, KEY_Z, 0x1a},
        Case{"ctrl_alt_letter", "us", {KEY_LEFTCTRL, KEY_LEFTALT}, KEY_A, 0x01},
        Case{"ctrl_bracket", "us", {KEY_RIGHTCTRL}, KEY_LEFTBRACE, 0x1b},
        Case{"ctrl_french_a", "fr", {KEY_LEFTCTRL}, KEY_Q, 0x01}, // A where US has Q
        Case{"ctrl_space", "us", {KEY_LEFTCTRL}, KEY_SPACE, 0x00},
        Case{"ctrl_2", "us", {KEY_LEFTCTRL}, KEY_2, 0x00},
        Case{"ctrl_digit", "us", {KEY_LEFTCTRL}, KEY_1, '1'},
        Case{"dead_key", "de", {}, KEY_GRAVE, none}),
    [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

} // namespace
} // namespace tobik::test
