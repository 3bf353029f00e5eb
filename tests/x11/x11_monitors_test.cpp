#include "platform/x11/x11_monitors.h"

#include <gtest/gtest.h>

#include <vector>

namespace tobik::platform {
namespace {

TEST(Monitor, UnderThePointElseThePrimaryElseTheFirst) {
    const std::vector<Monitor> two = {{{0, 0, 1920, 1080}, false}, {{1920, 0, 1280, 1024}, true}};
    EXPECT_EQ(chooseMonitor(two, 100, 100), (ScreenRect{0, 0, 1920, 1080}));
    EXPECT_EQ(chooseMonitor(two, 1920, 0), (ScreenRect{1920, 0, 1280, 1024}));
    EXPECT_EQ(chooseMonitor(two, 1919, 1079), (ScreenRect{0, 0, 1920, 1080}));
    // Below the smaller monitor, on no monitor at all: the primary one.
    EXPECT_EQ(chooseMonitor(two, 2000, 1050), (ScreenRect{1920, 0, 1280, 1024}));
    const std::vector<Monitor> noPrimary = {{{0, 0, 800, 600}, false}, {{800, 0, 800, 600}, false}};
    EXPECT_EQ(chooseMonitor(noPrimary, -5, -5), (ScreenRect{0, 0, 800, 600}));
    const std::vector<Monitor> empty = {{{0, 0, 0, 0}, true}};
    EXPECT_EQ(chooseMonitor(empty, 0, 0), std::nullopt);
    EXPECT_EQ(chooseMonitor({}, 0, 0), std::nullopt);
}

TEST(CoverRects, EveryOtherMonitorOnce) {
    const ScreenRect left{0, 0, 1920, 1080}, right{1920, 0, 1280, 1024}, third{3200, 0, 800, 600};
    struct Case {
        const char* what;
        std::vector<Monitor> monitors;
        ScreenRect scene;
        std::vector<ScreenRect> expected;
    };
    const Case cases[] = {
        {"one monitor", {{left, true}}, left, {}},
        {"two, the window on the first", {{left, true}, {right, false}}, left, {right}},
        {"two, the window on the second", {{left, true}, {right, false}}, right, {left}},
        {"three", {{left, false}, {right, true}, {third, false}}, right, {left, third}},
        {"a mirror of the window's monitor",
         {{left, true}, {left, false}, {right, false}},
         left,
         {right}},
        {"two mirrors of another", {{left, true}, {right, false}, {right, false}}, left, {right}},
        {"a monitor of no size", {{left, true}, {{1920, 0, 0, 1080}, false}}, left, {}},
        // No RandR monitor: the window covers the root, nothing else.
        {"no monitor", {}, {0, 0, 3200, 1080}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(coverRects(c.monitors, c.scene), c.expected) << c.what;
    }
}

} // namespace
} // namespace tobik::platform
