// The layout follows the screen: a new screen size is laid out as the load
// handler lays out the first, and a screen smaller than the window's design
// is drawn at the scale that makes the design fit, pointer rules included.
#include <gtest/gtest.h>

#include <string>

#include "platform/damage.h"
#include "platform/routing.h"
#include "rig.h"

namespace tobik::test {
namespace {

using platform::Rect;
using platform::Scale;

constexpr float designW = 11580, designH = 8565;

struct Size {
    int w, h;
};

std::string sizeName(Size s) {
    return std::to_string(s.w) + "x" + std::to_string(s.h);
}

class SmallScreens : public ::testing::TestWithParam<Size> {};

// The hosts' previews and a small pane, the design size itself and a full
// screen: the design fits exactly one way, pictures keep 15 twips a pixel.
TEST_P(SmallScreens, TheDesignFitsAndPicturesShrinkAlike) {
    const Size s = GetParam();
    Rig rig(ordinaryDay, s.w, s.h);
    rig.backend.scaleToFit = true;
    const Scale scale = rig.platform.scale();
    EXPECT_EQ(scale.pictureTwipsPerPixel, 15);
    const float w = rig.platform.screenWidth(), h = rig.platform.screenHeight();
    const bool small = s.w < 772 || s.h < 571;
    if (!small) {
        EXPECT_EQ(scale.twipsPerPixel, 15);
    } else {
        EXPECT_GT(scale.twipsPerPixel, 15);
        EXPECT_GE(w, designW * 0.9999f);
        EXPECT_GE(h, designH * 0.9999f);
        EXPECT_TRUE(std::abs(w - designW) < 0.5f || std::abs(h - designH) < 0.5f)
            << "the design fits with room in one direction only: " << w << " x " << h;
    }

    // The character, its place and size in pixels, shrink by one factor.
    rig.load();
    const platform::SceneLook look = platform::lookOf(rig.form.window, scale);
    const platform::PixelRect image1 = look.controls[5].rect;
    const float k = 15 / scale.twipsPerPixel;
    EXPECT_NEAR(image1.x, 160 * k, 1);
    EXPECT_NEAR(image1.w, 76 * k, 1);
    EXPECT_NEAR(image1.h, 128 * k, 1);
    EXPECT_EQ(look.widthPx, s.w);
    EXPECT_EQ(look.heightPx, s.h);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SmallScreens,
                         ::testing::Values(Size{300, 200}, Size{480, 300}, Size{665, 373},
                                           Size{772, 571}, Size{1920, 1080}),
                         [](const ::testing::TestParamInfo<Size>& p) { return sizeName(p.param); });

TEST(SmallScreens, ThePointerRulesHitTheScaledRectangles) {
    Rig rig(birthday, 665, 373); // the greeting day keeps the hot zone
    rig.backend.scaleToFit = true;
    rig.load();
    const float tpp = rig.platform.twipsPerPixel();
    const auto report = [&](float xPx, float yPx) {
        rig.platform.pointerMoved(xPx * tpp, yPx * tpp);
    };
    // In the hot zone, above the greeting that covers the lower half; and
    // just right of the zone, where a full-size screen would still have it.
    const float zoneX = (5160 + 1455 - 1) / tpp, zoneY = (4080 + 100) / tpp;
    EXPECT_EQ(rig.platform.pointerAt(zoneX * tpp, zoneY * tpp), platform::Pointer::Default);
    report(zoneX, zoneY);
    EXPECT_EQ(rig.form.picMoveCount, 1);
    report(zoneX + 2, zoneY);
    EXPECT_EQ(rig.form.formMoveCount, 1);
    EXPECT_EQ(rig.form.picMoveCount, 1);
    // The character's scaled rectangle takes movements: inside, near its
    // right edge, and just beyond it on the bare window.
    const Rect r = rig.form.Image1.rect(rig.platform.scale());
    EXPECT_EQ(platform::controlAt(rig.form.window, r.left + r.width - tpp, r.top + tpp,
                                  rig.platform.scale()),
              &rig.form.Image1);
    EXPECT_EQ(platform::controlAt(rig.form.window, r.left + r.width + tpp, r.top + tpp,
                                  rig.platform.scale()),
              nullptr);
}

struct Change {
    Size before, after;
    bool fit;
};

class ScreenChange : public ::testing::TestWithParam<Change> {};

// A new screen size lays out the window and the big caption as at load,
// and nothing else: counters, walk, character, captions' texts and colours.
TEST_P(ScreenChange, LaysOutTheWindowAndLargeCaptionAndNothingElse) {
    const Change c = GetParam();
    Rig rig(ordinaryDay, c.before.w, c.before.h);
    rig.backend.scaleToFit = c.fit;
    rig.load();
    rig.tick({0.5f, 0.5f});
    rig.platform.pointerMoved(1, 1);
    Form1& f = rig.form;
    const int moves = f.formMoveCount + f.picMoveCount;
    const float walkX = f.walkX.read(), walkY = f.walkY.read();
    const Rect image1{f.Image1.left, f.Image1.top, f.Image1.width, f.Image1.height};
    const Rect label1{f.Label1.left, f.Label1.top, f.Label1.width, f.Label1.height};
    const auto label2Text = f.Label2.text;
    const auto label2Color = f.Label2.color;
    const bool label2Visible = f.Label2.visible;
    const Rect back{f.backPic.left, f.backPic.top, f.backPic.width, f.backPic.height};
    const int presents = rig.backend.presents;

    rig.backend.widthPx = c.after.w;
    rig.backend.heightPx = c.after.h;
    rig.platform.screenChanged();

    const float W = rig.platform.screenWidth(), H = rig.platform.screenHeight();
    EXPECT_EQ(f.window.width, W);
    EXPECT_EQ(f.window.height, H);
    EXPECT_EQ(Rect(f.Label2.left, f.Label2.top, f.Label2.width, f.Label2.height),
              Rect(120, H / 2, W, H / 2));
    EXPECT_EQ(rig.backend.presents, presents + 1) << "drawn once, whole";

    EXPECT_EQ(f.walkX.read(), walkX);
    EXPECT_EQ(f.walkY.read(), walkY);
    EXPECT_EQ(Rect(f.Image1.left, f.Image1.top, f.Image1.width, f.Image1.height), image1);
    EXPECT_EQ(Rect(f.Label1.left, f.Label1.top, f.Label1.width, f.Label1.height), label1);
    EXPECT_EQ(Rect(f.backPic.left, f.backPic.top, f.backPic.width, f.backPic.height), back);
    EXPECT_EQ(f.Label2.text, label2Text);
    EXPECT_EQ(f.Label2.color, label2Color);
    EXPECT_EQ(f.Label2.visible, label2Visible);
    EXPECT_EQ(f.formMoveCount + f.picMoveCount, moves);
    EXPECT_EQ(f.lapCount, 0);
    EXPECT_EQ(rig.random.remaining(), 0u) << "no caption drawn again";
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScreenChange,
                         ::testing::Values(Change{{800, 600}, {1024, 768}, true},
                                           Change{{1920, 1080}, {1280, 720}, true},
                                           Change{{1024, 768}, {300, 200}, true},
                                           Change{{480, 300}, {3840, 2160}, true},
                                           Change{{1920, 1080}, {1280, 1024}, false}),
                         [](const ::testing::TestParamInfo<Change>& p) {
                             return sizeName(p.param.before) + "_to_" + sizeName(p.param.after) +
                                    (p.param.fit ? "_scaled_to_fit" : "_unscaled");
                         });

TEST(ScreenChange, AfterTheEndNothingMoves) {
    Rig rig;
    rig.load();
    rig.platform.keyPress('a');
    const float height = rig.form.Label2.height;
    rig.backend.heightPx = 600;
    rig.platform.screenChanged();
    EXPECT_EQ(rig.form.Label2.height, height);
}

} // namespace
} // namespace tobik::test
