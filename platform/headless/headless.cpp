/*
 * Serves scripted draws from the front of a queue; an empty queue throws before the draw is
 * counted.
 */
#include "platform/headless/headless.h"

#include <stdexcept>

namespace tobik::platform {

float ScriptedRandom::next() {
    if (m_draws.empty()) {
        throw std::logic_error("ScriptedRandom: no scripted draw left");
    }
    const float r = m_draws.front();
    m_draws.pop_front();
    ++draws;
    return r;
}

} // namespace tobik::platform
