#include <gtest/gtest.h>

#include "rig.h"

namespace tobik::test {
namespace {

using platform::Rect;

TEST(DayComment, DateTable) {
    struct Case {
        LocalDate date;
        const char* text; // nullptr: an ordinary day, comment() runs
    };
    const Case cases[] = {
        {{10, 7, 2026}, "Today is tobiks birth day"},
        {{21, 2, 2026}, "'amar vhaier rokte rangano ekushe februari...'"},
        {{21, 2, 1999}, "'amar vhaier rokte rangano ekushe februari...'"},
        {{26, 3, 2026}, "Independence day"},
        {{16, 12, 2026}, "Bijoy dibosh"},
        {{1, 1, 2031}, "HAPPY NEW YEAR"},
        {{1, 5, 2026}, "MAY DAY"},
        {{10, 5, 2026}, nullptr}, // entry 1's day with entry 6's month
        {{1, 3, 2026}, nullptr},
        {{7, 10, 2026}, nullptr}, // entry 1 with day and month swapped
        {{31, 12, 2026}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.date.day << "/" << c.date.month << "/" << c.date.year);
        Rig rig(c.date);
        rig.load({remark4});
        const Form1& f = rig.form;
        EXPECT_TRUE(f.Label2.visible);
        if (c.text) {
            EXPECT_EQ(f.Label2.text, c.text);
            EXPECT_EQ(rig.random.reseeds, 0);
            EXPECT_EQ(rig.random.draws, 0);
            // The hot zone stays as designed.
            EXPECT_TRUE(f.backPic.visible);
            EXPECT_EQ(f.backPic.rect(15), Rect(5160, 4080, 1455, 1695));
            EXPECT_TRUE(f.Image1.visible);
        } else {
            EXPECT_EQ(f.Label2.text, "tobik version 1.0.1");
            EXPECT_EQ(rig.random.reseeds, 1);
            EXPECT_FALSE(f.backPic.visible);
            // The date is read afresh for day and month of every entry.
            EXPECT_EQ(rig.backend.dateReads, 12);
        }
        EXPECT_EQ(f.Label2.color, (platform::Rgb{255, 0, 0})); // untouched
    }
}

// A date reached while running: the caption follows at the next character
// change, and a full-screen picture already up stays up.
TEST(DayComment, DateChangeTakesEffectAtTheNextCall) {
    Rig rig(ordinaryDay);
    rig.load({fullScreen, 0.0f});
    rig.backend.date = {16, 12, 2026};
    rig.form.dayComment();
    EXPECT_TRUE(rig.form.Label2.visible);
    EXPECT_EQ(rig.form.Label2.text, "Bijoy dibosh");
    EXPECT_TRUE(rig.form.backPic.visible);
    EXPECT_FALSE(rig.form.Image1.visible);
    rig.form.dayComment();
    EXPECT_EQ(rig.form.Label2.text, "Bijoy dibosh");
    EXPECT_EQ(rig.random.remaining(), 0u);

    rig.backend.date = {17, 12, 2026};
    rig.random.push({keepRemark});
    rig.form.dayComment();
    EXPECT_FALSE(rig.form.backPic.visible);
    EXPECT_TRUE(rig.form.Image1.visible);
    EXPECT_EQ(rig.form.Label2.text, "Bijoy dibosh");
}

TEST(Comment, OutcomeByDraw) {
    struct Case {
        float r;
        const char* text; // nullptr: the full-screen picture
    };
    const Case cases[] = {
        {0.0f, "Made in Bangladesh"},
        {1.0f / 6, "make a wish.."},
        {0.4f, "Lets party!"},
        {0.5f, "tobik version 1.0.1"},
        {0.75f, nullptr},
        {0.875f, "before"},
        {justBelowOne, "before"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r);
        Rig rig;
        rig.load({remark1});
        rig.form.Label2.text = "before";
        rig.random.push({c.r, 0.0f});
        rig.form.comment();
        const Form1& f = rig.form;
        if (c.text) {
            EXPECT_EQ(rig.random.remaining(), 1u); // one draw only
            EXPECT_EQ(f.Label2.text, c.text);
            EXPECT_TRUE(f.Label2.visible);
            EXPECT_TRUE(f.Image1.visible);
            EXPECT_FALSE(f.backPic.visible);
        } else {
            EXPECT_EQ(rig.random.remaining(), 0u);
            EXPECT_EQ(f.Label2.text, "before");
            EXPECT_FALSE(f.Label2.visible);
            EXPECT_FALSE(f.Image1.visible);
            EXPECT_TRUE(f.backPic.visible);
        }
        EXPECT_EQ(rig.random.reseeds, 2);
    }
}

TEST(Comment, FullScreenPictureByDraw) {
    struct Case {
        float r;
        std::size_t k;
    };
    const Case cases[] = {{0.0f, 0}, {0.5f, 1}, {0.75f, 2}, {justBelowOne, 2}, {0.3333f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r);
        Rig rig(ordinaryDay, 1366, 767);
        rig.load({fullScreen, c.r});
        const Form1& f = rig.form;
        EXPECT_EQ(f.backPic.picture, f.Img[c.k].picture); // shared, not copied
        EXPECT_TRUE(f.backPic.stretch);
        EXPECT_EQ(f.backPic.rect(15), Rect(0, 0, rig.W(), rig.H()));
    }
}

TEST(Comment, BackPicStatesAndTheCommonTail) {
    Rig rig(ordinaryDay);
    Form1& f = rig.form;
    rig.load({fullScreen, 0.0f}); // design -> full screen at start-up
    EXPECT_TRUE(f.backPic.visible);
    EXPECT_EQ(f.backPic.picture, f.Img[0].picture);

    // Outcome 5 again lays it out afresh, at the screen's size of the moment.
    rig.backend.widthPx = 1024;
    rig.backend.heightPx = 768;
    rig.random.push({fullScreen, 0.5f});
    f.comment();
    EXPECT_EQ(f.backPic.rect(15), Rect(0, 0, 1024 * 15, 768 * 15));
    EXPECT_EQ(f.backPic.picture, f.Img[1].picture);
    EXPECT_FALSE(f.Image1.visible);
    EXPECT_FALSE(f.Label2.visible);

    // Outcome 6 right after: picture gone, caption back with its old text.
    rig.random.push({keepRemark});
    f.comment();
    EXPECT_FALSE(f.backPic.visible);
    EXPECT_TRUE(f.Image1.visible);
    EXPECT_TRUE(f.Label2.visible);
    EXPECT_EQ(f.Label2.text, "tobik");
    // Hidden, it keeps its full-screen layout.
    EXPECT_TRUE(f.backPic.stretch);
    EXPECT_EQ(f.backPic.rect(15), Rect(0, 0, 1024 * 15, 768 * 15));
    EXPECT_EQ(f.backPic.picture, f.Img[1].picture);
}

} // namespace
} // namespace tobik::test
