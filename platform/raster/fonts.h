// Caption fonts: matched by name and weight through fontconfig, opened with
// SDL_ttf at the pixel size of their point size at 96 DPI, kept open.
#pragma once

#include <SDL_ttf.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>

#include "platform/controls.h"

namespace tobik::platform {

// Points to pixels: 20 twips to a point, so 48 pt at 15 twips per pixel
// (96 DPI) is 64 px and 15.75 pt is 21 px.
int fontPixels(float points, float twipsPerPixel);

class Fonts {
  public:
    Fonts();
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    // Null when no face could be opened at all.
    TTF_Font* get(const Font& font, float twipsPerPixel);
    // The first font name for which no face could be opened, or "".
    const std::string& missing() const { return m_missing; }

  private:
    struct Closer {
        void operator()(TTF_Font* f) const { TTF_CloseFont(f); }
    };
    // Looked up by a string_view key, so that a lookup copies no name.
    std::map<std::tuple<std::string, int, int>, std::unique_ptr<TTF_Font, Closer>, std::less<>>
        m_open;
    std::string m_missing;
};

} // namespace tobik::platform
