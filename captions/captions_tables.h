// The large caption's fixed texts.
#pragma once

#include <array>

namespace tobik::captions {

struct DateEntry {
    int day;
    int month;
    const char* text;
};
// Tested in this order; the first match wins.
inline constexpr std::array<DateEntry, 6> dateTable{{
    {10, 7, "Today is tobiks birth day"},
    {21, 2, "'amar vhaier rokte rangano ekushe februari...'"},
    {26, 3, "Independence day"},
    {16, 12, "Bijoy dibosh"},
    {1, 1, "HAPPY NEW YEAR"},
    {1, 5, "MAY DAY"},
}};

// Outcomes 1 to 4 of comment.
inline constexpr std::array<const char*, 4> remarks{{
    "Made in Bangladesh",
    "make a wish..",
    "Lets party!",
    "tobik version 1.0.1",
}};
inline constexpr int outcomeCount = 6;
inline constexpr int fullScreenOutcome = 5;

} // namespace tobik::captions
