// One tick of the walk plus its redraw, at 1080p and 4K: the renderer
// against the plain way of drawing (each changed control's old and new
// rectangle filled and every control blitted over it), against a plain
// full redraw, and against the renderer beside a display that holds the
// images X11's pixmaps hold (painting nothing here), all on the same walk. Counted per tick: pixels
// sent, filled, copied and blended, and allocations; at the end the plain figures are printed as
// ratios to the renderer's.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <span>
#include <string>
#include <type_traits>

#include "assets/pixels.h"
#include "plain_renderer.h"
#include "platform/platform.h"
#include "platform/random.h"
#include "platform/raster/pictures.h"
#include "platform/raster/renderer.h"
#include "window/form1.h"

// Every allocation of the process, C++ and C alike (pixman,
// FreeType, HarfBuzz, fontconfig), counted by taking over glibc's malloc in this binary only.
// Not under the sanitizers, which have their own.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#define TOBIK_COUNT_ALLOCATIONS 1
namespace {
// Counts calls, not bytes. Relaxed order is enough, as the number guards no other data.
std::atomic<long> allocations{0};
} // namespace
extern "C" {
// glibc's own entry points. The replacements below must go through these, as calling malloc from
// malloc would recurse without end.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
void* malloc(std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}
// Not counted, but replaced with the other three so that the whole family stays on the same heap.
void free(void* p) {
    __libc_free(p);
}
}
#endif

namespace {

using namespace tobik;

// Without counting this is -1 both before and after a tick, so the differences taken in
// tickAndRedraw come to 0, not to an error value.
long allocationCount() {
#ifdef TOBIK_COUNT_ALLOCATIONS
    return allocations.load(std::memory_order_relaxed);
#else
    return -1;
#endif
}

// Holds what the X server is given as pixmaps, images of up to 512 kB, and
// paints nothing: what is left for tobik to draw.
class HeldImages final : public platform::RemotePainter {
  public:
    bool holds(const platform::Surface& image) override {
        return static_cast<long>(image.stride()) * image.height() <= 512 * 1024;
    }
    void fill(std::span<const platform::PixelRect>) override {}
    void copy(const platform::Surface&, int, int, const platform::PixelRect&) override {}
    void keepOnly(std::span<const std::uint64_t>) override {}
};

template <typename R> class BenchBackend final : public platform::Backend {
  public:
    BenchBackend(int w, int h, bool full, bool held)
        : m_w(w), m_h(h), m_full(full), m_held(held),
          m_surface(platform::Surface::make(w, h, PIXMAN_x8r8g8b8)) {
        // Every page present from the start, as the backends back their
        // frames: no path pays page faults where another does not.
        std::memset(m_surface.pixels(), 0,
                    static_cast<std::size_t>(m_surface.stride()) *
                        static_cast<std::size_t>(m_surface.height()));
    }
    int screenWidthPx() override { return m_w; }
    int screenHeightPx() override { return m_h; }
    float twipsPerPixel() override { return 15; }
    platform::LocalDate today() override { return {22, 12}; }
    std::uint64_t clockValue() override { return ++m_clock; }
    void present(const platform::Window& window) override {
        if (m_full) {
            m_renderer.invalidate();
        }
        std::span<const platform::PixelRect> rects;
        if constexpr (std::is_same_v<R, platform::Renderer>) {
            rects = m_renderer.draw(window, 15, m_surface, m_held ? &m_images : nullptr);
        } else {
            rects = m_renderer.draw(window, 15, m_surface);
        }
        for (const platform::PixelRect& r : rects) {
            sent += static_cast<double>(r.w) * r.h;
        }
        const platform::DrawWork& work = m_renderer.lastWork();
        filled += static_cast<double>(work.filled);
        copied += static_cast<double>(work.copied);
        blended += static_cast<double>(work.blended);
        remote += static_cast<double>(work.remote);
    }
    void end() override {}

    double sent = 0, filled = 0, copied = 0, blended = 0, remote = 0;

  private:
    int m_w, m_h;
    bool m_full, m_held;
    HeldImages m_images;
    std::uint64_t m_clock = 0;
    platform::Surface m_surface;
    // Declared before m_renderer, which is built with a reference to it: members are constructed
    // in this order and destroyed in reverse.
    platform::Fonts m_fonts;
    R m_renderer{m_fonts};
};

template <typename R> void tickAndRedraw(benchmark::State& state, bool full, bool held = false) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    BenchBackend<R> backend(w, h, full, held);
    platform::ClockRandom random;
    platform::Platform platform(backend, random);
    const platform::PixelFormat f = PIXMAN_x8r8g8b8;
    Form1 form(platform, {platform::makePicture(assets::titleCharacterPixels(), f),
                          platform::makePicture(assets::robotPixels(), f),
                          platform::makePicture(assets::wizardPixels(), f)});
    platform.load();
    backend.sent = backend.filled = backend.copied = backend.blended = backend.remote = 0;
    // Ticks that change no character: the walk and the small caption move.
    double steadyTicks = 0, steadyAllocations = 0, allAllocations = 0, steadyUs = 0;
    for (auto _ : state) {
        const std::int16_t lap = form.lapCount;
        const long before = allocationCount();
        const auto start = std::chrono::steady_clock::now();
        platform.tick();
        const std::chrono::duration<double, std::micro> took =
            std::chrono::steady_clock::now() - start;
        const double allocated = static_cast<double>(allocationCount() - before);
        allAllocations += allocated;
        if (form.lapCount == lap) {
            steadyTicks += 1;
            steadyAllocations += allocated;
            steadyUs += took.count();
        }
    }
    const auto perTick = [&](double total) {
        return benchmark::Counter(total / static_cast<double>(state.iterations()));
    };
    state.counters["px_sent"] = perTick(backend.sent);
    state.counters["px_filled"] = perTick(backend.filled);
    state.counters["px_copied"] = perTick(backend.copied);
    state.counters["px_blended"] = perTick(backend.blended);
    state.counters["px_remote"] = perTick(backend.remote);
    state.counters["allocs"] = perTick(allAllocations);
    state.counters["steady_ticks"] = benchmark::Counter(steadyTicks);
    state.counters["steady_allocs"] = benchmark::Counter(steadyAllocations);
    state.counters["steady_us"] = benchmark::Counter(steadyUs / steadyTicks);
}

