// Which host window the command line and XSCREENSAVER_WINDOW name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/desktop/arguments.h"

namespace tobik::test {
namespace {

struct Case {
    const char* what;
    const char* variable;
    std::vector<std::string> arguments; // after the program's name
    std::optional<std::string> value;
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
        {"no value after it", nullptr, {"-window-id"}, std::nullopt},
        {"empty value", nullptr, {"--window-id="}, std::nullopt},
        {"the variable wins", "0x700001", {"-window-id", "0x600008"}, "0x700001"},
        {"an empty variable is unset", "", {"-window-id", "0x600008"}, "0x600008"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> storage = c.arguments;
        std::vector<char*> argv;
        for (std::string& a : storage) {
            argv.push_back(a.data());
        }
        const auto host = platform::hostWindow(c.variable, argv);
        ASSERT_EQ(host.has_value(), c.value.has_value());
        if (host) {
            EXPECT_EQ(host->value, *c.value);
            EXPECT_NE(host->named.find(*c.value), std::string::npos) << host->named;
        }
    }
}

} // namespace
} // namespace tobik::test
