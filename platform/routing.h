// Which control a pointer position belongs to, and which pointer shows there.
#pragma once

#include "platform/controls.h"

namespace tobik::platform {

// The topmost visible control whose rectangle holds (x, y), or nullptr for
// the bare window surface. Hidden controls take nothing.
Control* controlAt(const Window& window, float x, float y, const Scale& scale);

// Where a mouse-move report goes: to the window's handler, to a control's
// handler, or nowhere (a control without a handler consumes it).
enum class RouteKind { Window, Control, Consumed };
struct Route {
    RouteKind kind;
    Control* control; // set for Control and Consumed
};
Route routeAt(const Window& window, float x, float y, const Scale& scale);

Pointer pointerAt(const Window& window, float x, float y, const Scale& scale);

} // namespace tobik::platform
