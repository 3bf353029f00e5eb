// The short soak: 2 x 10^5 ticks of the whole program with real drawing.
// Heap in use must not grow after the warm-up; the long form of this run is
// bench/soak_bench.cpp.
#include <gtest/gtest.h>

#include "soak_run.h"

namespace tobik::test {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

TEST(Soak, HeapStaysFlatOverTwoHundredThousandTicks) {
    if (sanitized) {
        GTEST_SKIP() << "heap figures under the sanitizers are its allocator's, not malloc's";
    }
    // A small screen so that laps, and with them caption calls, come often.
    soak::SoakRun run(320, 240, 500);
    // What is in use depends on what is up (a full-screen picture's rows, a
    // two-line caption), so the peaks of two equal stretches after the
    // warm-up are compared; each stretch goes through every state many times.
    constexpr long warmUp = 50'000, half = 75'000;
    while (run.ticks < warmUp) {
        run.tick();
    }
    const auto peakOver = [&run](long ticks) {
        std::size_t peak = 0;
        for (const long end = run.ticks + ticks; run.ticks < end;) {
            run.tick();
            if (run.ticks % 16 == 0) {
                peak = std::max(peak, soak::heapInUse());
            }
        }
        return peak;
    };
    const std::size_t first = peakOver(half);
    const std::size_t second = peakOver(half);
    std::printf("peak heap in use: %zu bytes in ticks %ld to %ld, %zu in the %ld after\n", first,
                warmUp, warmUp + half, second, half);
    // A leak of a byte a tick, or of one caption image a character change,
    // shows; so would a cache that keeps filling.
    EXPECT_LE(second, first + 64 * 1024);

    // The run went through the whole cycle, every outcome and every day.
    for (const char* what :
         {"lap count back to 0", "character Tobik", "character Robot", "character Wizard",
          "full-screen picture 0", "full-screen picture 1", "full-screen picture 2",
          "caption: Made in Bangladesh", "caption: make a wish..", "caption: Lets party!",
          "caption: tobik version 1.0.1", "caption text unchanged",
          "caption: Today is tobiks birth day",
          "caption: 'amar vhaier rokte rangano ekushe februari...'", "caption: Independence day",
          "caption: Bijoy dibosh", "caption: HAPPY NEW YEAR", "caption: MAY DAY"}) {
        EXPECT_GT(run.seen[what], 0) << "the soak never reached: " << what;
    }
}

} // namespace
} // namespace tobik::test
