// Hosted: the window the host names, at its size; no window, cursor, grab
// or input of tobik's own. Its window gone (the host ended) at any moment
// ends tobik with status 0: nothing is left to draw on.
#pragma once

#include "platform/desktop/arguments.h"
#include "platform/x11/x11_window.h"

namespace tobik::platform {

class X11HostWindow final : public X11Window {
  public:
    // Throws StartFailure when the value names no window on the display.
    X11HostWindow(X11Connection& connection, const HostWindow& host);

    // The host's window shows already.
    void cover() override { m_shown = true; }
    void show(const Window&) override {}
    bool paintsBlack() const override { return false; }
    void handle(Platform& platform, const xcb_generic_event_t* event) override;
    void failed(const xcb_generic_error_t* error) override;
    bool settle() override;
    void tick(Platform&) override {}

  private:
    std::optional<ScreenRect> m_sizeDue;
};

} // namespace tobik::platform
