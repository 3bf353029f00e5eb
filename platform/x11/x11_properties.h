// What tobik's own window says about itself to task bars, window pickers
// and screenshot tools: its title (Latin-1 and UTF-8), class and icon.
#pragma once

#include <xcb/xcb.h>

#include "platform/platform.h"
#include "platform/raster/surface.h"

namespace tobik::platform {

void nameWindow(xcb_connection_t* c, xcb_window_t window, const Window& form, const Surface* icon);

} // namespace tobik::platform
