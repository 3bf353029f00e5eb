// The arrow's buffer scale: the compositor refuses a buffer whose size its
// scale does not divide, whatever size the cursor theme had.
#include <gtest/gtest.h>

#include <string>

#include "platform/wayland/arrow.h"
#include "platform/wayland/cursor_scale.h"

namespace tobik::platform {
namespace {

struct Case {
    int width, height, hotX, hotY, scale;
    CursorScale expected;
};

class CursorScaleTest : public ::testing::TestWithParam<Case> {};

TEST_P(CursorScaleTest, DividesTheImage) {
    const Case c = GetParam();
    const CursorScale got = cursorScale(c.width, c.height, c.hotX, c.hotY, c.scale);
    EXPECT_EQ(c.width % got.bufferScale, 0);
    EXPECT_EQ(c.height % got.bufferScale, 0);
    EXPECT_EQ(got.bufferScale, c.expected.bufferScale);
    EXPECT_EQ(got.hotX, c.expected.hotX);
    EXPECT_EQ(got.hotY, c.expected.hotY);
}

INSTANTIATE_TEST_SUITE_P(
    ThemeSizes, CursorScaleTest,
    ::testing::Values(Case{24, 24, 4, 4, 1, {1, 4, 4}},   // scale 1 as ever
                      Case{48, 48, 8, 8, 2, {2, 4, 4}},   // the theme had 24 x 2
                      Case{64, 64, 8, 8, 3, {2, 4, 4}},   // asked 72, the theme's nearest is 64
                      Case{96, 96, 12, 12, 3, {3, 4, 4}}, // asked 72, got 96: divisible
                      Case{65, 65, 7, 7, 2, {1, 7, 7}},   // an odd size: scale 1
                      Case{32, 48, 4, 6, 4, {4, 1, 1}},   // both sides count
                      Case{36, 40, 9, 9, 3, {2, 4, 4}},
                      Case{24, 24, 4, 4, 0, {1, 4, 4}}), // no scale known
    [](const ::testing::TestParamInfo<Case>& p) {
        return std::to_string(p.param.width) + "x" + std::to_string(p.param.height) + "_at_" +
               std::to_string(p.param.scale);
    });

// The built-in arrow at buffer scale s: the compositor takes it (both sides
// multiples of s), and it shows as the scale-1 arrow does, at the same size
// in surface units, each of its pixels an s x s block, its tip opaque at the
// hot spot; an unknown scale gives the scale-1 arrow.
TEST(BuiltInArrow, LooksTheSameAtEveryScale) {
    const ArrowImage one = fallbackArrow(1);
    ASSERT_EQ(one.argb.size(), static_cast<std::size_t>(one.width) * one.height);
    ASSERT_GT(one.width, 0);
    ASSERT_GT(one.height, 0);
    EXPECT_EQ(one.argb[static_cast<std::size_t>(one.hotY) * one.width + one.hotX] >> 24, 0xffu)
        << "the hot spot is on the arrow";
    for (const int scale : {0, 2, 3, 4, 8}) {
        const int s = scale < 1 ? 1 : scale;
        const ArrowImage arrow = fallbackArrow(scale);
        ASSERT_EQ(arrow.width, one.width * s) << "scale " << scale;
        ASSERT_EQ(arrow.height, one.height * s) << "scale " << scale;
        ASSERT_EQ(arrow.argb.size(), static_cast<std::size_t>(arrow.width) * arrow.height);
        EXPECT_EQ(arrow.hotX / s, one.hotX) << "scale " << scale;
        EXPECT_EQ(arrow.hotY / s, one.hotY) << "scale " << scale;
        int wrong = 0;
        for (int y = 0; y < arrow.height; ++y) {
            for (int x = 0; x < arrow.width; ++x) {
                wrong += arrow.argb[static_cast<std::size_t>(y) * arrow.width + x] !=
                         one.argb[static_cast<std::size_t>(y / s) * one.width + x / s];
            }
        }
        EXPECT_EQ(wrong, 0) << "pixels unlike the scale-1 arrow's at scale " << scale;
    }
}

} // namespace
} // namespace tobik::platform
