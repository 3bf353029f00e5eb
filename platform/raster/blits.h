// The pixel operations the renderer paints with, knowing nothing of
// controls: the background filled, images copied, pictures stretched and
// caption text blended, each into a rectangle of a surface.
#pragma once

#include <cstdint>

#include "platform/damage.h"
#include "platform/raster/surface.h"

namespace tobik::platform {

// The caption colour `solid` through the coverage `text`, whose pixel
// (fromX, fromY) lands on the corner of `to`, blended over `target` there.
void blendText(pixman_image_t* solid, const Surface& text, int fromX, int fromY,
               const Surface& target, const PixelRect& to);
PixmanRef solidColor(Rgb color);

// `r` of `target` filled with `color`, whose value in the target's format
// is `pixel`.
void fillRect(const Surface& target, const PixelRect& r, Rgb color, std::uint32_t pixel);

// `part` of the target copied from `image`, whose top-left corner lies at
// (atX, atY).
void copyFrom(const Surface& image, int atX, int atY, const PixelRect& part, const Surface& target);

// `shown`, a part of `rect`, painted from `src` stretched over `rect`.
void paintStretchedRuns(const Surface& src, const PixelRect& rect, const PixelRect& shown,
                        const Surface& target);

} // namespace tobik::platform
