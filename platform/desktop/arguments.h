// What tobik reads of its command line on Linux: only the window a host
// names with `-window-id ID` or `--window-id ID` (also `--window-id=ID`), as
// older hosts and xscreensaver's preview pass it, and how such an id is
// written. Every other argument is ignored, `-root` too: tobik then opens a
// window of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tobik::platform {

// The last window id option as written ("-window-id" or "--window-id") and
// its value, empty when none follows it.
struct WindowIdArgument {
    std::string option;
    std::string value;
};
std::optional<WindowIdArgument> windowIdArgument(std::span<char* const> arguments);

// The host's window: XSCREENSAVER_WINDOW when it is set and not empty (it
// wins over the argument), else the argument; nothing for a window of
// tobik's own. `named` says where it came from, for messages.
// A window id option without a value, or XSCREENSAVER_WINDOW set but empty
// with no option, throws StartFailure: a host meant a window, and a
// full-screen tobik would take the input it keeps for itself.
struct HostWindow {
    std::string value;
    std::string named; // "XSCREENSAVER_WINDOW=0x600008" or "-window-id 0x600008"
};
std::optional<HostWindow> hostWindow(const char* variable, std::span<char* const> arguments);

// The window id in a host window's value: hexadecimal with 0x
// ("0x600008") or decimal ("6291464"). Nothing for anything else, 0 too.
std::optional<std::uint32_t> parseWindowId(const char* text);

} // namespace tobik::platform
