#include <gtest/gtest.h>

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
        random.reseed(1234);
        firstDraws.insert(random.next());
    }
    EXPECT_EQ(firstDraws.size(), 20u);
}

TEST(ClockRandom, SameHistoryGivesSameDraws) {
    ClockRandom a, b;
    for (std::uint64_t clock : {7u, 7u, 99u}) {
        a.reseed(clock);
        b.reseed(clock);
        EXPECT_EQ(a.next(), b.next());
    }
}

// A window with a handled control over an unhandled one over a handled one.
struct Scene {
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

TEST(Damage, OnlyChangedControlsAreRedrawnAtOldAndNewPlace) {
    test::Rig rig(test::birthday, 800, 600);
    rig.load({});
    Form1& f = rig.form;
    const SceneLook before = lookOf(f.window, 15);
    EXPECT_TRUE(damage(before, lookOf(f.window, 15)).empty());

    f.Image1.left = 3000; // 40 px right
    f.Img[1].left = 0;    // hidden: nothing to redraw
    // Old place (160, 136) and new (200, 136) overlap: one rectangle.
    EXPECT_EQ(damage(before, lookOf(f.window, 15)),
              std::vector<PixelRect>({PixelRect{160, 136, 116, 128}}));

    const SceneLook step = lookOf(f.window, 15);
    f.Label2.visible = false; // spans past the right edge: clipped to the screen
    EXPECT_EQ(damage(step, lookOf(f.window, 15)),
              std::vector<PixelRect>({PixelRect{8, 300, 792, 300}}));

    const SceneLook small = lookOf(f.window, 15);
    f.window.width = 1024 * 15;
    EXPECT_EQ(damage(small, lookOf(f.window, 15)).size(), 1u);
    EXPECT_EQ(damage(small, lookOf(f.window, 15))[0], (PixelRect{0, 0, 1024, 600}));
}

} // namespace
} // namespace tobik::platform
