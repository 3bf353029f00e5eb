// A backend without a display, driven by tests: a settable screen and date,
// a counting clock, scripted random draws, and a record of what was shown
// and whether the program ended.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <vector>

#include "platform/backend.h"
#include "platform/random.h"

namespace tobik::platform {

class HeadlessBackend final : public Backend {
  public:
    int screenWidthPx() override { return widthPx; }
    int screenHeightPx() override { return heightPx; }
    float twipsPerPixel() override { return tpp; }
    bool fitsDesign() override { return scaleToFit; }
    LocalDate today() override {
        ++dateReads;
        return date;
    }
    std::uint64_t clockValue() override { return clock; }
    void present(const Window& window) override {
        ++presents;
        if (onPresent) {
            onPresent(window);
        }
    }
    void end() override { ++ends; }

    int widthPx = 1920;
    int heightPx = 1080;
    float tpp = 15;
    bool scaleToFit = false; // small screens drawn smaller, as on Linux
    LocalDate date{22, 12, 2026};
    std::uint64_t clock = 1000;
    int dateReads = 0;
    int presents = 0;
    int ends = 0;
    // Optional: sees every frame, e.g. to draw it into a surface.
    std::function<void(const Window&)> onPresent;
};

// Hands out the draws a test scripted, in order, and counts reseeds. Running
// out of draws is a fault of the test and throws.
class ScriptedRandom final : public RandomSource {
  public:
    void reseed(std::uint64_t) override { ++reseeds; }
    float next() override;
    void push(std::initializer_list<float> values) { m_draws.insert(m_draws.end(), values); }
    std::size_t remaining() const { return m_draws.size(); }

    int reseeds = 0;
    int draws = 0;

  private:
    std::deque<float> m_draws;
};

} // namespace tobik::platform
