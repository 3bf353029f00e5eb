// Format checks on the art as linked into the program: the bytes each backend hands to its
// platform's decoder must be exactly the formats those decoders and the icon loaders expect.
#include "assets/assets.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace {

using Bytes = std::span<const unsigned char>;

// JPEG stores numbers high byte first: 0x01 0x2C reads as 300. Like the little-endian readers
// below, this checks no bounds, so the caller must know that the bytes exist.
unsigned be16(Bytes b, std::size_t at) {
    return unsigned{b[at]} << 8 | b[at + 1];
}
unsigned le16(Bytes b, std::size_t at) {
    return unsigned{b[at]} | unsigned{b[at + 1]} << 8;
}
std::uint32_t le32(Bytes b, std::size_t at) {
    return std::uint32_t{le16(b, at)} | std::uint32_t{le16(b, at + 2)} << 16;
}
// Keeps the bit pattern, so 0xffffffff reads as -1 and a negative bitmap height stays recognisable
// to readIconImage.
std::int32_t les32(Bytes b, std::size_t at) {
    return static_cast<std::int32_t>(le32(b, at));
}

// --- JPEG ---------------------------------------------------------------------------------------

struct JpegInfo {
    bool jfif = false;
    std::vector<unsigned> frameMarkers; // every SOFn seen
    // This and the fields below hold the last frame header read; frameMarkers tells whether there
    // was more than one.
    unsigned precision = 0;
    unsigned height = 0;
    unsigned width = 0;
    unsigned components = 0;
};

// Walks the marker segments from SOI up to the first scan.
std::optional<JpegInfo> readJpeg(Bytes b) {
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) {
        return std::nullopt;
    }
    JpegInfo info;
    std::size_t at = 2;
    while (at + 4 <= b.size()) {
        if (b[at] != 0xFF) {
            return std::nullopt;
        }
        const unsigned marker = b[at + 1];
        // The length counts its own two bytes but not the two marker bytes. A segment at 2 with
        // length 16 therefore ends just before 20, where the next marker must stand.
        const std::size_t length = be16(b, at + 2);
        if (length < 2 || at + 2 + length > b.size()) {
            return std::nullopt;
        }
        const std::size_t body = at + 4;
        // Reaching the scan is the only successful way out. The compressed data after it is not
        // walked, and data that runs out earlier gives nothing.
        if (marker == 0xDA) {
            return info;
        }
        // Seven is the two length bytes plus the five of the identifier, whose closing zero is
        // compared as well.
        if (marker == 0xE0 && length >= 7) {
            info.jfif = std::string(b.begin() + static_cast<std::ptrdiff_t>(body),
                                    b.begin() + static_cast<std::ptrdiff_t>(body + 5)) ==
                        std::string("JFIF\0", 5);
        }
        // SOF0..SOF15 except DHT (C4), JPG (C8) and DAC (CC).
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC) {
            info.frameMarkers.push_back(marker);
            info.precision = b[body];
            // The frame header puts height before width.
            info.height = be16(b, body + 1);
            info.width = be16(b, body + 3);
            info.components = b[body + 5];
        }
        at += 2 + length;
    }
    return std::nullopt;
}

struct JpegCase {
    const char* name;
    Bytes (*bytes)();
    unsigned width;
    unsigned height;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const JpegCase& c, std::ostream* os) {
    *os << c.name;
}

class CharacterPicture : public testing::TestWithParam<JpegCase> {};

TEST_P(CharacterPicture, IsBaselineJfifAtItsSize) {
    const JpegCase& c = GetParam();
    const Bytes b = c.bytes();
    ASSERT_GE(b.size(), 4u);
    // The end marker is checked here because readJpeg stops at the scan and never gets to it.
    EXPECT_EQ(b[b.size() - 2], 0xFF);
    EXPECT_EQ(b[b.size() - 1], 0xD9) << "ends with EOI";
    const auto info = readJpeg(b);
    ASSERT_TRUE(info.has_value()) << "marker segments up to the scan are well formed";
    EXPECT_TRUE(info->jfif);
    // Comparing the whole list pins both kind and number: a progressive frame (0xC2) or a second
    // frame fails.
    EXPECT_EQ(info->frameMarkers, std::vector<unsigned>{0xC0}) << "one baseline frame only";
    EXPECT_EQ(info->precision, 8u);
    EXPECT_EQ(info->components, 3u);
    EXPECT_EQ(info->width, c.width);
    EXPECT_EQ(info->height, c.height);
}

