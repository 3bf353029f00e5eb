// How the Linux program ends: at once, with nothing left behind for the
// window system to clean up but the connection the kernel closes.
#pragma once

#include <stdexcept>
#include <string>

namespace tobik::platform {

// tobik cannot run here: no display to open a window on, no font, a screen
// too large; main prints it as one line and exits with status 1.
class StartFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Status 0: the program ended as it should (a key, a close, a signal).
[[noreturn]] void endProgram();

// One line "tobik: <line>" on stderr and status 1.
[[noreturn]] void failProgram(const std::string& line);

// SIGTERM, SIGINT, SIGHUP and SIGQUIT end the program with status 0 from
// here on, wherever it is, even inside a write the server does not read;
// SIGPIPE is ignored, so that a closed connection is an error on the write.
// Any failure to get memory ends it with one line and status 1. Called
// before anything else runs.
void prepareEnding();

} // namespace tobik::platform
