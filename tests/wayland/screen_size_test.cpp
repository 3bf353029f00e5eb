// The screen's size and scale over sequences of configures and output
// changes: the first ones as headless sway 1.7 sent them (WAYLAND_DEBUG),
// the others made up where sway has one output only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/desktop/ending.h"
#include "platform/wayland/screen_size.h"

namespace tobik::platform {
namespace {

struct Step {
    const char* what;
    int configureW, configureH;
    std::vector<OutputInfo> outputs;
    ScreenSize expected;
    int preferred120 = 0; // wp_fractional_scale_v1's, where the compositor sent one
};

struct Sequence {
    const char* name;
    std::vector<Step> steps;
    bool viewporter = false;
};

void PrintTo(const Sequence& s, std::ostream* os) {
    *os << s.name;
}

class ScreenSequence : public ::testing::TestWithParam<Sequence> {};

TEST_P(ScreenSequence, EachStepGivesTheScreenOfItsOutputs) {
    ScreenSize screen;
    for (const Step& step : GetParam().steps) {
        screen = chooseScreen(step.configureW, step.configureH, step.outputs, GetParam().viewporter,
                              step.preferred120, screen);
        EXPECT_EQ(screen, step.expected)
            << step.what << ": got " << screen.logicalW << "x" << screen.logicalH << " at "
            << screen.scale << ", " << screen.pixelsW << "x" << screen.pixelsH << " pixels";
    }
}

const OutputInfo hd2{2, 1280, 720, false}, hd2on{2, 1280, 720, true};
const OutputInfo hd1on{1, 1280, 720, true}, fullHd1on{1, 1920, 1080, true};
const OutputInfo fullHd2on{2, 1920, 1080, true}; // sway at scale 1.5 says 2
const OutputInfo left1{1, 1920, 1080, false}, left1on{1, 1920, 1080, true};
const OutputInfo right2{2, 3840, 2160, false}, right2on{2, 3840, 2160, true};

INSTANTIATE_TEST_SUITE_P(
    Recorded, ScreenSequence,
    ::testing::Values(
        Sequence{
            "sway_starting_at_scale_2_then_1_then_1080p_then_1_5",
            {{"0x0 before entering: the output's mode over its scale", 0, 0, {hd2}, {640, 360, 2}},
             {"the size sway then gives", 640, 360, {hd2}, {640, 360, 2}},
             {"the surface enters the output", 640, 360, {hd2on}, {640, 360, 2}},
             {"scale 1", 1280, 720, {hd1on}, {1280, 720, 1}},
             {"mode 1920x1080", 1920, 1080, {fullHd1on}, {1920, 1080, 1}},
             {"scale 1.5: sway says 2 and 1280x720", 1280, 720, {fullHd2on}, {1280, 720, 2}}}},
        Sequence{"nothing_known_yet",
                 {{"0x0 and no output", 0, 0, {}, {}},
                  {"0x0 and an output with no mode yet", 0, 0, {{1, 0, 0, false}}, {}},
                  {"the mode comes", 0, 0, {{1, 800, 600, false}}, {800, 600, 1}}}},
        Sequence{"0x0_keeps_the_size_tobik_has",
                 {{"a size", 1024, 768, {left1on}, {1024, 768, 1}},
                  {"0x0 later", 0, 0, {left1on}, {1024, 768, 1}},
                  {"0x0 and a scale change", 0, 0, {{2, 1920, 1080, true}}, {1024, 768, 2}}}},
        Sequence{"mixed_output_scales",
                 {{"on none: the highest of all", 0, 0, {left1, right2}, {1920, 1080, 2}},
                  {"on the scale-1 output only", 1920, 1080, {left1on, right2}, {1920, 1080, 1}},
                  {"across both", 1920, 1080, {left1on, right2on}, {1920, 1080, 2}},
                  {"left the scale-2 output", 1920, 1080, {left1on, right2}, {1920, 1080, 1}},
                  {"moved to the scale-2 output", 1920, 1080, {left1, right2on}, {1920, 1080, 2}},
                  {"that output went away", 1920, 1080, {left1}, {1920, 1080, 1}}}},
        // Through a viewport the buffer has the output's own pixels.
        Sequence{"viewport_sway_at_1_5_then_2_then_1",
                 {{"before entering: the mode's pixels",
                   1920,
                   1080,
                   {{2, 2880, 1620, false}},
                   {1920, 1080, 2, 2880, 1620}},
                  {"entered", 1920, 1080, {{2, 2880, 1620, true}}, {1920, 1080, 2, 2880, 1620}},
                  {"scale 2 on the same mode",
                   1440,
                   810,
                   {{2, 2880, 1620, true}},
                   {1440, 810, 2, 2880, 1620}},
                  {"scale 1", 2880, 1620, {{1, 2880, 1620, true}}, {2880, 1620, 1, 2880, 1620}},
                  {"mode 1280x720 at scale 2", 640, 360, {hd2on}, {640, 360, 2, 1280, 720}}},
                 true},
        Sequence{"viewport_turned_and_odd_sizes",
                 {{"a portrait output (transform 90)",
                   1080,
                   1920,
                   {{1, 1920, 1080, true, 1}},
                   {1080, 1920, 1, 1080, 1920}},
                  {"flipped and turned (transform 7) at 1.5",
                   720,
                   1280,
                   {{2, 1920, 1080, true, 7}},
                   {720, 1280, 2, 1080, 1920}},
                  {"1.25 rounds the logical size",
                   1229,
                   691,
                   {{2, 1536, 864, true}},
                   {1229, 691, 2, 1536, 864}},
                  {"a mode not yet known: the integer scale",
                   1280,
                   720,
                   {{2, 0, 0, true}},
                   {1280, 720, 2}},
                  {"a surface smaller than its output: the integer scale",
                   800,
                   600,
                   {{2, 2880, 1620, true}},
                   {800, 600, 2}},
                  {"the mode smaller than the surface: the integer scale",
                   1920,
                   1080,
                   {{1, 1280, 720, true}},
                   {1920, 1080, 1}}},
                 true},
        // Made up: sway 1.7 offers no fractional scale.
        Sequence{
            "viewport_preferred_scale_over_the_mode",
            {{"no preferred scale yet: the mode",
              1280,
              720,
              {{2, 1920, 1080, true}},
              {1280, 720, 2, 1920, 1080}},
             {"1.5 (180/120)", 1280, 720, {{2, 1920, 1080, true}}, {1280, 720, 2, 1920, 1080}, 180},
             {"1.25 rounds half away from zero",
              1229,
              691,
              {{2, 1536, 864, true}},
              {1229, 691, 2, 1536, 864},
              150},
             {"a preferred scale the mode does not match wins",
              1280,
              720,
              {{1, 1280, 720, true}},
              {1280, 720, 1, 1600, 900},
              150}},
            true},
        Sequence{"no_viewport_ignores_a_preferred_scale",
                 {{"1.5 said, integer scale drawn",
                   1280,
                   720,
                   {{2, 1920, 1080, true}},
                   {1280, 720, 2},
                   180}}},
        Sequence{
            "viewport_mixed_outputs",
            {{"across both: the higher scale's pixels",
              1920,
              1080,
              {left1on, right2on},
              {1920, 1080, 2, 3840, 2160}},
             {"on the scale-1 output", 1920, 1080, {left1on, right2}, {1920, 1080, 1, 1920, 1080}}},
            true}),
    [](const auto& p) { return std::string(p.param.name); });

// Both frames share one wl_shm pool, whose size is an int32.
struct Size {
    int configureW, configureH, scale;
    bool fits;
    const char* named; // in the message when it does not fit
};

class PoolLimit : public ::testing::TestWithParam<Size> {};

TEST_P(PoolLimit, TooLargeIsOneLineNamingTheSize) {
    const Size c = GetParam();
    const std::vector<OutputInfo> outputs{{c.scale, 0, 0, true}};
    if (c.fits) {
        const ScreenSize s = chooseScreen(c.configureW, c.configureH, outputs, false, 0, {});
        EXPECT_EQ(s.width(), c.configureW * c.scale);
        return;
    }
    try {
        chooseScreen(c.configureW, c.configureH, outputs, false, 0, {});
        FAIL() << "no failure for " << c.named;
    } catch (const StartFailure& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find(c.named), std::string::npos) << what;
        EXPECT_EQ(what.find('\n'), std::string::npos) << what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, PoolLimit,
    ::testing::Values(Size{16384, 16383, 1, true, ""}, Size{16384, 16384, 1, false, "16384x16384"},
                      Size{8192, 8192, 2, false, "16384x16384"},
                      Size{1 << 30, 4, 2, false, "2147483648x8"}, Size{7680, 4320, 1, true, ""}),
    [](const ::testing::TestParamInfo<Size>& p) {
        return std::to_string(p.param.configureW) + "x" + std::to_string(p.param.configureH) +
               "_at_" + std::to_string(p.param.scale) + (p.param.fits ? "_fits" : "_too_large");
    });

// Full-screen configures against the output asked for: cage lays every
// toplevel over its whole layout; sway at scale 1.5 configures the logical
// size, smaller than the mode; a turned output swaps its mode's sides.
struct Beyond {
    const char* what;
    int configureW, configureH;
    OutputInfo output;
    bool beyond;
};

TEST(BeyondOutput, OnlyAConfigureLargerThanTheModeIsBeyond) {
    const Beyond cases[] = {
        {"cage: two outputs side by side", 2560, 720, {1, 1280, 720}, true},
        {"cage: two outputs one above the other", 1280, 1440, {1, 1280, 720}, true},
        {"the output itself", 1280, 720, {1, 1280, 720}, false},
        {"scale 1.5, said as 2", 1920, 1080, {2, 2880, 1620}, false},
        {"scale 2", 640, 360, {2, 1280, 720}, false},
        {"turned a quarter", 720, 1280, {1, 1280, 720, true, 1}, false},
        {"turned a quarter, two outputs wide", 1440, 1280, {1, 1280, 720, true, 1}, true},
        {"turned upside down", 720, 1280, {1, 1280, 720, true, 2}, true},
        {"size left to tobik", 0, 0, {1, 1280, 720}, false},
        {"mode not yet told", 2560, 720, {1, 0, 0}, false},
    };
    for (const Beyond& c : cases) {
        EXPECT_EQ(beyondOutput(c.configureW, c.configureH, c.output), c.beyond) << c.what;
    }
}

} // namespace
} // namespace tobik::platform
