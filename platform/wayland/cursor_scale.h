// The buffer scale of a cursor image. A compositor refuses a buffer whose
// size is not a multiple of its buffer scale, and a theme may lack a size
// that the output's scale divides (64 px at scale 3).
#pragma once

namespace tobik::platform {

struct CursorScale {
    int bufferScale = 1;
    int hotX = 0, hotY = 0; // the hot spot in surface units
};

// The highest buffer scale, at most `scale`, that divides both sides of a
// `width` x `height` image with its hot spot at (`hotX`, `hotY`) pixels.
CursorScale cursorScale(int width, int height, int hotX, int hotY, int scale);

} // namespace tobik::platform
