// Many seeded random runs of the whole program against the rules; see
// random_run.h. TOBIK_SEED=N replays one seed.
#include "random_run.h"

#include "rig.h"

namespace tobik::test {
namespace {

// All seeds feed one Coverage, so a case counts as reached when a single run among them meets it.
// The rules themselves are checked inside run(); this test adds the check that the streams were
// varied enough.
TEST(RandomRuns, KeepTheRulesAfterEveryEvent) {
    Coverage coverage;
    const std::array<PictureHandle, 3> pictures{picture(76, 128), picture(83, 133),
                                                picture(83, 129)};
    for (const std::uint64_t seed : seedsToRun(400)) {
        RandomRun run(seed, pictures, RunOptions{}, coverage);
        run.run();
        // HasFailure() is true once an expectation of this test has failed, in run() too. Leaving
        // here keeps the first failing seed the last one reported and skips the coverage checks,
        // which a cut-short set of runs could not be expected to meet.
        if (HasFailure()) {
            return;
        }
    }
    if (seedsToRun(400).size() == 1) {
        return; // one replayed seed need not go everywhere
    }
    // The streams must have reached every case the rules name.
    std::vector<std::string> wanted{"report to the bare window",
                                    "report to the hot zone",
                                    "report to the full-screen picture",
                                    "report consumed by Label2",
                                    "report consumed by Label1",
                                    "report consumed by Image1",
                                    "ended by a key",
                                    "ended by the bare window",
                                    "ended by backPic",
                                    "run still going at its last event",
                                    "lap",
                                    "lap count back to 0",
                                    "full-screen picture 0",
                                    "full-screen picture 1",
                                    "full-screen picture 2",
                                    "text kept",
                                    "screen size change",
                                    "character beyond the edges of a resized screen",
                                    "midnight into a new year",
                                    "midnight into a listed day"};
    // Taken from the table, so an entry added to characterNames becomes a required case here
    // without another edit.
    for (const char* name : characterNames) {
        wanted.push_back(std::string("character change to ") + name);
    }
    for (const char* remark : remarkTexts) {
        wanted.push_back(std::string("remark: ") + remark);
    }
    for (const ListedDay& day : listedDays) {
        wanted.push_back(std::string("listed day: ") + day.text);
    }
    // EXPECT rather than ASSERT, so one run of the test lists all the cases that were missed.
    for (const std::string& what : wanted) {
        EXPECT_GT(coverage[what], 0) << "no run reached: " << what;
    }
    // Printed even when a case above was missed, to show how often the others came up.
    for (const auto& [what, count] : coverage.seen) {
        std::printf("%8ld  %s\n", count, what.c_str());
    }
}

} // namespace
} // namespace tobik::test
