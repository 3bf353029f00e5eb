#include "platform/raster/blits.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tobik::platform {

PixmanRef solidColor(Rgb color) {
    const pixman_color_t c = pixmanColor(color);
    return PixmanRef(pixman_image_create_solid_fill(&c));
}

void blendText(pixman_image_t* solid, const Surface& text, int fromX, int fromY,
               const Surface& target, const PixelRect& to) {
    pixman_image_composite32(PIXMAN_OP_OVER, solid, text.image(), target.image(), 0, 0, fromX,
                             fromY, to.x, to.y, to.w, to.h);
}

namespace {

// Stretching is nearest-neighbour, as GDI's default StretchBlt: pixel dx of
// a row across the picture's rectangle shows source pixel dx * srcW / w, so
// each source pixel covers a run of screen pixels, filled at once. Only the
// picture in the target's format is kept, never a stretched copy (megabytes
// at 4K).
template <typename T>
void fillRuns(const unsigned char* fromRow, unsigned char* toRow, int x0, int x1, int rectX, int w,
              int srcW) {
    const auto* from = reinterpret_cast<const T*>(fromRow);
    auto* to = reinterpret_cast<T*>(toRow);
    for (int x = x0; x < x1;) {
        const long sx = static_cast<long>(x - rectX) * srcW / w;
        // The first dx whose source pixel is past sx: ceil((sx + 1) * w / srcW).
        const long next = ((sx + 1) * w + srcW - 1) / srcW;
        const int end = static_cast<int>(std::min<long>(x1, rectX + next));
        std::fill(to + x, to + end, from[sx]);
        x = end;
    }
}

struct Pixel3 {
    unsigned char bytes[3];
};

} // namespace

// Screen rows that show the same source row are copies of the first one.
void paintStretchedRuns(const Surface& src, const PixelRect& rect, const PixelRect& shown,
                        const Surface& target) {
    const int x1 = shown.x + shown.w;
    const int bpp = target.bytesPerPixel();
    const int pitch = target.stride();
    long previous = -1;
    for (int y = shown.y; y < shown.y + shown.h; ++y) {
        const long sy = static_cast<long>(y - rect.y) * src.height() / rect.h;
        const unsigned char* from = src.row(static_cast<int>(sy));
        unsigned char* to = target.row(y);
        if (sy == previous) {
            std::memcpy(to + shown.x * bpp, to - pitch + shown.x * bpp,
                        static_cast<std::size_t>(shown.w * bpp));
            continue;
        }
        previous = sy;
        switch (bpp) {
        case 4:
            fillRuns<std::uint32_t>(from, to, shown.x, x1, rect.x, rect.w, src.width());
            break;
        case 2:
            fillRuns<std::uint16_t>(from, to, shown.x, x1, rect.x, rect.w, src.width());
            break;
        case 3:
            fillRuns<Pixel3>(from, to, shown.x, x1, rect.x, rect.w, src.width());
            break;
        default:
            fillRuns<std::uint8_t>(from, to, shown.x, x1, rect.x, rect.w, src.width());
        }
    }
}

namespace {

// Most of the background's pieces are strips a few pixels wide beside a
// moving picture, where a call into pixman costs more than the row's pixels:
// rows up to this long are filled here, by memset where the pixel's bytes
// are all alike (black without alpha), and longer ones by pixman.
constexpr std::size_t shortRowBytes = 2048;

template <typename T> void fillRows(const Surface& target, const PixelRect& r, T pixel) {
    unsigned char* row = target.row(r.y) + static_cast<std::ptrdiff_t>(r.x) * sizeof(T);
    const auto bytes = static_cast<std::size_t>(r.w) * sizeof(T);
    const auto low = static_cast<unsigned char>(pixel);
    bool alike = true;
    for (std::size_t i = 1; i < sizeof(T); ++i) {
        alike = alike && static_cast<unsigned char>(pixel >> (8 * i)) == low;
    }
    for (int y = 0; y < r.h; ++y, row += target.stride()) {
        if (alike) {
            std::memset(row, low, bytes);
        } else {
            std::fill_n(reinterpret_cast<T*>(row), r.w, pixel);
        }
    }
}

} // namespace

void fillRect(const Surface& target, const PixelRect& r, Rgb color, std::uint32_t pixel) {
    const int bpp = target.bytesPerPixel();
    if (bpp != 4 && bpp != 2) {
        fill(target, r.x, r.y, r.w, r.h, color);
    } else if (static_cast<std::size_t>(r.w) * static_cast<std::size_t>(bpp) > shortRowBytes) {
        pixman_fill(reinterpret_cast<std::uint32_t*>(target.pixels()), target.stride() / 4, bpp * 8,
                    r.x, r.y, r.w, r.h, pixel);
    } else if (bpp == 4) {
        fillRows<std::uint32_t>(target, r, pixel);
    } else {
        fillRows<std::uint16_t>(target, r, static_cast<std::uint16_t>(pixel));
    }
}

// Copies `part` of the target from `image`, whose top-left corner lies at
// `at`: row by row where the formats are the same, else converted.
void copyFrom(const Surface& image, int atX, int atY, const PixelRect& part,
              const Surface& target) {
    const int fromX = part.x - atX, fromY = part.y - atY;
    if (image.format() != target.format()) {
        pixman_image_composite32(PIXMAN_OP_SRC, image.image(), nullptr, target.image(), fromX,
                                 fromY, 0, 0, part.x, part.y, part.w, part.h);
        return;
    }
    const int bpp = target.bytesPerPixel();
    const auto bytes = static_cast<std::size_t>(part.w * bpp);
    const unsigned char* from = image.row(fromY) + fromX * bpp;
    unsigned char* to = target.row(part.y) + part.x * bpp;
    for (int y = 0; y < part.h; ++y, from += image.stride(), to += target.stride()) {
        std::memcpy(to, from, bytes);
    }
}

} // namespace tobik::platform