// The lambda's result becomes the test name's suffix, so each case name must be unique and made of
// characters GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Assets, CharacterPicture,
                         testing::Values(JpegCase{"titleCharacter", tobik::assets::titleCharacter,
                                                  76, 128},
                                         JpegCase{"robot", tobik::assets::robot, 83, 133},
                                         JpegCase{"wizard", tobik::assets::wizard, 83, 129}),
                         [](const auto& p) { return std::string(p.param.name); });

// --- ICO ----------------------------------------------------------------------------------------

struct Rgb {
    unsigned r, g, b;
};

// Size and depth are kept twice, from the directory entry and from the bitmap header, so that
// expectShape can catch the two disagreeing.
struct IconImage {
    unsigned dirWidth = 0; // as the directory entry states it (0 means 256)
    unsigned dirHeight = 0;
    unsigned dirBitCount = 0;
    int width = 0; // from the BITMAPINFOHEADER
    int height = 0;
    unsigned bitCount = 0;
    std::vector<Rgb> palette;
    std::vector<std::vector<unsigned>> colour; // palette index per pixel, top row first
    std::vector<std::vector<bool>> masked;     // AND bit per pixel: true = transparent
};

// Bitmap rows are padded to whole 4-byte units: 48 mask bits take 8 bytes, not 6.
std::size_t rowStride(std::size_t bits) {
    return (bits + 31) / 32 * 4;
}

// Reads one image through its 16-byte directory entry at offset `entry`; readIcon has already
// checked that the entry lies inside the data. Gives nothing when the image does not fit its
// stated size or is of an unexpected kind.
std::optional<IconImage> readIconImage(Bytes b, std::size_t entry) {
    IconImage img;
    img.dirWidth = b[entry];
    img.dirHeight = b[entry + 1];
    img.dirBitCount = le16(b, entry + 6);
    const std::size_t size = le32(b, entry + 8);
    const std::size_t at = le32(b, entry + 12);
    // The order matters: the header's first field is read only once the image is known to lie
    // within the data and to have room for 40 bytes.
    if (at + size > b.size() || size < 40 || le32(b, at) != 40) {
        return std::nullopt;
    }
    img.width = les32(b, at + 4);
    img.height = les32(b, at + 8) / 2; // XOR bitmap and AND mask stacked
    img.bitCount = le16(b, at + 14);
    if (le32(b, at + 16) != 0 || img.width <= 0 || img.height <= 0 || img.bitCount > 8) {
        return std::nullopt; // only uncompressed palette images are expected
    }
    const std::size_t used = le32(b, at + 32);
    // A stated count of 0 means the full palette, 256 entries at 8 bits a pixel.
    const std::size_t colours = used != 0 ? used : std::size_t{1} << img.bitCount;
    const auto w = static_cast<std::size_t>(img.width);
    const auto h = static_cast<std::size_t>(img.height);
    // Header, palette, colour rows and mask rows follow one another. For 32x32 at 8 bits with a
    // full palette, the colours start 1064 bytes in, the mask at 2088, and the image ends at 2216.
    const std::size_t xorAt = at + 40 + 4 * colours;
    const std::size_t andAt = xorAt + rowStride(w * img.bitCount) * h;
    if (andAt + rowStride(w) * h > at + size) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < colours; ++i) {
        const std::size_t p = at + 40 + 4 * i;
        // Palette entries are stored blue, green, red and a spare byte, hence the reversed
        // indices.
        img.palette.push_back({b[p + 2], b[p + 1], b[p]});
    }
    const unsigned bpp = img.bitCount;
    for (std::size_t y = 0; y < h; ++y) {
        const std::size_t stored = h - 1 - y; // bitmaps are stored bottom-up
        std::vector<unsigned> colourRow;
        std::vector<bool> maskRow;
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t bit = x * bpp;
            const unsigned byte = b[xorAt + stored * rowStride(w * bpp) + bit / 8];
            // The leftmost pixel sits in the highest bits. At 4 bits a pixel, x = 0 shifts by 4
            // and takes the high half of the byte, x = 1 shifts by 0 and takes the low half.
            colourRow.push_back((byte >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1));
            const unsigned maskByte = b[andAt + stored * rowStride(w) + x / 8];
            maskRow.push_back(((maskByte >> (7 - x % 8)) & 1u) != 0);
        }
        img.colour.push_back(std::move(colourRow));
        img.masked.push_back(std::move(maskRow));
    }
    return img;
}

