// The one interface a backend implements. A backend reports input to the
// Platform (tick, keyPress, pointerMoved) and never calls program handlers
// itself.
#pragma once

#include <cstdint>

#include "platform/controls.h"

namespace tobik::platform {

struct LocalDate {
    int day = 1;   // 1..31
    int month = 1; // 1..12
    int year = 2026;
};

class Backend {
  public:
    virtual ~Backend() = default;

    // The screen in pixels, read afresh on every call.
    virtual int screenWidthPx() = 0;
    virtual int screenHeightPx() = 0;
    virtual float twipsPerPixel() = 0; // 15 at 96 DPI
    // Whether a screen smaller than the window's design is drawn at the
    // scale that makes the design fit (Platform::scale); else every screen
    // is drawn at twipsPerPixel().
    virtual bool fitsDesign() { return false; }

    virtual LocalDate today() = 0;
    virtual std::uint64_t clockValue() = 0; // for seeding the random source

    // Show the window's current state; called after the load handler and
    // after every tick, since only those change what is seen.
    virtual void present(const Window& window) = 0;

    // End the program at once. Real backends do not return.
    virtual void end() = 0;
};

} // namespace tobik::platform
