/*
 * Finds, opens and caches the font for a caption. get rounds the size to pixels and looks in the
 * cache; on a miss matchFace asks fontconfig for a file, which SDL_ttf then opens. Open fonts stay
 * in the cache, keyed by name, weight and pixel size.
 */
#include "platform/raster/fonts.h"

#include <fontconfig/fontconfig.h>

#include <cmath>

namespace tobik::platform {

namespace {

struct Match {
    std::string file;
    int index = 0;
    bool bold = false;
};

// fontconfig's best face for the family and weight: "Arial" bold is
// Liberation Sans Bold where fonts-liberation2 is installed; a family that
// is missing gets the configured default sans face.
Match matchFace(const std::string& family, int weight) {
    Match m;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // fontconfig has its own weight scale, on which 400 becomes 80 and 700 becomes 200.
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    // Both substitutions must precede FcFontMatch, which expects a pattern completed with the
    // configured aliases and defaults.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* found = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8* file = nullptr;
        int matchedWeight = FC_WEIGHT_REGULAR;
        if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch) {
            // The string belongs to the found pattern, so it is copied before that pattern is
            // destroyed.
            m.file = reinterpret_cast<const char*>(file);
        }
        FcPatternGetInteger(found, FC_INDEX, 0, &m.index);
        FcPatternGetInteger(found, FC_WEIGHT, 0, &matchedWeight);
        m.bold = matchedWeight >= FC_WEIGHT_DEMIBOLD;
        FcPatternDestroy(found);
    }
    FcPatternDestroy(pattern);
    return m;
}

} // namespace

int fontPixels(float points, float twipsPerPixel) {
    // A point is 20 twips: 8 points at 15 twips per pixel is 160 / 15 = 10.67, so 11 pixels.
    return static_cast<int>(std::lround(points * 20.0f / twipsPerPixel));
}

Fonts::Fonts() {
    if (!TTF_WasInit()) {
        TTF_Init();
    }
}

Fonts::~Fonts() {
    m_open.clear();
}

TTF_Font* Fonts::get(const Font& font, float twipsPerPixel) {
    const int px = fontPixels(font.points, twipsPerPixel);
    const auto key = std::make_tuple(std::string_view(font.name), font.weight, px);
    if (const auto it = m_open.find(key); it != m_open.end()) {
        return it->second.get();
    }
    const Match face = matchFace(font.name, font.weight);
    TTF_Font* opened =
        face.file.empty() ? nullptr
                          : TTF_OpenFontIndex(face.file.c_str(), px, static_cast<long>(face.index));
    if (opened && font.weight >= 600 && !face.bold) {
        TTF_SetFontStyle(opened, TTF_STYLE_BOLD); // no bold face: embolden
    }
    // Keeps the name of the first font that failed; later failures do not replace it.
    if (!opened && m_missing.empty()) {
        m_missing = font.name;
    }
    // A failure is cached too, as null, so the same request returns null again without another
    // search.
    m_open.emplace(std::make_tuple(font.name, font.weight, px), opened);
    return opened;
}

} // namespace tobik::platform
