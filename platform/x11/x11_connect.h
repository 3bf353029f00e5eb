// Opening the connection to the X server within a bound: a server that
// takes the connection and never answers (stopped, hung, or no X server at
// all) ends tobik with one line, and a server that refuses it gives its
// reason in tobik's own line.
#pragma once

#include <xcb/xcb.h>

#include <string>

namespace tobik::platform {

// Connects to $DISPLAY (`shown` is its printable form, for the lines) and
// waits for the answer to a first request. Returns a working connection
// and the screen DISPLAY names; throws StartFailure when the server cannot
// be reached or refuses; ends the program with status 1 when it has not
// answered within serverAnswerMs. The ending signals end it meanwhile as
// ever.
xcb_connection_t* connectToDisplay(const std::string& shown, int& screenNumber);

} // namespace tobik::platform
