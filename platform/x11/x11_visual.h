// The visual tobik draws in and the pixel layout that goes with it.
#pragma once

#include <xcb/xcb.h>

#include <optional>

#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_pixels.h"

namespace tobik::platform {

struct X11Visual {
    xcb_visualid_t id = 0;
    int depth = 0;
    int bitsPerPixel = 0;
    int scanlinePad = 32;
    PixelFormat format = noFormat;    // what the renderer draws in
    std::optional<WidePacker> packer; // what it becomes on the wire, if not that
};

// `wanted` (of `depth`) when tobik can draw in it; with `orBest` else the
// deepest TrueColor visual it can draw in up to 24 bits, then one of depth
// 30, then 32. Throws StartFailure describing the visual when there is
// none.
X11Visual chooseVisual(const X11Connection& connection, xcb_visualid_t wanted, int depth,
                       bool orBest);

} // namespace tobik::platform
