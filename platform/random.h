// The random source: uniform single-precision draws 0 <= r < 1, reseeded
// from the clock.
#pragma once

#include <cstdint>

namespace tobik::platform {

class RandomSource {
  public:
    virtual ~RandomSource() = default;
    // Folds the clock value into the current state, so two reseeds that see
    // the same clock value still lead to different draws.
    virtual void reseed(std::uint64_t clockValue) = 0;
    virtual float next() = 0;
};

// SplitMix64 state; draws take the top 24 bits, so every float in
// {0, 2^-24, ..., 1 - 2^-24} is equally likely and 1 never comes.
class ClockRandom final : public RandomSource {
  public:
    void reseed(std::uint64_t clockValue) override;
    float next() override;

  private:
    std::uint64_t step();
    std::uint64_t m_state = 0x853c49e6748fea9bULL;
};

} // namespace tobik::platform
