// Which host window the command line and XSCREENSAVER_WINDOW name, how its
// id is written, and how text from outside shows in a message.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/arguments.h"
#include "platform/desktop/ending.h"
#include "platform/desktop/printable.h"

namespace tobik::test {
namespace {

struct Case {
    const char* what;
    const char* variable;
    std::vector<std::string> arguments; // after the program's name
    std::optional<std::string> value;
    const char* failure = nullptr; // the start fails with this line
};

TEST(HostWindow, FromTheVariableElseTheArgument) {
    const Case cases[] = {
        {"nothing", nullptr, {}, std::nullopt},
        {"other arguments only", nullptr, {"-root", "-s", "/p", "1234"}, std::nullopt},
        {"single dash", nullptr, {"-window-id", "0x600008"}, "0x600008"},
        {"double dash, decimal", nullptr, {"--window-id", "6291464"}, "6291464"},
        {"with an equals sign", nullptr, {"--window-id=0x600008"}, "0x600008"},
        {"among others, last wins",
         nullptr,
         {"-root", "-window-id", "0x1", "-fps", "--window-id", "0x2"},
         "0x2"},
        {"the variable wins", "0x700001", {"-window-id", "0x600008"}, "0x700001"},
        {"an empty variable gives way to the argument", "", {"-window-id", "0x600008"}, "0x600008"},
        {"no value after it", nullptr, {"-window-id"}, {}, "-window-id is given no window id"},
        {"an empty value", nullptr, {"--window-id", ""}, {}, "--window-id is given no window id"},
        {"an empty value after =",
         nullptr,
         {"--window-id="},
         {},
         "--window-id is given no window id"},
        {"the last one empty",
         nullptr,
         {"-window-id", "0x1", "-window-id"},
         {},
         "-window-id is given no window id"},
        {"the variable set but empty",
         "",
         {"-root"},
         {},
         "XSCREENSAVER_WINDOW is set but empty: it names no window"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> storage = c.arguments;
        std::vector<char*> argv;
        for (std::string& a : storage) {
            argv.push_back(a.data());
        }
        if (c.failure) {
            try {
                platform::hostWindow(c.variable, argv);
                ADD_FAILURE() << "no failure";
            } catch (const platform::StartFailure& e) {
                EXPECT_STREQ(e.what(), c.failure);
            }
            continue;
        }
        const auto host = platform::hostWindow(c.variable, argv);
        ASSERT_EQ(host.has_value(), c.value.has_value());
        if (host) {
            EXPECT_EQ(host->value, *c.value);
            EXPECT_NE(host->named.find(*c.value), std::string::npos) << host->named;
        }
    }
}

TEST(WindowId, HexadecimalWithItsPrefixOrDecimal) {
    const struct {
        const char* text;
        std::optional<std::uint32_t> id;
    } cases[] = {
        {"0x600008", 0x600008},        {"0X60000A", 0x60000a},
        {"6291464", 6291464},          {"4294967295", 0xffffffffu},
        {"0xffffffff", 0xffffffffu},   {"4294967296", std::nullopt},
        {"0x100000000", std::nullopt}, {"0", std::nullopt},
        {"0x", std::nullopt},          {"", std::nullopt},
        {"600008h", std::nullopt},     {" 6291464", std::nullopt},
        {"6291464 ", std::nullopt},    {"-1", std::nullopt},
        {"0x60g008", std::nullopt},    {"window", std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::parseWindowId(c.text), c.id) << (c.text ? c.text : "(null)");
    }
}

// Outside text in a message: control characters written out, so that a
// value can neither break the line nor send the terminal a sequence.
TEST(Printable, WritesControlCharactersOut) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {":0", ":0"},
        {"café ☕ 🐈", "café ☕ 🐈"},
        {":\x1b[31m1", ":\\x1b[31m1"},
        {"two\nlines\r\tand\\", "two\\nlines\\r\\tand\\\\"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"del\x7f", "del\\x7f"},
        {"csi \xc2\x9b"
         "2J",
         "csi \\xc2\\x9b2J"}, // C1 control as UTF-8
        {"lone \x9b"
         "2J",
         "lone \\x9b2J"},                             // C1 control as a byte
        {"cut \xe2\x98", "cut \\xe2\\x98"},           // a sequence cut short
        {"overlong \xc0\xaf", "overlong \\xc0\\xaf"}, // '/' in two bytes
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::printable(c.text), c.shown);
    }
}

} // namespace
} // namespace tobik::test
