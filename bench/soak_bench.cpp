// The long soak: the whole program on the headless backend with real
// drawing, for 10^7 ticks by default, reporting heap in use (mallinfo2) and
// RSS every 10^6 ticks. Growth is reported against the figures at 10^5
// ticks, after the warm-up.
//   tobik_soak_bench [TICKS [WIDTHxHEIGHT [TICKS_PER_DAY [glibc]]]]
// With "glibc" malloc keeps its default thresholds instead of the ones the
// program sets (platform/desktop/memory.h), for comparison.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/desktop/memory.h"
#include "soak_run.h"

namespace {

long fieldKb(const char* name) { // a "Name: N kB" line of /proc/self/status
    long value = 0;
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const std::size_t n = std::strlen(name);
        while (std::fgets(line, sizeof line, f)) {
            if (std::strncmp(line, name, n) == 0 && line[n] == ':') {
                value = std::atol(line + n + 1);
            }
        }
        std::fclose(f);
    }
    return value;
}

} // namespace

int main(int argc, char** argv) {
    using Clock = std::chrono::steady_clock;
    const long total = argc > 1 ? std::atol(argv[1]) : 10'000'000;
    int w = 1920, h = 1080;
    if (argc > 2 && std::sscanf(argv[2], "%dx%d", &w, &h) != 2) {
        std::fprintf(stderr, "size: WIDTHxHEIGHT\n");
        return 2;
    }
    // 10^4 ticks (about 40 minutes of walking) a day by default.
    const long ticksPerDay = argc > 3 ? std::atol(argv[3]) : 10'000;
    const bool glibcDefaults = argc > 4 && std::strcmp(argv[4], "glibc") == 0;
    if (!glibcDefaults) {
        tobik::platform::keepLargeBuffersInTheirOwnMappings();
    }
    constexpr long warmUp = 100'000;
    const long every = total >= 10'000'000 ? 1'000'000 : std::max(total / 10, 1L);

    tobik::soak::SoakRun run(w, h, ticksPerDay);
    std::printf("%ld ticks at %dx%d, %ld ticks a day, %s; heap = mallinfo2 in use, peak = the "
                "most seen (every 16 ticks) since the row before\n",
                total, w, h, ticksPerDay,
                glibcDefaults ? "glibc's malloc thresholds" : "the program's malloc threshold");
    std::printf("%10s %8s %8s %12s %12s %10s %10s\n", "ticks", "s", "us/tick", "heap_B", "peak_B",
                "rss_kB", "anon_kB");
    const auto start = Clock::now();
    auto last = start;
    long lastTicks = 0;
    std::size_t peak = 0, peakAtWarmUp = 0, peakAfter = 0;
    // RSS less heap in use does not depend on what is up at the moment, so
    // it shows memory malloc keeps but does not use.
    long restAtWarmUp = 0, restMostAfter = 0;
    const auto row = [&] {
        const auto now = Clock::now();
        const double s = std::chrono::duration<double>(now - start).count();
        const double us = std::chrono::duration<double, std::micro>(now - last).count() /
                          static_cast<double>(std::max(run.ticks - lastTicks, 1L));
        const long rss = fieldKb("VmRSS"), anon = fieldKb("RssAnon");
        const std::size_t heap = tobik::soak::heapInUse();
        const long rest = rss - static_cast<long>(heap / 1024);
        std::printf("%10ld %8.0f %8.1f %12zu %12zu %10ld %10ld %12ld\n", run.ticks, s, us, heap,
                    peak, rss, anon, rest);
        std::fflush(stdout);
        if (run.ticks == warmUp) {
            peakAtWarmUp = peak, restAtWarmUp = rest;
        } else if (run.ticks > warmUp) {
            peakAfter = std::max(peakAfter, peak);
            restMostAfter = std::max(restMostAfter, rest);
        }
        peak = 0;
        last = now;
        lastTicks = run.ticks;
    };
    while (run.ticks < total) {
        run.tick();
        if (run.ticks % 16 == 0) {
            peak = std::max(peak, tobik::soak::heapInUse());
        }
        if (run.ticks == warmUp || run.ticks % every == 0) {
            row();
        }
    }
    std::printf("\nwent through:\n");
    for (const auto& [what, count] : run.seen) {
        std::printf("%10ld  %s\n", count, what.c_str());
    }
    if (total > warmUp) {
        std::printf("\ngrowth after %ld ticks, at most: peak heap %+ld B, RSS less heap %+ld kB "
                    "(target: at most 64 kB)\n",
                    warmUp, static_cast<long>(peakAfter) - static_cast<long>(peakAtWarmUp),
                    restMostAfter - restAtWarmUp);
    }
}
