// One tick of the walk plus its redraw, at 1080p and 4K, drawing only the
// damaged rectangles against redrawing the whole window each tick.
#include <benchmark/benchmark.h>

#include <array>

#include "assets/assets.h"
#include "platform/platform.h"
#include "platform/random.h"
#include "platform/raster/pictures.h"
#include "platform/raster/renderer.h"
#include "window/form1.h"

namespace {

using namespace tobik;

class BenchBackend final : public platform::Backend {
  public:
    BenchBackend(int w, int h, bool full)
        : m_w(w), m_h(h), m_full(full),
          m_surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888)) {}
    int screenWidthPx() override { return m_w; }
    int screenHeightPx() override { return m_h; }
    float twipsPerPixel() override { return 15; }
    platform::LocalDate today() override { return {22, 12}; }
    std::uint64_t clockValue() override { return ++m_clock; }
    void present(const platform::Window& window) override {
        if (m_full) {
            m_renderer.invalidate();
        }
        const auto rects = m_renderer.draw(window, 15, m_surface.get());
        for (const SDL_Rect& r : rects) {
            pixels += static_cast<double>(r.w) * r.h;
        }
    }
    void end() override {}

    double pixels = 0;

  private:
    int m_w, m_h;
    bool m_full;
    std::uint64_t m_clock = 0;
    platform::SurfacePtr m_surface;
    platform::Fonts m_fonts;
    platform::Renderer m_renderer{m_fonts};
};

void tickAndRedraw(benchmark::State& state, bool full) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    BenchBackend backend(w, h, full);
    platform::ClockRandom random;
    platform::Platform platform(backend, random);
    const Uint32 f = SDL_PIXELFORMAT_RGB888;
    Form1 form(platform, {platform::decodePicture(assets::titleCharacter(), f),
                          platform::decodePicture(assets::robot(), f),
                          platform::decodePicture(assets::wizard(), f)});
    platform.load();
    backend.pixels = 0;
    for (auto _ : state) {
        platform.tick();
    }
    state.counters["px_per_tick"] =
        benchmark::Counter(backend.pixels / static_cast<double>(state.iterations()));
}

void BM_TickDamage(benchmark::State& state) {
    tickAndRedraw(state, false);
}
void BM_TickFullRedraw(benchmark::State& state) {
    tickAndRedraw(state, true);
}

BENCHMARK(BM_TickDamage)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickFullRedraw)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
