#include "platform/random.h"

namespace tobik::platform {

std::uint64_t ClockRandom::step() {
    m_state += 0x9e3779b97f4a7c15ULL;
    std::uint64_t z = m_state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

void ClockRandom::reseed(std::uint64_t clockValue) {
    // Mixing the old state in keeps successive reseeds apart.
    m_state = step() ^ clockValue;
}

float ClockRandom::next() {
    return static_cast<float>(step() >> 40) * 0x1.0p-24f;
}

} // namespace tobik::platform
