#include <gtest/gtest.h>

#include <string>

#include "rig.h"

namespace tobik::test {
namespace {

// Pointer positions in twips on a 1920 x 1080 screen (28800 x 16200).
struct At {
    float x, y;
};
constexpr At bare{15000, 1000};
constexpr At hotZone{5500, 4500};
constexpr At overImage1{3000, 3000};
// Label1 covers y 8040 to 8535 and Label2, higher in the stack, starts at 8100, so 8050 falls in
// the strip where Label1 is not covered.
constexpr At overLabel1{100, 8050};
constexpr At lowerHalf{15000, 12000};  // Label2's area once shown
constexpr At lowerLeftEdge{60, 12000}; // left of Label2, which starts at 120

// Repeats the report at one unchanged place. A report counts even if the pointer has not moved
// since the last one, so four calls can end the program.
void move(Rig& rig, At at, int times = 1) {
    for (int i = 0; i < times; ++i) {
        rig.platform.pointerMoved(at.x, at.y);
    }
}

TEST(Ending, KeyPressEndsAtOnceAndNothingRunsAfter) {
    Rig rig(birthday);
    rig.load({});
    rig.platform.keyPress('a');
    EXPECT_EQ(rig.backend.ends, 1);
    EXPECT_TRUE(rig.platform.ended());

    const int presents = rig.backend.presents;
    rig.tick({0.0f, 0.0f}); // a tick already due
    rig.platform.keyPress(' ');
    move(rig, bare, 5);
    EXPECT_EQ(rig.backend.ends, 1);
    EXPECT_EQ(rig.backend.presents, presents);
    // Both draws are still queued, which shows that the tick took none.
    EXPECT_EQ(rig.random.remaining(), 2u);
    EXPECT_FALSE(rig.form.walkX.isSet());
    EXPECT_EQ(rig.form.formMoveCount, 0);
}

TEST(Ending, EveryCharacterEnds) {
    for (const std::int16_t ch : {'a', '7', ' ', '\r', '\x1b', '\b', '\t'}) {
        Rig rig(birthday);
        rig.load({});
        rig.platform.keyPress(ch);
        EXPECT_EQ(rig.backend.ends, 1) << ch;
    }
}

TEST(Ending, FourthMoveOnASurfaceEnds) {
    struct Case {
        const char* name;
        std::string moves; // b: bare window, h: hot zone, c: a cover off the window
        int formCount, picCount;
        bool ended;
    };
    const Case cases[] = {
        {"three over the bare window", "bbb", 3, 0, false},
        {"fourth over the bare window", "bbbb", 3, 0, true},
        {"three over the hot zone", "hhh", 0, 3, false},
        {"fourth over the hot zone", "hhhh", 0, 3, true},
        {"three on each survive", "bhbhbh", 3, 3, false},
        {"then one more bare ends", "bhbhbhb", 3, 3, true},
        {"then one more hot ends", "hhhbbbh", 3, 3, true},
        {"three over a cover", "ccc", 3, 0, false},
        {"a cover and the bare window share a count", "bcbc", 3, 0, true},
        {"a cover leaves the hot zone's count alone", "hhhc", 1, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(birthday); // a listed day keeps the hot zone as designed
        rig.load({});
        for (char m : c.moves) {
            if (m == 'c') {
                rig.platform.pointerMovedOffWindow();
            } else {
                move(rig, m == 'b' ? bare : hotZone);
            }
        }
        EXPECT_EQ(rig.form.formMoveCount, c.formCount);
        EXPECT_EQ(rig.form.picMoveCount, c.picCount);
        EXPECT_EQ(rig.backend.ends, c.ended ? 1 : 0);
    }
}

TEST(Ending, MovesOverCaptionsAndTheCharacterCountNowhere) {
    Rig rig(birthday); // Label2 shown over the lower half
    rig.load({});
    move(rig, overImage1, 10);
    move(rig, overLabel1, 10);
    move(rig, lowerHalf, 10);
    EXPECT_EQ(rig.form.formMoveCount, 0);
    EXPECT_EQ(rig.form.picMoveCount, 0);
    EXPECT_EQ(rig.backend.ends, 0);
    move(rig, lowerLeftEdge);
    EXPECT_EQ(rig.form.formMoveCount, 1);
}

TEST(Ending, HotZoneAndFullScreenPictureShareACount) {
    Rig rig(birthday);
    rig.load({});
    move(rig, hotZone, 3);
    // Later, on an ordinary day, the full-screen picture comes up.
    rig.backend.date = ordinaryDay;
    rig.random.push({fullScreen, 0.0f});
    rig.form.comment();
    move(rig, overLabel1, 5); // Label1 lies above the picture
    EXPECT_EQ(rig.backend.ends, 0);
    // The picture now covers this spot, so the report finds the 3 left by the hot zone and ends
    // the program at the first touch.
    move(rig, bare);
    EXPECT_EQ(rig.backend.ends, 1);
    EXPECT_EQ(rig.form.formMoveCount, 0);
}

TEST(Ending, HiddenBackPicLetsMovesThroughToTheWindow) {
    Rig rig(ordinaryDay);
    rig.load({remark1}); // the common tail hides backPic
    move(rig, hotZone, 3);
    EXPECT_EQ(rig.form.formMoveCount, 3);
    EXPECT_EQ(rig.form.picMoveCount, 0);
}

TEST(Ending, PointerShownFollowsTheTopmostControl) {
    using platform::Pointer;
    Rig rig(birthday);
    rig.load({});
    EXPECT_EQ(rig.platform.pointerAt(bare.x, bare.y), Pointer::Image);
    EXPECT_EQ(rig.platform.pointerAt(hotZone.x, hotZone.y), Pointer::Default);
    EXPECT_EQ(rig.platform.pointerAt(overImage1.x, overImage1.y), Pointer::Image);
    EXPECT_EQ(rig.platform.pointerAt(lowerHalf.x, lowerHalf.y), Pointer::Image);
    // The character walking over the hot zone hides the arrow there.
    rig.form.Image1.left = 5160;
    rig.form.Image1.top = 4080;
    EXPECT_EQ(rig.platform.pointerAt(hotZone.x, hotZone.y), Pointer::Image);
}

TEST(Isolation, TwoFormsOnTwoPlatformsDoNotShareState) {
    Rig a(ordinaryDay);
    Rig b(birthday, 1024, 768);
    a.load({fullScreen, 0.5f});
    b.load({});
    move(a, bare, 3);
    move(b, hotZone, 2);
    a.tick({0.0f, 0.0f});
    // Draws just below 1 give the longest step left, 6 x 100, and being below 0 turns the walk;
    // the next tick's zero draws give one step right, hence -500.
    b.tick({justBelowOne, justBelowOne});
    b.tick({0.0f, 0.0f});

    // a's full-screen picture takes every move that no control lies over.
    EXPECT_EQ(a.form.formMoveCount, 0);
    EXPECT_EQ(a.form.picMoveCount, 3);
    EXPECT_EQ(b.form.formMoveCount, 0);
    EXPECT_EQ(b.form.picMoveCount, 2);
    EXPECT_EQ(a.form.walkX.read(), -100);
    EXPECT_EQ(b.form.walkX.read(), -600 + 100);
    EXPECT_FALSE(a.form.Image1.visible);
    EXPECT_TRUE(b.form.Image1.visible);
    EXPECT_EQ(b.form.Label2.top, 768 * 15 / 2);
    EXPECT_EQ(a.form.Label2.top, 1080 * 15 / 2);

    a.platform.keyPress('x');
    EXPECT_EQ(a.backend.ends, 1);
    EXPECT_EQ(b.backend.ends, 0);
    b.tick({0.0f, 0.0f});
    EXPECT_EQ(b.form.walkX.read(), -400);
}

} // namespace
} // namespace tobik::test