void BM_TickRenderer(benchmark::State& state) {
    tickAndRedraw<platform::Renderer>(state, false);
}
void BM_TickRendererHeld(benchmark::State& state) {
    tickAndRedraw<platform::Renderer>(state, false, true);
}
void BM_TickPlain(benchmark::State& state) {
    tickAndRedraw<test::PlainRenderer>(state, false);
}
void BM_TickPlainFullRedraw(benchmark::State& state) {
    tickAndRedraw<test::PlainRenderer>(state, true);
}

// The same number of ticks for each, so that all go through the same walk.
constexpr int ticks = 3000;
BENCHMARK(BM_TickRenderer)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Iterations(ticks)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickRendererHeld)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Iterations(ticks)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickPlain)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Iterations(ticks)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickPlainFullRedraw)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Iterations(ticks)
    ->Unit(benchmark::kMicrosecond);

// Prints, after the usual table, each other path's time and pixels as a
// multiple of the renderer's at the same size.
class RatioReporter final : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // "BM_TickPlain/1920/1080/iterations:3000": path and size.
            const std::string name = run.benchmark_name();
            const std::size_t slash = name.find('/'), end = name.find("/iterations");
            Figures& f = m_figures[name.substr(slash + 1, end - slash - 1)][name.substr(0, slash)];
            f.us = run.GetAdjustedCPUTime();
            for (const char* counter : {"px_sent", "px_filled", "px_blended", "steady_us"}) {
                f.counters[counter] = run.counters.at(counter).value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nEach path against the renderer alone, same walk of %d ticks:\n", ticks);
        for (auto& [size, paths] : m_figures) {
            if (!paths.contains("BM_TickRenderer")) {
                continue;
            }
            const Figures& base = paths["BM_TickRenderer"];
            for (const char* path :
                 {"BM_TickRendererHeld", "BM_TickPlain", "BM_TickPlainFullRedraw"}) {
                if (!paths.contains(path)) {
                    continue;
                }
                const Figures& f = paths[path];
                std::printf(
                    "%-24s %-11s cpu %5.1fx  steady tick %5.1fx  sent %6.1fx  filled %6.1fx  "
                    "blended %s\n",
                    path, size.c_str(), f.us / base.us,
                    f.counters.at("steady_us") / base.counters.at("steady_us"),
                    f.counters.at("px_sent") / base.counters.at("px_sent"),
                    f.counters.at("px_filled") / base.counters.at("px_filled"),
                    ratio(f.counters.at("px_blended"), base.counters.at("px_blended")).c_str());
            }
        }
    }

  private:
    struct Figures {
        double us = 0;
        std::map<std::string, double> counters;
    };
    // The base can be 0 for blending, where no multiple exists: 1200 against 0 prints "1200 px
    // against 0", while 350 against 100 prints "3.5x".
    static std::string ratio(double a, double b) {
        char text[32];
        if (b == 0) {
            std::snprintf(text, sizeof text, "%.0f px against 0", a);
        } else {
            std::snprintf(text, sizeof text, "%.1fx", a / b);
        }
        return text;
    }
    // Keyed by size, then by path, so each group holds the runs that may be compared.
    std::map<std::string, std::map<std::string, Figures>> m_figures;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    // Passing the reporter here puts it in place of the library's own console output.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
