/*
 * Drives the form tick by tick with scripted draws and checks how the character walks, turns,
 * counts laps and changes. Each tick takes two draws for the steps; a character change takes a
 * third for the colour, and on an ordinary day comment() then takes its own. The draws must be
 * queued in that order, so a wrong guess about a change shows up as a draw left over or misused.
 * Most tests set the walk's state directly, tick, and read the form's fields back.
 */
#include <gtest/gtest.h>

#include "rig.h"
#include "walk/walk_tables.h"

namespace tobik::test {
namespace {

using platform::Rgb;

// A rig past its load handler on a listed day, so that character changes
// draw only their colour and comment() stays out of the way.
struct WalkRig : Rig {
    explicit WalkRig(LocalDate date = birthday, int w = 1920, int h = 1080) : Rig(date, w, h) {
        load({});
    }
    // Sets only the walk's state; Image1 itself moves to the new place at the next tick.
    // movingDown is a number, -1 for down and 0 for up, unlike movingRight.
    void place(float x, float y, bool right, bool down) {
        form.walkX.write(x);
        form.walkY.write(y);
        form.movingRight.write(right);
        form.movingDown = down ? -1 : 0;
    }
};

// The ranges differ by direction: 100 to 500 down, 100 to 400 up, 100 to 300 right and 100 to 600
// left. The start is far from all four turn lines, so the steps alone decide the result.
TEST(Walk, StepRangesAtTheEndsOfTheDraw) {
    struct Case {
        bool down, right;
        float r;
        float dy, dx;
    };
    const Case cases[] = {
        {true, true, 0.0f, 100, 100},           {true, true, justBelowOne, 500, 300},
        {false, false, 0.0f, -100, -100},       {false, false, justBelowOne, -400, -600},
        {true, false, justBelowOne, 500, -600}, {false, true, justBelowOne, -400, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "down " << c.down << " right " << c.right << " r " << c.r);
        WalkRig rig;
        rig.place(10000, 5000, c.right, c.down);
        rig.tick({c.r, c.r});
        EXPECT_EQ(rig.form.walkY.read(), 5000 + c.dy);
        EXPECT_EQ(rig.form.walkX.read(), 10000 + c.dx);
    }
}

TEST(Walk, FirstTickJumpsToTheTopLeftAndTurns) {
    WalkRig rig;
    // A middle draw need not give the middle of the range: up runs from 100 to 400, yet 0.5 gives
    // 300.
    rig.tick({0.5f, 0.5f}); // up 300, left 400
    const Form1& f = rig.form;
    // The walk starts from the unset 0, 0 and not from Image1's design place, hence the jump.
    // Landing at -300 and -400 is past the top and left lines, so both directions turn in the same
    // tick.
    EXPECT_EQ(f.walkY.read(), -300);
    EXPECT_EQ(f.walkX.read(), -400);
    EXPECT_EQ(f.movingDown, -1);
    EXPECT_TRUE(f.movingRight.read());
    EXPECT_EQ(f.Image1.top, -300);
    EXPECT_EQ(f.Image1.left, -400);
    // Label1 mirrors the walk sideways: its left is the screen width less walkX, here 28800 + 400
    // = 29200, beyond the right edge.
    EXPECT_EQ(f.Label1.left, rig.W() + 400);
    EXPECT_EQ(f.Label1.top, 8040);
    EXPECT_EQ(f.Timer1.intervalMs, 200);
    EXPECT_EQ(f.lapCount, 0);

    rig.tick({0.0f, 0.0f}); // down 100, right 100
    EXPECT_EQ(f.walkY.read(), -200);
    EXPECT_EQ(f.walkX.read(), -300);
}

// Each case starts one step of 100 away from the line it tests.
TEST(Walk, TurnLinesAreStrict) {
    // The 1920 by 1080 screen in twips. The bottom line is at H - 1500 = 14700 and the right line
    // at W - 1000 = 27800; the top and left lines are at 0.
    const float W = 28800, H = 16200;
    struct Case {
        const char* name;
        float x, y;
        bool right, down;
        bool expectRight, expectDown;
        int expectLaps;
    };
    const Case cases[] = {
        {"on the bottom line", 5000, H - 1600, true, true, true, true, 0},
        {"past the bottom line", 5000, H - 1500, true, true, true, false, 1},
        {"on the right line", W - 1100, 5000, true, true, true, true, 0},
        {"past the right line", W - 1000, 5000, true, true, false, true, 0},
        {"on the top line", 5000, 100, true, false, true, false, 0},
        {"past the top line", 5000, 0, true, false, true, true, 0},
        {"on the left line", 100, 5000, false, true, false, true, 0},
        {"past the left line", 0, 5000, false, true, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WalkRig rig;
        rig.place(c.x, c.y, c.right, c.down);
        rig.random.push({0.0f, 0.0f});
        // Passing the bottom line counts lap 1, which changes the character and so takes a colour
        // draw. Pushing it only then lets remaining() show that the other turns take none.
        if (c.expectLaps) {
            rig.random.push({0.0f}); // the colour of the character change
        }
        rig.platform.tick();
        EXPECT_EQ(rig.random.remaining(), 0u);
        EXPECT_EQ(rig.form.movingRight.read(), c.expectRight);
        EXPECT_EQ(rig.form.movingDown, c.expectDown ? -1 : 0);
        EXPECT_EQ(rig.form.lapCount, c.expectLaps);
    }
}

// The character stays far below the bottom line, so every tick counts a lap.
TEST(Walk, FifteenLapCycle) {
    struct Lap {
        int lapCount;
        int picture;
        const char* label1;
        int interval;
    };
    // The character changes on laps 1, 5 and 10. The fifteenth lap sets the count back to 0
    // without a change, and the next lap starts again with the first character.
    const Lap laps[] = {
        {1, 0, "Tobik", 500},   {2, 0, "Tobik", 200},   {3, 0, "Tobik", 200},
        {4, 0, "Tobik", 200},   {5, 1, "Robot", 500},   {6, 1, "Robot", 200},
        {7, 1, "Robot", 200},   {8, 1, "Robot", 200},   {9, 1, "Robot", 200},
        {10, 2, "Wizard", 500}, {11, 2, "Wizard", 200}, {12, 2, "Wizard", 200},
        {13, 2, "Wizard", 200}, {14, 2, "Wizard", 200}, {0, 2, "Wizard", 200},
        {1, 0, "Tobik", 500},
    };
    WalkRig rig;
    // The bottom line is at 14700. After the first tick the walk goes up by 100 a tick, so it is
    // still far past the line after all sixteen.
    rig.place(5000, 100000, true, true);
    const Form1& f = rig.form;
    Rgb lastColour = f.Label2.color;
    for (const Lap& lap : laps) {
        SCOPED_TRACE(testing::Message() << "lapCount " << lap.lapCount);
        // The 500 ms interval appears only on the tick of a change, so it serves as the mark of
        // one.
        const bool change = lap.interval == 500;
        // A change draws its colour after the two steps; 0.2 gives entry 2.
        if (change) {
            rig.tick({0.0f, 0.0f, 0.2f});
        } else {
            rig.tick({0.0f, 0.0f});
        }
        EXPECT_EQ(rig.random.remaining(), 0u);
        EXPECT_EQ(f.lapCount, lap.lapCount);
        EXPECT_EQ(f.Image1.picture, f.Img[static_cast<std::size_t>(lap.picture)].picture);
        EXPECT_EQ(f.Label1.text, lap.label1);
        EXPECT_EQ(f.Timer1.intervalMs, lap.interval);
        EXPECT_EQ(f.movingDown, 0);
        if (change) {
            EXPECT_EQ(f.Label2.color, walk::palette[2]);
        } else {
            EXPECT_EQ(f.Label2.color, lastColour);
        }
        lastColour = f.Label2.color;
    }
}

// The draw is scaled to 0 to 10 and rounded, which gives eleven entries. The first and last get
// half the share of the others: entry 0 takes draws up to 0.05 only.
TEST(Walk, ColourDrawUsesNearestWithTiesToEven) {
    struct Case {
        float r;
        Rgb colour;
    };
    const Case cases[] = {
        {0.0f, {0, 0, 0}},           // entry 0, black
        {0.04f, {0, 0, 0}},          // still entry 0
        {0.25f, {0, 128, 0}},        // 2.5 goes to 2, green
        {0.75f, {128, 128, 128}},    // 7.5 goes to 8, grey
        {0.7f, {192, 192, 192}},     // entry 7, white
        {justBelowOne, {0, 255, 0}}, // entry 10, light green
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r);
        WalkRig rig;
        rig.place(5000, 100000, true, true);
        rig.tick({0.0f, 0.0f, c.r});
        EXPECT_EQ(rig.form.Label2.color, c.colour);
    }
}

TEST(Walk, TwoReseedsPerTickAndTheColourDrawTakesNone) {
    {
        SCOPED_TRACE("listed day: no comment()");
        WalkRig rig(birthday);
        rig.place(5000, 100000, true, true);
        // Counted from here because the constructor has already run the load handler.
        const int reseeds = rig.random.reseeds;
        rig.tick({0.0f, 0.0f, 0.5f});
        EXPECT_EQ(rig.random.reseeds - reseeds, 2);
        EXPECT_EQ(rig.random.remaining(), 0u);
        rig.tick({0.0f, 0.0f});
        EXPECT_EQ(rig.random.reseeds - reseeds, 4);
    }
    {
        SCOPED_TRACE("ordinary day: comment() reseeds once more");
        Rig rig(ordinaryDay);
        rig.load({keepRemark});
        // movingDown is still 0, yet the tick counts a lap: the bottom line is tested whichever
        // way the character is going.
        rig.form.walkY.write(100000);
        const int reseeds = rig.random.reseeds;
        // The fourth draw goes to comment(), which runs after the colour has been drawn.
        rig.tick({0.0f, 0.0f, 0.5f, remark1});
        EXPECT_EQ(rig.random.reseeds - reseeds, 3);
        EXPECT_EQ(rig.form.Label2.text, "Made in Bangladesh");
    }
}

TEST(Walk, ScreenIsReadAfreshEveryTick) {
    WalkRig rig;
    rig.place(5000, 14000, true, true);
    rig.tick({0.0f, 0.0f}); // 14100 is above the line of a 1080-pixel screen
    EXPECT_EQ(rig.form.lapCount, 0);

    rig.backend.widthPx = 800;
    rig.backend.heightPx = 600; // H = 9000, line at 7500
    rig.tick({0.0f, 0.0f, 0.5f});
    EXPECT_EQ(rig.form.lapCount, 1);
    // Two steps of 100 have brought walkX to 5200, so Label1 is at 12000 - 5200 = 6800 on the new
    // width.
    EXPECT_EQ(rig.form.Label1.left, 800 * 15 - rig.form.walkX.read());
    rig.tick({0.0f, 0.0f});
    EXPECT_EQ(rig.form.lapCount, 2); // still far past the new line, going up
    // Label1 follows the screen only sideways; its top keeps the design value.
    EXPECT_EQ(rig.form.Label1.top, 8040);
}

TEST(Walk, HiddenCharacterKeepsWalkingUnderTheFullScreenPicture) {
    Rig rig(ordinaryDay);
    rig.load({fullScreen, 0.0f});
    // An assertion, since the rest means nothing if the picture did not hide the character.
    ASSERT_FALSE(rig.form.Image1.visible);
    rig.form.walkY.write(100000);
    // In order: two steps, the colour, the outcome of comment() and the choice of picture.
    // justBelowOne chooses the last one, Img[2].
    rig.tick({0.0f, 0.0f, 0.0f, fullScreen, justBelowOne}); // lap 1, picture again
    EXPECT_FALSE(rig.form.Image1.visible);
    EXPECT_EQ(rig.form.lapCount, 1);
    EXPECT_EQ(rig.form.Image1.top, 100000 - 100);
    EXPECT_EQ(rig.form.backPic.picture, rig.form.Img[2].picture);
}

} // namespace
} // namespace tobik::test
