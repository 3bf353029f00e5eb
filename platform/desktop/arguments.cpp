#include "platform/desktop/arguments.h"

#include <string_view>

namespace tobik::platform {

std::optional<std::string> windowIdArgument(std::span<char* const> arguments) {
    std::optional<std::string> id;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view a = arguments[i] ? arguments[i] : "";
        if ((a == "-window-id" || a == "--window-id") && i + 1 < arguments.size() &&
            arguments[i + 1]) {
            id = arguments[++i];
        } else if (a.starts_with("--window-id=")) {
            id = std::string(a.substr(12));
        }
    }
    return id;
}

std::optional<HostWindow> hostWindow(const char* variable, std::span<char* const> arguments) {
    if (variable && *variable) {
        return HostWindow{variable, std::string("XSCREENSAVER_WINDOW=") + variable};
    }
    if (const auto id = windowIdArgument(arguments); id && !id->empty()) {
        return HostWindow{*id, "-window-id " + *id};
    }
    return std::nullopt;
}

} // namespace tobik::platform
