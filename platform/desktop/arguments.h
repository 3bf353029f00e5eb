// What tobik reads of its command line on Linux: only the window a host
// names with `-window-id ID` or `--window-id ID` (also `--window-id=ID`), as
// older hosts and xscreensaver's preview pass it. Every other argument is
// ignored, `-root` too: tobik then opens a window of its own as ever.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace tobik::platform {

std::optional<std::string> windowIdArgument(std::span<char* const> arguments);

// The host's window: XSCREENSAVER_WINDOW when it is set and not empty (it
// wins over the argument), else the argument; nothing for a window of
// tobik's own. `named` says where it came from, for messages.
struct HostWindow {
    std::string value;
    std::string named; // "XSCREENSAVER_WINDOW=0x600008" or "-window-id 0x600008"
};
std::optional<HostWindow> hostWindow(const char* variable, std::span<char* const> arguments);

} // namespace tobik::platform
