// The walk's fixed tables.
#pragma once

#include <array>

#include "platform/controls.h"

namespace tobik::walk {

// Step in twips = 100 * floor(span * r + 1).
inline constexpr int stepDownSpan = 5;
inline constexpr int stepUpSpan = 4;
inline constexpr int stepRightSpan = 3;
inline constexpr int stepLeftSpan = 6;

// Turn lines, as margins from the screen's bottom and right edges.
inline constexpr float bottomMargin = 1500;
inline constexpr float rightMargin = 1000;

struct CharacterChange {
    int lap;
    int picture; // index into Img
    const char* name;
};
inline constexpr std::array<CharacterChange, 3> characterCycle{{
    {1, 0, "Tobik"},
    {5, 1, "Robot"},
    {10, 2, "Wizard"},
}};
inline constexpr int cycleLength = 15;

inline constexpr int slowIntervalMs = 500; // on the laps of a character change
inline constexpr int fastIntervalMs = 200;

// Only entries 0 to 10 are ever drawn.
inline constexpr std::array<platform::Rgb, 16> palette{{
    {0, 0, 0},
    {0, 0, 128},
    {0, 128, 0},
    {0, 128, 128},
    {128, 0, 0},
    {128, 0, 128},
    {128, 128, 0},
    {192, 192, 192},
    {128, 128, 128},
    {0, 0, 255},
    {0, 255, 0},
    {0, 255, 255},
    {255, 0, 0},
    {255, 0, 255},
    {255, 255, 0},
    {255, 255, 255},
}};

} // namespace tobik::walk
