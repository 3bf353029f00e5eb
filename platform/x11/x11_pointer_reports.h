// Which pointer events count as movement. The X server reports the pointer
// where it already was: a warp to its own position, a window mapped, raised
// or resized under it. Such an event is no movement:
// - an event at the root position of the last report is none; the first
//   event, the window appearing under a resting pointer, is one;
// - after the screen changed size, events the server generated before it
//   handled the backend's answer to the change (a request of sequence
//   number `quietUntil`) are none: the change itself made them, also where
//   it moved the pointer onto the smaller screen. Where the pointer then
//   rests is the new last position.
#pragma once

#include <cstdint>
#include <optional>

namespace tobik::platform {

// A pixel position, on the root or in a window.
struct X11Point {
    int x = 0, y = 0;
    bool operator==(const X11Point&) const = default;
};

class X11PointerReports {
  public:
    // An event at root position `root`, generated after the server handled
    // request `sequence`: whether it is a movement report.
    bool counts(X11Point root, std::uint32_t sequence);
    // The screen changed: no event counts until quietUntil() names the
    // request that answers the change.
    void quiet() { m_quietOpen = true; }
    void quietUntil(std::uint32_t sequence) {
        m_quietOpen = false;
        m_quietUntil = sequence;
    }
    void restsAt(X11Point root) { m_last = root; }

  private:
    std::optional<X11Point> m_last;
    std::optional<std::uint32_t> m_quietUntil;
    bool m_quietOpen = false;
};

} // namespace tobik::platform
