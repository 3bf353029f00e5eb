// What the program sees of the platform, and the door through which a
// backend's events reach the program's handlers.
#pragma once

#include <cstdint>

#include "platform/backend.h"
#include "platform/controls.h"
#include "platform/random.h"

namespace tobik::platform {

// The scale of a `widthPx` x `heightPx` screen on which a window designed
// `designWidth` x `designHeight` twips must fit: more twips to a pixel
// than `twipsPerPixel` where the screen is smaller, pictures shrinking
// alike; at or above the design size just `twipsPerPixel`.
Scale fitDesign(float twipsPerPixel, int widthPx, int heightPx, float designWidth,
                float designHeight);

class Platform {
  public:
    Platform(Backend& backend, RandomSource& random) : m_backend(backend), m_random(random) {}
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    // --- for the program ---
    float screenWidth() { return static_cast<float>(m_backend.screenWidthPx()) * twipsPerPixel(); }
    float screenHeight() {
        return static_cast<float>(m_backend.screenHeightPx()) * twipsPerPixel();
    }
    float twipsPerPixel() { return scale().twipsPerPixel; }
    std::int16_t dayOfMonth() { return static_cast<std::int16_t>(m_backend.today().day); }
    std::int16_t month() { return static_cast<std::int16_t>(m_backend.today().month); }
    void reseed() { m_random.reseed(m_backend.clockValue()); }
    float rnd() { return m_random.next(); }
    // After this no handler of the program runs again.
    void end();
    // The window as designed: its size then is the one that must fit.
    void attach(Window& window);

    // --- for backends ---
    void load();
    void tick();
    // The screen's size changed: the window is laid out again and drawn.
    void screenChanged();
    // Twips to the screen's pixels, read afresh like the screen's size.
    Scale scale();
    void keyPress(std::int16_t character);
    void pointerMoved(float x, float y);
    // A report over a monitor that the window does not cover (where a
    // backend lays a cover): it counts as one over the bare window surface.
    void pointerMovedOffWindow();
    Pointer pointerAt(float x, float y);
    bool ended() const { return m_ended; }
    const Window& window() const { return *m_window; }
    int timerIntervalMs() const;
    bool timerEnabled() const;

  private:
    void present();

    Backend& m_backend;
    RandomSource& m_random;
    Window* m_window = nullptr;
    float m_designWidth = 0, m_designHeight = 0;
    bool m_ended = false;
};

} // namespace tobik::platform
