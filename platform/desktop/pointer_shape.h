// Which pointer a backend shows, sent to the window system only when it
// changes. Over the window the control model decides (Platform::pointerAt);
// anywhere else tobik shows none of its own.
#pragma once

#include <optional>

#include "platform/controls.h"
#include "platform/platform.h"

namespace tobik::platform {

class PointerShape {
  public:
    // The shape over the window at pixel (x, y).
    static Pointer at(Platform& platform, float x, float y) {
        const float tpp = platform.twipsPerPixel();
        return platform.pointerAt(x * tpp, y * tpp);
    }

    // Whether `wanted` must be sent: it differs from the one sent last, or
    // none is known to be showing (after forget()). Records it as sent.
    bool changes(Pointer wanted) {
        if (m_sent == wanted) {
            return false;
        }
        m_sent = wanted;
        return true;
    }
    // The window system may show another now (the pointer left, a new
    // enter): the next shape is sent whatever it is.
    void forget() { m_sent.reset(); }

  private:
    std::optional<Pointer> m_sent;
};

} // namespace tobik::platform
