#include "platform/raster/fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include <hb-ft.h>
#include <hb.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>

namespace tobik::platform {

namespace {

struct Face {
    std::string file;
    int index = 0;
    bool bold = false;
};

// fontconfig's best face for the family and weight: "Arial" bold is
// Liberation Sans Bold where fonts-liberation2 is installed; a family that
// is missing gets the configured default sans face.
Face matchFace(const std::string& family, int weight) {
    Face m;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* found = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8* file = nullptr;
        int matchedWeight = FC_WEIGHT_REGULAR;
        if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch) {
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

// 26.6 fixed point to whole pixels.
int floor64(long v) {
    return static_cast<int>(v >= 0 ? v / 64 : -((-v + 63) / 64));
}
int ceil64(long v) {
    return floor64(v + 63);
}

// Hinted as FreeType does by default, in grey levels.
constexpr FT_Int32 loadFlags = FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL;

// FreeType's read: `count` bytes at `offset`, or with a count of 0 a seek,
// which returns 0 when it lies within the file.
unsigned long readAt(FT_Stream stream, unsigned long offset, unsigned char* buffer,
                     unsigned long count) {
    if (count == 0) {
        return offset <= stream->size ? 0 : 1;
    }
    unsigned long done = 0;
    while (done < count) {
        const ssize_t n = pread(static_cast<int>(stream->descriptor.value), buffer + done,
                                count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<unsigned long>(n);
    }
    return done;
}

} // namespace

std::unique_ptr<FontFile> FontFile::open(const std::string& path) {
    std::unique_ptr<FontFile> file(new FontFile);
    file->m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (file->m_fd < 0 || fstat(file->m_fd, &st) != 0 || st.st_size <= 0) {
        return nullptr;
    }
    file->m_stream = std::make_unique<FT_StreamRec>();
    file->m_stream->size = static_cast<unsigned long>(st.st_size);
    file->m_stream->descriptor.value = file->m_fd;
    file->m_stream->read = readAt;
    return file;
}

FontFile::~FontFile() {
    if (m_fd >= 0) {
        close(m_fd);
    }
}

int fontPixels(float points, float twipsPerPixel) {
    // A point is 20 twips: 8 points at 15 twips per pixel is 160 / 15 = 10.67, so 11 pixels.
    return static_cast<int>(std::lround(points * 20.0f / twipsPerPixel));
}

FontFace::FontFace(FT_FaceRec_* face, std::unique_ptr<FontFile> file, bool embolden)
    : m_face(face), m_file(std::move(file)), m_embolden(embolden) {
    const FT_Fixed scale = face->size->metrics.y_scale;
    m_ascent = ceil64(FT_MulFix(face->ascender, scale));
    m_lineSkip = ceil64(FT_MulFix(face->height, scale));
    m_font = hb_ft_font_create_referenced(face);
    hb_ft_font_set_load_flags(m_font, loadFlags);
    m_buffer = hb_buffer_create();
}

FontFace::~FontFace() {
    hb_buffer_destroy(m_buffer);
    hb_font_destroy(m_font);
    FT_Done_Face(m_face);
}

void FontFace::shape(std::string_view text) {
    hb_buffer_clear_contents(m_buffer);
    hb_buffer_add_utf8(m_buffer, text.data(), static_cast<int>(text.size()), 0,
                       static_cast<int>(text.size()));
    // Left to right in no script in particular: the face's default
    // features, kerning where it has it for all scripts.
    hb_buffer_set_direction(m_buffer, HB_DIRECTION_LTR);
    hb_buffer_set_script(m_buffer, HB_SCRIPT_UNKNOWN);
    hb_shape(m_font, m_buffer, nullptr, 0);
}

int FontFace::textWidth(std::string_view text) {
    shape(text);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(m_buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(m_buffer, &count);
    long pen = 0;
    int minX = 0, maxX = 0;
    for (unsigned i = 0; i < count; ++i) {
        if (const Ink* g = ink(info[i].codepoint)) {
            const int x = floor64(pen + pos[i].x_offset);
            minX = std::min(minX, x + floor64(g->bearingX));
            maxX = std::max(maxX, x + ceil64(g->bearingX + g->width));
        }
        pen += pos[i].x_advance;
    }
    return std::max(maxX, floor64(pen)) - minX;
}

const FontFace::Ink* FontFace::ink(unsigned glyph) {
    auto [it, fresh] = m_ink.try_emplace(glyph);
    if (fresh && FT_Load_Glyph(m_face, glyph, loadFlags) == 0) {
        if (m_embolden) {
            FT_GlyphSlot_Embolden(m_face->glyph);
        }
        const FT_Glyph_Metrics& g = m_face->glyph->metrics;
        it->second = Ink{g.horiBearingX, g.width};
    }
    return it->second ? &*it->second : nullptr;
}

void FontFace::draw(std::string_view text, const Surface& coverage, int x, int y) {
    shape(text);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(m_buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(m_buffer, &count);
    // Ink left of the pen's start moves the line right, as its width counts it.
    long pen = 0;
    int minX = 0;
    for (unsigned i = 0; i < count; ++i) {
        if (const Ink* g = ink(info[i].codepoint)) {
            minX = std::min(minX, floor64(pen + pos[i].x_offset) + floor64(g->bearingX));
        }
        pen += pos[i].x_advance;
    }
    pen = 0;
    for (unsigned i = 0; i < count; ++i) {
        const int at = floor64(pen + pos[i].x_offset);
        pen += pos[i].x_advance;
        if (FT_Load_Glyph(m_face, info[i].codepoint, loadFlags) != 0) {
            continue;
        }
        FT_GlyphSlot slot = m_face->glyph;
        if (m_embolden) {
            FT_GlyphSlot_Embolden(slot);
        }
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0 ||
            slot->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) {
            continue;
        }
        const FT_Bitmap& b = slot->bitmap;
        const int left = x - minX + at + slot->bitmap_left;
        const int top = y + m_ascent - slot->bitmap_top - floor64(pos[i].y_offset);
        for (int row = 0; row < static_cast<int>(b.rows); ++row) {
            const int ty = top + row;
            if (ty < 0 || ty >= coverage.height()) {
                continue;
            }
            const unsigned char* from = b.buffer + static_cast<std::ptrdiff_t>(row) * b.pitch;
            unsigned char* to = coverage.row(ty);
            for (int col = 0; col < static_cast<int>(b.width); ++col) {
                const int tx = left + col;
                if (tx >= 0 && tx < coverage.width() && from[col]) {
                    to[tx] = static_cast<unsigned char>(std::min(255, to[tx] + from[col]));
                }
            }
        }
    }
}

const Fonts::Match& Fonts::match(const Font& font) {
    const auto key = std::make_pair(font.name, font.weight);
    if (const auto it = m_matches.find(key); it != m_matches.end()) {
        return it->second;
    }
    Face f = matchFace(font.name, font.weight);
    return m_matches.emplace(key, Match{std::move(f.file), f.index, f.bold}).first->second;
}

void Fonts::doneMatching() {
    FcFini();
}

Fonts::Fonts() {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) == 0) {
        m_library = library;
    }
}

Fonts::~Fonts() {
    m_open.clear();
    if (m_library) {
        FT_Done_FreeType(m_library);
    }
}

FontFace* Fonts::get(const Font& font, float twipsPerPixel) {
    const int px = fontPixels(font.points, twipsPerPixel);
    const auto key = std::make_tuple(std::string_view(font.name), font.weight, px);
    if (const auto it = m_open.find(key); it != m_open.end()) {
        return it->second.get();
    }
    const Match& face = match(font);
    std::unique_ptr<FontFace> opened;
    std::unique_ptr<FontFile> file;
    FT_Face ft = nullptr;
    if (m_library && !face.file.empty() && px > 0 && (file = FontFile::open(face.file))) {
        FT_Open_Args args{};
        args.flags = FT_OPEN_STREAM;
        args.stream = file->stream();
        if (FT_Open_Face(m_library, &args, face.index, &ft) != 0) {
            ft = nullptr;
        } else if (FT_Set_Pixel_Sizes(ft, 0, static_cast<FT_UInt>(px)) == 0) {
            // No bold face: emboldened.
            opened =
                std::make_unique<FontFace>(ft, std::move(file), font.weight >= 600 && !face.bold);
        } else {
            FT_Done_Face(ft);
        }
    }
    if (!opened && m_missing.empty()) {
        m_missing = font.name;
    }
    FontFace* result = opened.get();
    m_open.emplace(std::make_tuple(font.name, font.weight, px), std::move(opened));
    return result;
}

} // namespace tobik::platform
