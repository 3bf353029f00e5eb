/*
 * Checks a Form1 at two moments: as constructed, with its design values, and right after its load
 * handler, for several screens and dates. Each test builds its own Rig, which sets the date and
 * screen size on the headless backend; load() then queues the draws for comment() before the
 * handler runs. Anything the handler reads must therefore be set before load(). Positions are in
 * twips, 15 to the pixel unless a test sets another scale.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rig.h"

namespace tobik::test {
namespace {

using platform::Align;
using platform::Control;
using platform::Pointer;
using platform::Rect;

// Reads the form without calling load(), because the handler already changes the window's size,
// Label2 and Image1.
TEST(Design, ControlsHaveTheirDesignValuesAndStackInDesignOrder) {
    Rig rig;
    Form1& f = rig.form;

    std::vector<std::string> stack;
    for (const Control* c : f.window.stack) {
        stack.push_back(c->name);
    }
    // The order runs from front to back: Label2 is drawn over Label1, and backPic lies under them
    // all. Comparing whole vectors also catches an added or missing control.
    EXPECT_EQ(stack, (std::vector<std::string>{"Label2", "Img(2)", "Img(1)", "Img(0)", "Label1",
                                               "Image1", "backPic"}));

    struct Row {
        const Control* control;
        Rect rect;
        bool visible;
        Pointer pointer;
    };
    const Row rows[] = {
        {&f.Label2, {120, 3720, 5415, 3735}, false, Pointer::Image},
        {&f.Img[2], {5640, 2520, 1245, 1935}, false, Pointer::Image},
        {&f.Img[1], {5520, 360, 1245, 1995}, false, Pointer::Image},
        {&f.Img[0], {4320, 360, 1140, 1920}, false, Pointer::Image},
        {&f.Label1, {0, 8040, 3615, 495}, true, Pointer::Image},
        {&f.Image1, {2400, 2040, 1245, 1935}, true, Pointer::Image},
        {&f.backPic, {5160, 4080, 1455, 1695}, true, Pointer::Default},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.control->name);
        // Compares the stored fields, not rect(), which takes an unstretched picture control's
        // size from its picture. Image1 is stored as 1245 by 1935 but measures 1140 by 1920 once
        // it shows the first picture.
        EXPECT_EQ(
            Rect(row.control->left, row.control->top, row.control->width, row.control->height),
            row.rect);
        EXPECT_EQ(row.control->visible, row.visible);
        EXPECT_EQ(row.control->pointer, row.pointer);
    }
    // The templates' design sizes are their pictures' sizes at 15 twips a pixel.
    for (std::size_t i = 0; i < 3; ++i) {
        // For Img[0], 76 by 128 pixels give 1140 by 1920 twips, the size in its row above.
        EXPECT_EQ(f.Img[i].rect(15),
                  Rect(f.Img[i].left, f.Img[i].top, f.Img[i].width, f.Img[i].height));
        // Handles are equal only when they share one picture object, so another picture of the
        // same size would not pass.
        EXPECT_EQ(f.Img[i].picture, rig.pictures[i]);
    }

    EXPECT_TRUE(f.Timer1.enabled);
    // The short interval brings the first tick almost at once; that tick then sets the lasting
    // interval.
    EXPECT_EQ(f.Timer1.intervalMs, 1);
    EXPECT_EQ(f.Label2.text, "tobik");
    EXPECT_EQ(f.Label2.color, (platform::Rgb{255, 0, 0}));
    EXPECT_EQ(f.Label2.font, (platform::Font{"Arial", 48, 700}));
    EXPECT_EQ(f.Label2.align, Align::Center);
    EXPECT_EQ(f.Label1.text, "TO save YOUR screen");
    EXPECT_EQ(f.Label1.color, (platform::Rgb{0, 0, 128}));
    EXPECT_EQ(f.Label1.font, (platform::Font{"News Gothic MT", 15.75f, 400}));
    EXPECT_EQ(f.Label1.align, Align::Left);
    EXPECT_TRUE(f.Label1.transparent && f.Label2.transparent);
    // Image1 has no picture until the load handler gives it that of Img[0].
    EXPECT_FALSE(f.Image1.picture);
    EXPECT_FALSE(f.backPic.picture);
    EXPECT_FALSE(f.Image1.stretch || f.backPic.stretch);

    EXPECT_EQ(f.window.title, "SCRNSAVE:tobik");
    EXPECT_EQ(f.window.backgroundSysColor, 6);
    EXPECT_EQ(f.window.pointer, Pointer::Image);
    EXPECT_EQ(f.window.icon, platform::Icon::WindowIcon);
    EXPECT_EQ(Rect(f.window.left, f.window.top, f.window.width, f.window.height),
              Rect(0, 0, 11580, 8565));
}

// An unset field reads as zero or false, yet isSet() still tells it from one that was written. The
// first tick relies on these values: it walks from 0, 0, up and to the left.
TEST(Design, StateFieldsStartZeroOrUnset) {
    Rig rig;
    const Form1& f = rig.form;
    EXPECT_EQ(f.picMoveCount, 0);
    EXPECT_FALSE(f.walkX.isSet());
    EXPECT_FALSE(f.walkY.isSet());
    EXPECT_EQ(f.walkX.read(), 0.0f);
    EXPECT_EQ(f.lapCount, 0);
    EXPECT_FALSE(f.movingRight.isSet());
    EXPECT_FALSE(f.movingRight.read());
    EXPECT_EQ(f.movingDown, 0);
    EXPECT_EQ(f.formMoveCount, 0);
}

struct Screen {
    int widthPx, heightPx;
};
class LoadGeometry : public testing::TestWithParam<Screen> {};

// Uses a listed day because comment() then takes no draws, so load() can be given an empty list.
TEST_P(LoadGeometry, WindowAndLargeCaptionFollowTheScreen) {
    Rig rig(birthday, GetParam().widthPx, GetParam().heightPx);
    rig.load({});
    const Form1& f = rig.form;
    const float W = rig.W(), H = rig.H();

    EXPECT_EQ(Rect(f.window.left, f.window.top, f.window.width, f.window.height), Rect(0, 0, W, H));
    // Half of an odd height keeps its half twip.
    EXPECT_EQ(f.Label2.top, H / 2);
    // At 767 pixels the height is 11505 twips and each half 5752.5. Rounding either half would
    // break the sum checked next.
    EXPECT_EQ(f.Label2.height, H / 2);
    EXPECT_EQ(f.Label2.top + f.Label2.height, H);
    EXPECT_EQ(f.Label2.width, W);
    // The width is the whole screen's while left keeps its design value, so the box reaches 120
    // twips, or 8 pixels, past the right edge.
    EXPECT_EQ(f.Label2.left, 120);

    EXPECT_EQ(f.Image1.picture, f.Img[0].picture);
    EXPECT_EQ(f.Image1.rect(15), Rect(2400, 2040, 76 * 15, 128 * 15));
    EXPECT_FALSE(f.Img[0].visible);
    EXPECT_EQ(rig.backend.presents, 1);
}
INSTANTIATE_TEST_SUITE_P(EvenAndOddHeights, LoadGeometry,
                         testing::Values(Screen{1920, 1080}, Screen{1366, 767}, Screen{800, 601}));

TEST(Load, OddTwipHeightEndsInHalfATwip) {
    Rig rig(birthday, 1024, 768);
    // Set between construction and load(), since the Rig constructor takes no scale. At 15 twips a
    // pixel an odd height needs an odd pixel count; here 1001 pixels are simply 1001 twips.
    rig.backend.tpp = 1.0f; // so the twip height is odd
    rig.backend.heightPx = 1001;
    rig.load({});
    EXPECT_EQ(rig.form.Label2.top, 500.5f);
    EXPECT_EQ(rig.form.Label2.height, 500.5f);
}

// What the screen shows before the first tick, by what the first caption call did.
TEST(Load, ScreenBeforeTheFirstTick) {
    struct Case {
        const char* name;
        LocalDate date;
        std::initializer_list<float> draws;
        bool label2Visible;
        const char* label2Text;
        bool backPicVisible;
        bool backPicFullScreen;
        bool image1Visible;
    };
    // The full-screen outcome takes a second draw, which picks the picture. It also hides Image1
    // and Label2, while the other outcomes leave Image1 shown.
    const Case cases[] = {
        {"listed day", birthday, {}, true, "Today is tobiks birth day", true, false, true},
        {"remark", ordinaryDay, {remark1}, true, "Made in Bangladesh", false, false, true},
        {"no new remark", ordinaryDay, {keepRemark}, true, "tobik", false, false, true},
        {"full-screen picture", ordinaryDay, {fullScreen, 0.5f}, false, "tobik", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.date);
        rig.load(c.draws);
        const Form1& f = rig.form;
        EXPECT_EQ(f.Label2.visible, c.label2Visible);
        EXPECT_EQ(f.Label2.text, c.label2Text);
        EXPECT_EQ(f.backPic.visible, c.backPicVisible);
        // Comparing the equality with a bool checks both ways: on the listed day backPic is
        // visible but must not fill the screen.
        EXPECT_EQ(f.backPic.rect(15) == Rect(0, 0, rig.W(), rig.H()), c.backPicFullScreen);
        EXPECT_EQ(f.Image1.visible, c.image1Visible);
        // Always: the character at its design place, Label1 at its design place.
        EXPECT_EQ(f.Image1.left, 2400);
        EXPECT_EQ(f.Image1.top, 2040);
        EXPECT_EQ(f.Label1.text, "TO save YOUR screen");
        EXPECT_EQ(Rect(f.Label1.left, f.Label1.top, f.Label1.width, f.Label1.height),
                  Rect(0, 8040, 3615, 495));
        EXPECT_TRUE(f.Label1.visible);
        EXPECT_EQ(f.Timer1.intervalMs, 1);
        // Nothing left over shows that the handler took as many draws as the case lists.
        EXPECT_EQ(rig.random.remaining(), 0u);
    }
}

} // namespace
} // namespace tobik::test
