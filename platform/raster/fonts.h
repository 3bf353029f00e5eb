// Caption fonts: matched by name and weight through fontconfig, opened with
// FreeType at the pixel size of their point size at 96 DPI and shaped with
// HarfBuzz, kept open.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "platform/controls.h"
#include "platform/raster/surface.h"

struct FT_LibraryRec_;
struct FT_FaceRec_;
struct hb_font_t;
struct hb_buffer_t;
struct FT_StreamRec_;

namespace tobik::platform {

// Points to pixels: 20 twips to a point, so 48 pt at 15 twips per pixel
// (96 DPI) is 64 px and 15.75 pt is 21 px.
int fontPixels(float points, float twipsPerPixel);

// A font file that FreeType reads as it needs its bytes, not mapped whole:
// a face reads its tables and then a glyph at a time, where a mapping
// would keep the pages around each read resident while the program runs.
class FontFile {
  public:
    // Null when the file cannot be opened.
    static std::unique_ptr<FontFile> open(const std::string& path);
    ~FontFile();
    FontFile(const FontFile&) = delete;
    FontFile& operator=(const FontFile&) = delete;
    FT_StreamRec_* stream() const { return m_stream.get(); }

  private:
    FontFile() = default;
    std::unique_ptr<FT_StreamRec_> m_stream;
    int m_fd = -1;
};

// One face at one pixel size, read from its own file.
class FontFace {
  public:
    FontFace(FT_FaceRec_* face, std::unique_ptr<FontFile> file, bool embolden);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    // From one line's top to the next one's.
    int lineSkip() const { return m_lineSkip; }
    // The width of `text` set on one line: its advances, and its ink where
    // that reaches further.
    int textWidth(std::string_view text);
    // Adds the coverage of `text` set on one line into `coverage` (a8), its
    // left edge at `x` and its line's top at `y`.
    void draw(std::string_view text, const Surface& coverage, int x, int y);

  private:
    // Shapes `text` into m_buffer.
    void shape(std::string_view text);

    // A glyph's ink across the line, in 26.6 from the pen: what measuring
    // needs, kept so that wrapping a caption, which measures each line as
    // it grows, loads each glyph once. Null when it cannot be loaded.
    struct Ink {
        long bearingX = 0, width = 0;
    };
    const Ink* ink(unsigned glyph);

    FT_FaceRec_* m_face;
    std::unique_ptr<FontFile> m_file; // after the face is done with it
    hb_font_t* m_font = nullptr;
    hb_buffer_t* m_buffer = nullptr;
    bool m_embolden;
    std::unordered_map<unsigned, std::optional<Ink>> m_ink;
    int m_ascent = 0, m_lineSkip = 0;
};

class Fonts {
  public:
    Fonts();
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    // Null when no face could be opened at all.
    FontFace* get(const Font& font, float twipsPerPixel);
    // The first font name for which no face could be opened, or "".
    const std::string& missing() const { return m_missing; }
    // Lets fontconfig go (its configuration and its caches, which matching
    // reads through, megabytes): the fonts opened stay open, and a known
    // font at a new size needs no matching.
    void doneMatching();

  private:
    struct Match {
        std::string file;
        int index = 0;
        bool bold = false;
    };
    const Match& match(const Font& font);

    FT_LibraryRec_* m_library = nullptr;
    std::map<std::pair<std::string, int>, Match, std::less<>> m_matches; // by name and weight
    // Looked up by a string_view key, so that a lookup copies no name.
    std::map<std::tuple<std::string, int, int>, std::unique_ptr<FontFace>, std::less<>> m_open;
    std::string m_missing;
};

} // namespace tobik::platform
