#include <gtest/gtest.h>

#include "platform/random.h"

TEST(ClockRandom, DrawsLieInUnitRange) {
    tobik::platform::ClockRandom random;
    random.reseed(42);
    for (int i = 0; i < 1000; ++i) {
        const float r = random.next();
        EXPECT_GE(r, 0.0f);
        EXPECT_LT(r, 1.0f);
    }
}
