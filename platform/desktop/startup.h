// The start both Linux backends make, and the checks on what they are given.
#pragma once

#include <cstddef>

#include "platform/platform.h"
#include "platform/raster/fonts.h"

namespace tobik::platform {

// How long a display server may take to answer at the start (a server that
// took the connection and says nothing holds tobik no longer).
inline constexpr int serverAnswerMs = 2000;

// Runs the program's load handler, then opens the font of every caption,
// hidden ones too, so that a missing font is found before the window shows
// and not when a caption first needs it. Throws StartFailure naming the
// first font for which no face opens.
void loadProgram(Platform& platform, Fonts& fonts);

// The bytes of `count` frames of `width` x `height` pixels of
// `bytesPerPixel`, at most `limit`; StartFailure naming the size when they
// would be more (or the size is not positive).
std::size_t frameBytes(int width, int height, int bytesPerPixel, int count, std::size_t limit);

} // namespace tobik::platform
