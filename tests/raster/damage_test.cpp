// A frame built from damaged rectangles, tick after tick, equals a full
// redraw of the same state.
#include <gtest/gtest.h>

#include "frame_fixture.h"

namespace tobik::test {
namespace {

// Draws every presented frame into one surface, as the window surface is.
class DrawingBackend final : public platform::Backend {
  public:
    int screenWidthPx() override { return 640; }
    int screenHeightPx() override { return 480; }
    float twipsPerPixel() override { return tpp; }
    platform::LocalDate today() override { return {22, 12}; }
    std::uint64_t clockValue() override { return 0; }
    void present(const platform::Window& window) override {
        renderer.draw(window, tpp, surface.get());
    }
    void end() override {}

    platform::SurfacePtr surface = newFrame(640, 480);
    platform::Fonts fonts;
    platform::Renderer renderer{fonts};
};

// Cycles through fixed draws; seven of them, so that the draws of the walk
// and of the captions fall on all of them in turn.
class CyclingRandom final : public platform::RandomSource {
  public:
    void reseed(std::uint64_t) override {}
    float next() override { return values[n++ % values.size()]; }
    std::array<float, 7> values{0.72f, 0.15f, 0.93f, 0.41f, 0.05f, 0.66f, 0.38f};
    std::size_t n = 0;
};

TEST(DamageRedraw, EqualsFullRedrawAfterEachTick) {
    DrawingBackend backend;
    CyclingRandom random;
    platform::Platform platform(backend, random);
    Form1 form(platform, decodedArt());
    platform.load();

    bool sawFullScreenPicture = false, sawLabel2 = false, sawCharacterChange = false;
    for (int tick = 1; tick <= 600; ++tick) {
        platform.tick();
        sawFullScreenPicture =
            sawFullScreenPicture || (form.backPic.visible && form.backPic.stretch);
        sawLabel2 = sawLabel2 || form.Label2.visible;
        sawCharacterChange = sawCharacterChange || form.Image1.picture != form.Img[0].picture;
        if (tick % 10 == 0) {
            platform::Fonts fonts;
            platform::Renderer full(fonts);
            const platform::SurfacePtr expected = newFrame(640, 480);
            full.draw(form.window, tpp, expected.get());
            ASSERT_TRUE(sameFrame(backend.surface.get(), expected.get())) << "after tick " << tick;
        }
    }
    // The run must have gone through the states that change most.
    EXPECT_TRUE(sawFullScreenPicture);
    EXPECT_TRUE(sawLabel2);
    EXPECT_TRUE(sawCharacterChange);
}

} // namespace
} // namespace tobik::test
