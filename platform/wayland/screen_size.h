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
    int transform = 0;        // wl_output.transform: odd ones turn it a quarter
};

// Without a viewport the buffer is the logical size times the integer
// scale; through one it has the output's own pixels at buffer scale 1,
// shown at the logical size, so that nothing is scaled by the compositor.
struct ScreenSize {
    int logicalW = 0, logicalH = 0; // surface units
    int scale = 1;                  // the output's integer scale
    int pixelsW = 0, pixelsH = 0;   // the buffer through a viewport; 0 without one
    bool viewport() const { return pixelsW > 0; }
    int bufferScale() const { return viewport() ? 1 : scale; }
    int width() const { return viewport() ? pixelsW : logicalW * scale; }
    int height() const { return viewport() ? pixelsH : logicalH * scale; }
    bool known() const { return logicalW > 0 && logicalH > 0; }
    bool operator==(const ScreenSize&) const = default;
};

// The bytes both frame buffers may take: one wl_shm pool holds them and
// its size is an int32.
inline constexpr int framesInPool = 2;

// The screen after a configure of `configureW` x `configureH` (0 leaves the
// size to tobik: the one it has, else an output's), at the highest scale of
// the outputs the window is on (of all of them before it is on any). With
// `viewporter`, the pixels of that output's mode (turned by its transform)
// where the logical size covers it, as a full-screen surface does; else
// the integer scale; with a `preferred120` scale (in 120ths) from the
// compositor, the logical size at that scale instead of the mode's pixels.
// `current` when nothing is known yet. Throws
// StartFailure naming the size when both frames of it would not fit in a
// pool.
ScreenSize chooseScreen(int configureW, int configureH, std::span<const OutputInfo> outputs,
                        bool viewporter, int preferred120, const ScreenSize& current);

// A full-screen toplevel configured to `configureW` x `configureH` surface
// units lies beyond the output `o`: it is larger than the output's mode
// (turned by its transform), as no scale of 1 or more makes it, so the
// compositor laid it over other outputs too. False while the mode or the
// size is unknown.
bool beyondOutput(int configureW, int configureH, const OutputInfo& o);

} // namespace tobik::platform
