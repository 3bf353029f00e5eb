// What main needs of a Linux desktop backend beyond the Backend interface.
#pragma once

#include <SDL.h>

#include <span>
#include <stdexcept>

#include "platform/backend.h"
#include "platform/platform.h"

namespace tobik::platform {

// tobik cannot run here: no display to open a window on, or no font.
class StartFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct DesktopArt {
    std::span<const unsigned char> windowIcon;
    std::span<const unsigned char> pointerImage;
};

class DesktopBackend : public Backend {
  public:
    // The pixel format pictures are decoded into: the drawing surface's.
    virtual Uint32 pictureFormat() const = 0;

    // Runs the load handler, shows the window and handles events until the
    // program ends; does not return. Throws StartFailure before showing the
    // window when a caption has no font at all.
    [[noreturn]] virtual void run(Platform& platform) = 0;
};

} // namespace tobik::platform