std::optional<std::vector<IconImage>> readIcon(Bytes b) {
    // The type word is 1 for icons; a cursor file, which has 2 there, is refused.
    if (b.size() < 6 || le16(b, 0) != 0 || le16(b, 2) != 1) {
        return std::nullopt;
    }
    const std::size_t count = le16(b, 4);
    if (6 + 16 * count > b.size()) {
        return std::nullopt;
    }
    std::vector<IconImage> images;
    for (std::size_t i = 0; i < count; ++i) {
        auto img = readIconImage(b, 6 + 16 * i);
        if (!img) {
            // One unreadable image fails the whole icon, so a returned list has an entry for each
            // one in the directory.
            return std::nullopt;
        }
        images.push_back(std::move(*img));
    }
    return images;
}

std::size_t countMasked(const IconImage& img) {
    std::size_t n = 0;
    for (const auto& row : img.masked) {
        for (bool m : row) {
            n += m ? 1 : 0;
        }
    }
    return n;
}

// Suits sizes below 256 only, since the directory byte states 256 as 0. The palette must be full:
// an image declaring fewer colours than its depth allows fails.
void expectShape(const IconImage& img, int size, unsigned bpp) {
    EXPECT_EQ(img.dirWidth, static_cast<unsigned>(size));
    EXPECT_EQ(img.dirHeight, static_cast<unsigned>(size));
    EXPECT_EQ(img.dirBitCount, bpp);
    EXPECT_EQ(img.width, size);
    EXPECT_EQ(img.height, size);
    EXPECT_EQ(img.bitCount, bpp);
    EXPECT_EQ(img.palette.size(), std::size_t{1} << bpp);
}

TEST(WindowIcon, IsOne32x32GreyImageWith256ColoursAndAMask) {
    const auto icon = readIcon(tobik::assets::windowIcon());
    ASSERT_TRUE(icon.has_value());
    // Fatal, unlike the checks after it, because the next line indexes the list.
    ASSERT_EQ(icon->size(), 1u);
    const IconImage& img = (*icon)[0];
    expectShape(img, 32, 8);
    const std::size_t masked = countMasked(img);
    EXPECT_GT(masked, 0u) << "the corners around the head are transparent";
    EXPECT_LT(masked, 32u * 32u / 2) << "the head covers much of the square";
    for (std::size_t y = 0; y < img.colour.size(); ++y) {
        for (std::size_t x = 0; x < img.colour[y].size(); ++x) {
            // Colours under the mask are not seen, so only the visible pixels have to be grey.
            if (!img.masked[y][x]) {
                const Rgb c = img.palette[img.colour[y][x]];
                EXPECT_TRUE(c.r == c.g && c.g == c.b) << "grey at " << x << "," << y;
            }
        }
    }
}

TEST(PointerImage, Is32x32BlankAnd48x48OpaqueHead) {
    const auto icon = readIcon(tobik::assets::pointerImage());
    ASSERT_TRUE(icon.has_value());
    ASSERT_EQ(icon->size(), 2u);

    const IconImage& blank = (*icon)[0];
    expectShape(blank, 32, 4);
    EXPECT_EQ(countMasked(blank), 32u * 32u) << "every pixel transparent";
    // Transparency alone is not enough for a blank pointer: Windows can XOR the colour of a masked
    // pixel onto the screen, so the colour bits have to be zero too.
    for (const auto& row : blank.colour) {
        for (unsigned index : row) {
            EXPECT_EQ(index, 0u) << "every colour bit zero";
        }
    }

    const IconImage& head = (*icon)[1];
    expectShape(head, 48, 8);
    EXPECT_EQ(countMasked(head), 0u) << "no transparent pixel";
    // A blue face on black: some clearly blue pixels, and black corners.
    std::size_t blue = 0;
    for (const auto& row : head.colour) {
        for (unsigned index : row) {
            const Rgb c = head.palette[index];
            // Blue has to be bright and well ahead of red: (60, 90, 200) counts, while white does
            // not, as 255 is not above 315. Green is not looked at.
            blue += (c.b > 150 && c.b > c.r + 60) ? 1 : 0;
        }
    }
    // The limit works out at 230, so at least 231 of the 2304 pixels must be blue.
    EXPECT_GT(blue, 48u * 48u / 10);
    const Rgb corner = head.palette[head.colour[0][0]];
    // The parts are unsigned and small, so the sum is zero only when all three are.
    EXPECT_EQ(corner.r + corner.g + corner.b, 0u);
}

} // namespace
