// What main needs of a Linux desktop backend beyond the Backend interface,
// and what every Linux backend does alike.
#pragma once

#include <span>

#include "platform/backend.h"
#include "platform/desktop/clock.h"
#include "platform/desktop/ending.h"
#include "platform/platform.h"
#include "platform/raster/surface.h"

namespace tobik::platform {

struct DesktopArt {
    std::span<const unsigned char> windowIcon;
};

class DesktopBackend : public Backend {
  public:
    // The pixel format pictures are decoded into: the drawing surface's.
    virtual PixelFormat pictureFormat() const = 0;

    // Covers the screen black, hides the pointer and takes the input, as
    // soon as the connection is open: before fonts and pictures are loaded,
    // and before the frames' memory is taken.
    virtual void cover() = 0;

    // Runs the load handler, draws the scene over the black and handles
    // events until the program ends; does not return. Throws StartFailure
    // when a caption has no font at all.
    [[noreturn]] virtual void run(Platform& platform) = 0;

    float twipsPerPixel() override { return 15; } // 96 DPI
    bool fitsDesign() final { return true; }
    LocalDate today() final { return localToday(); }
    std::uint64_t clockValue() final { return clockNanoseconds(); }
    [[noreturn]] void end() final { endProgram(); }
};

} // namespace tobik::platform
