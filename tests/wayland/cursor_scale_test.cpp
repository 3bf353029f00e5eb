// The arrow's buffer scale: the compositor refuses a buffer whose size its
// scale does not divide, whatever size the cursor theme had.
#include <gtest/gtest.h>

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
                      Case{24, 24, 4, 4, 0, {1, 4, 4}})); // no scale known

// The built-in arrow is drawn at the scale, which therefore always divides it.
TEST(BuiltInArrow, ItsScaleDividesItAtEveryScale) {
    for (int scale = 1; scale <= 8; ++scale) {
        const ArrowImage arrow = fallbackArrow(scale);
        const CursorScale got =
            cursorScale(arrow.width, arrow.height, arrow.hotX, arrow.hotY, scale);
        EXPECT_EQ(got.bufferScale, scale) << "scale " << scale;
    }
}

} // namespace
} // namespace tobik::platform
