// Text from outside the program (a server's reason, DISPLAY, a window id)
// as it may be put into a message line: every control character written
// out as an escape, so that such text can neither end the line nor steer
// the terminal.
#pragma once

#include <string>
#include <string_view>

namespace tobik::platform {

// `text` with \n, \r, \t and a backslash written as "\n", "\r", "\t", "\\",
// every other control character (C0, DEL, C1) and every byte that is not
// part of well-formed UTF-8 as "\xHH"; all else as it is.
std::string printable(std::string_view text);

} // namespace tobik::platform
