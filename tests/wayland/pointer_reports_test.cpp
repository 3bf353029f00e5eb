// Which pointer events count as movements, over event sequences as sway
// sends them (a resize: leave, enter and configure in one burst).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/wayland/pointer_reports.h"

namespace tobik::platform {
namespace {

// One event of a sequence. Enter, Motion and Resized use x and y; for the other kinds they stay 0
// and the test ignores them.
struct Step {
    enum Kind { Enter, Motion, Leave, Join, End, Resized } kind;
    int x = 0, y = 0; // whole surface units; for Resized the new size
};

Step enter(int x, int y) {
    return {Step::Enter, x, y};
}
Step motion(int x, int y) {
    return {Step::Motion, x, y};
}
constexpr Step leave{Step::Leave};
constexpr Step join{Step::Join};
constexpr Step end{Step::End}; // a burst without a size change, 200 x 100
Step resized(int w, int h) {
    return {Step::Resized, w, h};
}

// Positions go in as 1/256 of a surface unit, Wayland's fixed-point format, so at(10, 10) is
// {2560, 2560}. The sizes given to burstEnd stay in whole units.
SurfacePoint at(int x, int y) {
    return {x * 256, y * 256};
}

struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<SurfacePoint> reports;
};

class PointerReportsTest : public ::testing::TestWithParam<Case> {};

TEST_P(PointerReportsTest, Sequence) {
    const Case& c = GetParam();
    std::vector<SurfacePoint> got;
    WaylandPointerReports reports([&](SurfacePoint p) { got.push_back(p); });
    for (const Step& s : c.steps) {
        switch (s.kind) {
        case Step::Enter:
            reports.enter(at(s.x, s.y));
            break;
        case Step::Motion:
            reports.motion(at(s.x, s.y));
            break;
        case Step::Leave:
            break; // the compositor's leave: nothing for the rule
        case Step::Join:
            reports.deviceJoined();
            break;
        case Step::End:
            reports.burstEnd(false, 200, 100);
            break;
        case Step::Resized:
            reports.burstEnd(true, s.x, s.y);
            break;
        }
    }
    EXPECT_EQ(got, c.reports);
}

INSTANTIATE_TEST_SUITE_P(
    Bursts, PointerReportsTest,
    ::testing::Values(
        Case{"first_enter_counts", {enter(10, 10), end}, {at(10, 10)}},
        Case{"every_motion_counts_also_in_place",
             {enter(10, 10), end, motion(10, 10), end, motion(12, 10), end},
             {at(10, 10), at(10, 10), at(12, 10)}},
        Case{"reentry_with_a_resize_is_none",
             {enter(10, 10), end, leave, enter(10, 10), resized(300, 150), motion(10, 10), end},
             {at(10, 10)}},
        Case{"after_a_resize_the_first_new_position_counts_and_all_after",
             {enter(10, 10), end, leave, enter(10, 10), resized(300, 150), motion(11, 10), end,
              motion(10, 10), end},
             {at(10, 10), at(11, 10), at(10, 10)}},
        Case{"reentry_without_a_resize_counts",
             {enter(10, 10), end, leave, end, enter(10, 10), end},
             {at(10, 10), at(10, 10)}},
        Case{"shrunk_below_the_pointer_reentry_at_the_edge_is_none",
             {enter(150, 20), end, leave, enter(99, 20), resized(100, 100), motion(99, 20), end,
              motion(98, 20), end},
             {at(150, 20), at(98, 20)}},
        Case{"shrunk_below_the_pointer_moved_to_the_edge_is_none",
             {enter(150, 20), end, resized(100, 100), motion(99, 20), end, motion(99, 20), end,
              motion(50, 20), end},
             {at(150, 20), at(50, 20)}},
        Case{"resized_before_any_pointer_first_enter_counts",
             {resized(300, 150), enter(10, 10), end},
             {at(10, 10)}},
        Case{"device_joined_enter_in_place_is_none",
             {enter(10, 10), end, leave, end, join, enter(10, 10), end, motion(20, 10), end},
             {at(10, 10), at(20, 10)}},
        Case{"device_joined_enter_elsewhere_counts",
             {enter(10, 10), end, leave, end, join, enter(30, 30), end},
             {at(10, 10), at(30, 30)}},
        Case{"enter_and_leave_in_one_burst_counts",
             {enter(10, 10), end, leave, enter(20, 20), leave, end},
             {at(10, 10), at(20, 20)}},
        // sway 1.7 on a layer surface whose output shrank below the pointer.
        Case{"reentered_twice_in_place_with_a_resize_is_none",
             {enter(150, 20), end, leave, enter(99, 20), leave, enter(99, 20), resized(100, 100),
              motion(98, 20), end},
             {at(150, 20), at(98, 20)}},
        Case{"passed_through_two_places_in_one_burst_both_count",
             {enter(10, 10), end, leave, enter(20, 20), leave, enter(30, 30), end},
             {at(10, 10), at(20, 20), at(30, 30)}}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace tobik::platform
