#include "platform/x11/x11_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// Input pixels are 0xRRGGBB with 8 bits a channel. Repeating the top bits below the shifted value
// makes 0xff become 0x3fc + 3 = 0x3ff, full brightness; a shift alone would stop at 0x3fc.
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
    // This red mask has ten bits but with a gap, bits 21 to 29 and bit 0, so one shift cannot
    // place the channel.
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

// The prefix alone selects the base, and the whole text must be a number: blanks, signs and
// trailing letters are refused. The largest id is 4294967295, 32 bits all set; one more is
// refused, not wrapped. 0 is X's None and so no window.
TEST(WindowId, HexadecimalWithItsPrefixOrDecimal) {
    const struct {
        const char* text;
        std::optional<std::uint32_t> id;
    } cases[] = {
        {"0x600008", 0x600008},        {"0X60000A", 0x60000a},
        {"6291464", 6291464},          {"4294967295", 0xffffffffu},
        {"0xffffffff", 0xffffffffu},   {"4294967296", std::nullopt},
        {"0x100000000", std::nullopt}, {"0", std::nullopt},
        {"0x", std::nullopt},          {"", std::nullopt},
        {"600008h", std::nullopt},     {" 6291464", std::nullopt},
        {"6291464 ", std::nullopt},    {"-1", std::nullopt},
        {"0x60g008", std::nullopt},    {"window", std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseWindowId(c.text), c.id) << (c.text ? c.text : "(null)");
    }
}

TEST(Monitor, UnderThePointElseThePrimaryElseTheFirst) {
    // The primary monitor is second in the list, so falling back to it cannot be mistaken for
    // taking the first. Right and bottom edges are exclusive: x = 1919 is on the first monitor,
    // 1920 on the second.
    const std::vector<Monitor> two = {{{0, 0, 1920, 1080}, false}, {{1920, 0, 1280, 1024}, true}};
    EXPECT_EQ(chooseMonitor(two, 100, 100), (ScreenRect{0, 0, 1920, 1080}));
    EXPECT_EQ(chooseMonitor(two, 1920, 0), (ScreenRect{1920, 0, 1280, 1024}));
    EXPECT_EQ(chooseMonitor(two, 1919, 1079), (ScreenRect{0, 0, 1920, 1080}));
    // Below the smaller monitor, on no monitor at all: the primary one.
    EXPECT_EQ(chooseMonitor(two, 2000, 1050), (ScreenRect{1920, 0, 1280, 1024}));
    const std::vector<Monitor> noPrimary = {{{0, 0, 800, 600}, false}, {{800, 0, 800, 600}, false}};
    EXPECT_EQ(chooseMonitor(noPrimary, -5, -5), (ScreenRect{0, 0, 800, 600}));
    // A monitor without area is passed over even when it is primary, so the result can be empty
    // for a list that is not.
    const std::vector<Monitor> empty = {{{0, 0, 0, 0}, true}};
    EXPECT_EQ(chooseMonitor(empty, 0, 0), std::nullopt);
    EXPECT_EQ(chooseMonitor({}, 0, 0), std::nullopt);
}

TEST(CoverRects, EveryOtherMonitorOnce) {
    const ScreenRect left{0, 0, 1920, 1080}, right{1920, 0, 1280, 1024}, third{3200, 0, 800, 600};
    struct Case {
        const char* what;
        std::vector<Monitor> monitors;
        ScreenRect scene;
        std::vector<ScreenRect> expected;
    };
    const Case cases[] = {
        {"one monitor", {{left, true}}, left, {}},
        {"two, the window on the first", {{left, true}, {right, false}}, left, {right}},
        {"two, the window on the second", {{left, true}, {right, false}}, right, {left}},
        {"three", {{left, false}, {right, true}, {third, false}}, right, {left, third}},
        {"a mirror of the window's monitor",
         {{left, true}, {left, false}, {right, false}},
         left,
         {right}},
        {"two mirrors of another", {{left, true}, {right, false}, {right, false}}, left, {right}},
        {"a monitor of no size", {{left, true}, {{1920, 0, 0, 1080}, false}}, left, {}},
        // No RandR monitor: the window covers the root, nothing else.
        {"no monitor", {}, {0, 0, 3200, 1080}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(coverRects(c.monitors, c.scene), c.expected) << c.what;
    }
}

TEST(X11PointerReports, TheFirstEventCountsAndRepeatsAtOnePlaceDoNot) {
    X11PointerReports reports;
    EXPECT_TRUE(reports.counts(10, 10, 5));  // the window appearing under the pointer
    EXPECT_FALSE(reports.counts(10, 10, 6)); // raised again under it, or a warp in place
    EXPECT_TRUE(reports.counts(11, 10, 7));
    EXPECT_TRUE(reports.counts(10, 10, 8)); // back where it was before: a movement
}

TEST(X11PointerReports, AScreenChangeUnderARestingPointerIsNoMovement) {
    X11PointerReports reports;
    EXPECT_TRUE(reports.counts(1500, 200, 5));
    reports.quiet();                             // the root changed size
    EXPECT_FALSE(reports.counts(1023, 200, 6));  // the server moved the pointer onto the screen
    reports.quietUntil(20);                      // the answer to the change
    EXPECT_FALSE(reports.counts(1023, 200, 19)); // crossings the window's new size made
    EXPECT_FALSE(reports.counts(1023, 201, 19));
    reports.restsAt(1023, 200);
    EXPECT_FALSE(reports.counts(1023, 200, 20));
    EXPECT_TRUE(reports.counts(1000, 50, 21));
}

TEST(X11PointerReports, SequenceNumbersWrap) {
    X11PointerReports reports;
    reports.quietUntil(3);                           // asked just after the counter wrapped
    EXPECT_FALSE(reports.counts(1, 1, 0xfffffff0u)); // made before the answer
    EXPECT_TRUE(reports.counts(1, 1, 4));
}

} // namespace
} // namespace tobik::platform
