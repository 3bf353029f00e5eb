#include "platform/raster/caption_text.h"

#include <algorithm>

namespace tobik::platform {

std::vector<std::string> wrapWords(FontFace* font, const std::string& text, int widthPx) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t space = text.find(' ', at);
        const std::size_t end = space == std::string::npos ? text.size() : space;
        const std::string word = text.substr(at, end - at);
        at = end + 1;
        if (word.empty()) {
            continue;
        }
        const std::string longer = line.empty() ? word : line + " " + word;
        if (line.empty() || font->textWidth(longer) <= widthPx) {
            line = longer;
        } else {
            lines.push_back(line);
            line = word;
        }
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

// Each wrapped line is centred by its own width, without the space it was
// broken at.
Surface renderCaptionText(Fonts& fonts, const ControlLook& look, float twipsPerPixel) {
    FontFace* font = fonts.get(look.font, twipsPerPixel);
    if (!font || look.rect.w <= 0 || look.rect.h <= 0) {
        return {};
    }
    const std::vector<std::string> lines = wrapWords(font, look.text, look.rect.w);
    const int skip = font->lineSkip();
    const int h =
        std::min(look.rect.h, skip * static_cast<int>(std::max<std::size_t>(lines.size(), 1)));
    Surface out = Surface::make(look.rect.w, h, PIXMAN_a8);
    if (!out) {
        return {};
    }
    int y = 0;
    for (const std::string& text : lines) {
        if (y >= h) {
            break;
        }
        const int x = look.align == Align::Center ? (look.rect.w - font->textWidth(text)) / 2 : 0;
        font->draw(text, out, x, y);
        y += skip;
    }
    return out;
}

} // namespace tobik::platform
