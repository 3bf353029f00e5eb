// The size and scale of the screen tobik lays out on Wayland, from the
// window's last configure and the outputs it is on. A plain function of
// what the compositor said, so that recorded sequences can be replayed.
#pragma once

#include <span>

namespace tobik::platform {

struct OutputInfo {
    int scale = 1;
    int modeW = 0, modeH = 0; // the current mode, in pixels
    bool entered = false;     // the window is on it
};

struct ScreenSize {
    int logicalW = 0, logicalH = 0; // surface units
    int scale = 1;                  // the buffer scale
    int width() const { return logicalW * scale; }
    int height() const { return logicalH * scale; }
    bool known() const { return logicalW > 0 && logicalH > 0; }
    bool operator==(const ScreenSize&) const = default;
};

// The bytes both frame buffers may take: one wl_shm pool holds them and
// its size is an int32.
inline constexpr int framesInPool = 2;

// The screen after a configure of `configureW` x `configureH` (0 leaves the
// size to tobik: the one it has, else an output's), at the highest scale of
// the outputs the window is on (of all of them before it is on any).
// `current` when nothing is known yet. Throws StartFailure naming the size
// when both frames of it would not fit in a pool.
ScreenSize chooseScreen(int configureW, int configureH, std::span<const OutputInfo> outputs,
                        const ScreenSize& current);

} // namespace tobik::platform
