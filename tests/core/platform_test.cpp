/*
 * Checks the parts under the form one at a time: the random source, the choice of the control that
 * a pointer position belongs to, picture sizes, the timer gate and the rectangles to repaint. The
 * routing tests use a small hand-made Scene and call routeAt and pointerAt on its window directly,
 * while the timer and damage tests load a real Form1 through the test rig. For damage, lookOf
 * records the window before and after a change, and damage is given only those two records to
 * compare.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "platform/damage.h"
#include "platform/random.h"
#include "platform/routing.h"
#include "rig.h"

namespace tobik::platform {
namespace {

TEST(ClockRandom, DrawsLieInTheUnitRange) {
    ClockRandom random;
    random.reseed(42);
    for (int i = 0; i < 100000; ++i) {
        const float r = random.next();
        ASSERT_GE(r, 0.0f);
        ASSERT_LT(r, 1.0f);
    }
}

TEST(ClockRandom, ReseedsWithTheSameClockValueStillDiffer) {
    ClockRandom random;
    std::set<float> firstDraws;
    for (int i = 0; i < 20; ++i) {
        // The same clock value twenty times over: a reseed that set the state from the clock alone
        // would repeat one draw and leave a set of size 1.
        random.reseed(1234);
        firstDraws.insert(random.next());
    }
    EXPECT_EQ(firstDraws.size(), 20u);
}

TEST(ClockRandom, SameHistoryGivesSameDraws) {
    ClockRandom a, b;
    // 7 comes twice so that the repeat is compared too: what makes equal reseeds differ has to
    // come from the object's own history, not from outside it.
    for (std::uint64_t clock : {7u, 7u, 99u}) {
        a.reseed(clock);
        b.reseed(clock);
        EXPECT_EQ(a.next(), b.next());
    }
}

// A window with a handled control over an unhandled one over a handled one.
struct Scene {
    // The stack runs from the topmost control down and holds addresses of this object's own
    // members, so a copied Scene would still point into the old one.
    Scene() {
        top.left = 0, top.top = 0, top.width = 100, top.height = 100;
        middle.left = 50, middle.top = 50, middle.width = 100, middle.height = 100;
        bottom.left = 0, bottom.top = 0, bottom.width = 300, bottom.height = 300;
        top.onMouseMove = [](const MouseArgs&) {};
        bottom.onMouseMove = [](const MouseArgs&) {};
        bottom.pointer = Pointer::Default;
        window.stack = {&top, &middle, &bottom};
    }
    Caption top{"top"};
    Caption middle{"middle"};
    PictureControl bottom{"bottom"};
    Window window;
};

TEST(Routing, TopmostVisibleControlTakesTheMove) {
    struct Case {
        float x, y;
        bool hideTop, hideMiddle, hideBottom;
        const char* control; // nullptr: the bare window
        RouteKind kind;
        Pointer pointer;
    };
    // At (75, 75) all three overlap; middle has no handler and still stops the report from
    // reaching bottom. Right and lower edges are outside: x 99.5 is in top, x 100 is not.
    const Case cases[] = {
        {75, 75, false, false, false, "top", RouteKind::Control, Pointer::Image},
        {75, 75, true, false, false, "middle", RouteKind::Consumed, Pointer::Image},
        {75, 75, true, true, false, "bottom", RouteKind::Control, Pointer::Default},
        {75, 75, true, true, true, nullptr, RouteKind::Window, Pointer::Image},
        {99.5f, 10, false, false, false, "top", RouteKind::Control, Pointer::Image},
        {100, 10, false, false, false, "bottom", RouteKind::Control, Pointer::Default},
        {149, 149, false, false, false, "middle", RouteKind::Consumed, Pointer::Image},
        {300, 10, false, false, false, nullptr, RouteKind::Window, Pointer::Image},
        {-1, 10, false, false, false, nullptr, RouteKind::Window, Pointer::Image},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        Scene s;
        s.top.visible = !c.hideTop;
        s.middle.visible = !c.hideMiddle;
        s.bottom.visible = !c.hideBottom;
        const Route route = routeAt(s.window, c.x, c.y, 15);
        EXPECT_EQ(route.kind, c.kind);
        if (c.control) {
            ASSERT_NE(route.control, nullptr);
            EXPECT_EQ(route.control->name, c.control);
        } else {
            EXPECT_EQ(route.control, nullptr);
        }
        EXPECT_EQ(pointerAt(s.window, c.x, c.y, 15), c.pointer);
    }
}

TEST(PictureControl, UnstretchedTakesThePictureSizeAtTheCurrentScale) {
    PictureControl p{"p"};
    p.left = 10, p.top = 20, p.width = 5, p.height = 6;
    EXPECT_EQ(p.rect(15), Rect(10, 20, 5, 6)); // no picture: its own rectangle
    p.picture = test::picture(76, 128);
    EXPECT_EQ(p.rect(15), Rect(10, 20, 76 * 15, 128 * 15));
    // A twip is 1/1440 inch, so 144 DPI gives 10 twips a pixel. The size follows the scale passed
    // in, while left and top stay.
    EXPECT_EQ(p.rect(10), Rect(10, 20, 760, 1280)); // 144 DPI
    p.stretch = true;
    EXPECT_EQ(p.rect(15), Rect(10, 20, 5, 6));
}

TEST(Platform, DisabledTimerDoesNotTick) {
    test::Rig rig(test::birthday);
    rig.load({});
    rig.form.Timer1.enabled = false;
    rig.platform.tick();
    EXPECT_FALSE(rig.form.walkX.isSet());
    rig.form.Timer1.enabled = true;
    rig.tick({0.0f, 0.0f});
    EXPECT_TRUE(rig.form.walkX.isSet());
    EXPECT_EQ(rig.platform.timerIntervalMs(), 200);
}

// At 800x600 on a listed day: Label2 shown at (8, 300), 800 x 300, reaching
// past the right edge; Image1 at (160, 136), 76 x 128.
TEST(Damage, EachChangedControlOnceWhereItsPlacesOverlap) {
    struct Case {
        const char* what;
        std::function<void(Form1&)> change;
        std::vector<PixelRect> rects;
        std::function<void(Form1&)> before = [](Form1&) {};
    };
    // Moving Image1 from 2400 to 3000 twips takes it from pixel 160 to 200; the places overlap and
    // join as 160 to 276, 116 wide. At 6000 it starts at 400, past the old right edge of 236, so
    // two rectangles remain.
    const Case cases[] = {
        {"nothing changed", [](Form1&) {}, {}},
        {"a hidden control moved", [](Form1& f) { f.Img[1].left = 0; }, {}},
        {"moved 40 px right: one rectangle",
         [](Form1& f) { f.Image1.left = 3000; },
         {{160, 136, 116, 128}}},
        {"moved away: old and new place",
         [](Form1& f) { f.Image1.left = 6000; },
         {{160, 136, 76, 128}, {400, 136, 76, 128}}},
        {"caption changed in place: once, clipped to the screen",
         [](Form1& f) {
             f.Label2.color = {0, 128, 0};
         },
         {{8, 300, 792, 300}}},
        {"caption hidden", [](Form1& f) { f.Label2.visible = false; }, {{8, 300, 792, 300}}},
        {"a move inside the changed caption adds nothing",
         [](Form1& f) {
             f.Label2.text = "MAY DAY";
             f.Image1.top = 4800;
         },
         {{8, 300, 792, 300}},
         [](Form1& f) { f.Image1.top = 4500; }},
        {"window grew: all of it",
         [](Form1& f) { f.window.width = 1024 * 15; },
         {{0, 0, 1024, 600}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Rig rig(test::birthday, 800, 600);
        rig.load({});
        c.before(rig.form);
        const SceneLook before = lookOf(rig.form.window, 15);
        SceneLook after;
        c.change(rig.form);
        lookOf(rig.form.window, 15, after);
        EXPECT_EQ(damage(before, after), c.rects);
    }
}

} // namespace
} // namespace tobik::platform
