// What tobik's own window says about itself to task bars, window pickers
// and screenshot tools: its title (Latin-1 and UTF-8), class and icon.
#pragma once

#include <SDL.h>
#include <xcb/xcb.h>

#include "platform/platform.h"

namespace tobik::platform {

void nameWindow(xcb_connection_t* c, xcb_window_t window, const Window& form,
                const SDL_Surface* icon);

} // namespace tobik::platform
