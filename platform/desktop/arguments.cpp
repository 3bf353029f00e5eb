#include "platform/desktop/arguments.h"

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

} // namespace tobik::platform
