// A caption's text laid out as the captions show it: wrapped at spaces,
// each line centred or set left, as coverage for the renderer to blend.
#pragma once

#include <string>
#include <vector>

#include "platform/damage.h"
#include "platform/raster/fonts.h"
#include "platform/raster/surface.h"

namespace tobik::platform {

// The lines a caption shows: wrapped at spaces within `widthPx`; a word
// wider than the caption stands alone on its line.
std::vector<std::string> wrapWords(FontFace* font, const std::string& text, int widthPx);

// A caption's text laid out in its rectangle: its coverage (a8), the
// caption's width and at most its height. Empty when no font opens.
Surface renderCaptionText(Fonts& fonts, const ControlLook& look, float twipsPerPixel);

} // namespace tobik::platform
