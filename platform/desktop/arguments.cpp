#include "platform/desktop/arguments.h"

#include <cstring>
#include <string_view>

#include "platform/desktop/ending.h"
#include "platform/desktop/printable.h"

namespace tobik::platform {

std::optional<WindowIdArgument> windowIdArgument(std::span<char* const> arguments) {
    std::optional<WindowIdArgument> id;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view a = arguments[i] ? arguments[i] : "";
        if (a == "-window-id" || a == "--window-id") {
            const bool value = i + 1 < arguments.size() && arguments[i + 1];
            id = WindowIdArgument{std::string(a), value ? arguments[++i] : ""};
        } else if (a.starts_with("--window-id=")) {
            id = WindowIdArgument{"--window-id", std::string(a.substr(12))};
        }
    }
    return id;
}

std::optional<HostWindow> hostWindow(const char* variable, std::span<char* const> arguments) {
    if (variable && *variable) {
        return HostWindow{variable, "XSCREENSAVER_WINDOW=" + printable(variable)};
    }
    if (const auto id = windowIdArgument(arguments)) {
        if (id->value.empty()) {
            throw StartFailure(id->option + " is given no window id");
        }
        return HostWindow{id->value, id->option + " " + printable(id->value)};
    }
    if (variable) {
        throw StartFailure("XSCREENSAVER_WINDOW is set but empty: it names no window");
    }
    return std::nullopt;
}

std::optional<std::uint32_t> parseWindowId(const char* text) {
    if (!text) {
        return std::nullopt;
    }
    int base = 10;
    const char* digits = text;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        digits = text + 2;
    }
    if (*digits == '\0' || std::strlen(digits) > (base == 16 ? 8u : 10u)) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char* p = digits; *p; ++p) {
        int d = -1;
        if (*p >= '0' && *p <= '9') {
            d = *p - '0';
        } else if (base == 16 && *p >= 'a' && *p <= 'f') {
            d = *p - 'a' + 10;
        } else if (base == 16 && *p >= 'A' && *p <= 'F') {
            d = *p - 'A' + 10;
        }
        if (d < 0) {
            return std::nullopt;
        }
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    }
    if (value == 0 || value > 0xffffffffu) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace tobik::platform
