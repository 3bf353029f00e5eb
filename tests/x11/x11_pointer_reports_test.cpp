#include "platform/x11/x11_pointer_reports.h"

#include <gtest/gtest.h>

namespace tobik::platform {
namespace {

TEST(X11PointerReports, TheFirstEventCountsAndRepeatsAtOnePlaceDoNot) {
    X11PointerReports reports;
    EXPECT_TRUE(reports.counts({10, 10}, 5));  // the window appearing under the pointer
    EXPECT_FALSE(reports.counts({10, 10}, 6)); // raised again under it, or a warp in place
    EXPECT_TRUE(reports.counts({11, 10}, 7));
    EXPECT_TRUE(reports.counts({10, 10}, 8)); // back where it was before: a movement
}

TEST(X11PointerReports, AScreenChangeUnderARestingPointerIsNoMovement) {
    X11PointerReports reports;
    EXPECT_TRUE(reports.counts({1500, 200}, 5));
    reports.quiet();                               // the root changed size
    EXPECT_FALSE(reports.counts({1023, 200}, 6));  // the server moved the pointer onto the screen
    reports.quietUntil(20);                        // the answer to the change
    EXPECT_FALSE(reports.counts({1023, 200}, 19)); // crossings the window's new size made
    EXPECT_FALSE(reports.counts({1023, 201}, 19));
    reports.restsAt({1023, 200});
    EXPECT_FALSE(reports.counts({1023, 200}, 20));
    EXPECT_TRUE(reports.counts({1000, 50}, 21));
}

TEST(X11PointerReports, SequenceNumbersWrap) {
    X11PointerReports reports;
    reports.quietUntil(3);                             // asked just after the counter wrapped
    EXPECT_FALSE(reports.counts({1, 1}, 0xfffffff0u)); // made before the answer
    EXPECT_TRUE(reports.counts({1, 1}, 4));
}

} // namespace
} // namespace tobik::platform
