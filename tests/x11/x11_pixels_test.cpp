#include "platform/x11/x11_pixels.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/desktop/ending.h"

namespace tobik::platform {
namespace {

struct FormatCase {
    const char* what;
    VisualFormat visual;
    PixelFormat expected;
};

TEST(PixelFormat, EachVisualTakesTheLayoutOfItsPixels) {
    const FormatCase cases[] = {
        {"depth 24 in 32 bits", {24, 32, 0xff0000, 0xff00, 0xff, true}, PIXMAN_x8r8g8b8},
        {"depth 24 in 24 bits", {24, 24, 0xff0000, 0xff00, 0xff, true}, PIXMAN_r8g8b8},
        {"depth 24 blue high", {24, 32, 0xff, 0xff00, 0xff0000, true}, PIXMAN_x8b8g8r8},
        {"depth 32 with alpha", {32, 32, 0xff0000, 0xff00, 0xff, true}, PIXMAN_a8r8g8b8},
        // Drawn in 8 bits a channel and packed on the way out.
        {"depth 30", {30, 32, 0x3ff00000, 0xffc00, 0x3ff, true}, noFormat},
        {"depth 16", {16, 16, 0xf800, 0x7e0, 0x1f, true}, PIXMAN_r5g6b5},
        {"depth 15", {15, 16, 0x7c00, 0x3e0, 0x1f, true}, PIXMAN_x1r5g5b5},
        {"depth 8", {8, 8, 0xe0, 0x1c, 0x3, true}, noFormat},
        {"most significant byte first", {24, 32, 0xff0000, 0xff00, 0xff, false}, noFormat},
        {"masks beyond the depth", {16, 32, 0xff0000, 0xff00, 0xff, true}, noFormat},
        {"no pixmap format", {24, 0, 0xff0000, 0xff00, 0xff, true}, noFormat},
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(pixelFormatFor(c.visual), c.expected) << c.what;
    }
}

TEST(PixelFormat, DrawnPixelsHaveTheVisualsBits) {
    // Pure red and white as mapped land in the visual's red mask.
    for (const VisualFormat& v : {VisualFormat{16, 16, 0xf800, 0x7e0, 0x1f, true},
                                  VisualFormat{15, 16, 0x7c00, 0x3e0, 0x1f, true},
                                  VisualFormat{32, 32, 0xff0000, 0xff00, 0xff, true}}) {
        const PixelFormat f = pixelFormatFor(v);
        ASSERT_NE(f, noFormat) << v.depth;
        const std::uint32_t colour = v.red | v.green | v.blue;
        EXPECT_EQ(mapRgb(f, {255, 0, 0}) & colour, v.red) << v.depth;
        EXPECT_EQ(mapRgb(f, {255, 255, 255}) & colour, colour) << v.depth;
        EXPECT_EQ(mapRgb(f, {0, 0, 0}) & colour, 0u) << v.depth;
    }
}

TEST(WidePacker, WidensEachChannelIntoItsMask) {
    const auto rgb = WidePacker::forVisual({30, 32, 0x3ff00000, 0xffc00, 0x3ff, true});
    const auto bgr = WidePacker::forVisual({30, 32, 0x3ff, 0xffc00, 0x3ff00000, true});
    ASSERT_TRUE(rgb && bgr);
    EXPECT_EQ(rgb->pack(0xff0000), 0x3ff00000u);
    EXPECT_EQ(rgb->pack(0x00ff00), 0x000ffc00u);
    EXPECT_EQ(rgb->pack(0x0000ff), 0x000003ffu);
    EXPECT_EQ(rgb->pack(0xffffffff), 0x3fffffffu); // the unused top byte stays out
    EXPECT_EQ(rgb->pack(0x000000), 0u);
    // 0x80 = 128 -> 512 + 2 (its top bits repeated), 0x40 -> 256 + 1.
    EXPECT_EQ(rgb->pack(0x804000), (514u << 20) | (257u << 10));
    EXPECT_EQ(bgr->pack(0xff0000), 0x3ffu);
    EXPECT_EQ(bgr->pack(0x0000ff), 0x3ff00000u);
    std::uint32_t from[3] = {0xff0000, 0x00ff00, 0x0000ff}, to[3] = {};
    rgb->packRow(from, to, 3);
    EXPECT_EQ(to[0], 0x3ff00000u);
    EXPECT_EQ(to[1], 0x000ffc00u);
    EXPECT_EQ(to[2], 0x000003ffu);
}

TEST(WidePacker, OnlyForWideChannelsInWholePixels) {
    EXPECT_FALSE(WidePacker::forVisual({24, 32, 0xff0000, 0xff00, 0xff, true}));
    EXPECT_FALSE(WidePacker::forVisual({16, 16, 0xf800, 0x7e0, 0x1f, true}));
    EXPECT_FALSE(WidePacker::forVisual({30, 32, 0x3ff00000, 0xffc00, 0x3ff, false}));
    EXPECT_FALSE(WidePacker::forVisual({30, 32, 0x3fe00001, 0xffc00, 0x3fe, true}));
}

TEST(Canvas, RowsArePaddedToTheScanlinePad) {
    const struct {
        int width, bitsPerPixel, pad, bytes;
    } cases[] = {
        {1920, 32, 32, 7680}, {1366, 24, 32, 4100}, {1365, 24, 32, 4096},
        {3, 16, 32, 8},       {3, 16, 16, 6},       {1, 32, 32, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rowBytes(c.width, c.bitsPerPixel, c.pad), c.bytes)
            << c.width << "x" << c.bitsPerPixel;
    }
}

// Sizes a screen, RandR or a host's window can report: a side beyond an
// X11 window's or bytes beyond int offsets are one line naming the
// size, never an overflow.
TEST(Canvas, TooLargeIsAStartFailureNamingTheSize) {
    EXPECT_EQ(canvasBytes(3840, 2160, 32, 32), 3840u * 2160u * 4u);
    EXPECT_EQ(canvasBytes(1366, 768, 24, 32), 4100u * 768u);
    EXPECT_EQ(canvasBytes(32767, 16000, 32, 32), 32767u * 16000u * 4u);
    EXPECT_EQ(canvasBytes(32767, 32767, 16, 32), 65536u * 32767u);
    const struct {
        int w, h, bitsPerPixel;
    } tooLarge[] = {
        {32768, 1, 32}, {1, 32768, 32}, {65535, 65535, 32}, {23171, 23171, 32}, {32767, 32767, 24},
    };
    for (const auto& c : tooLarge) {
        const std::string size = std::to_string(c.w) + "x" + std::to_string(c.h);
        try {
            canvasBytes(c.w, c.h, c.bitsPerPixel, 32);
            ADD_FAILURE() << size << " was taken";
        } catch (const StartFailure& e) {
            EXPECT_NE(std::string(e.what()).find(size), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace tobik::platform
