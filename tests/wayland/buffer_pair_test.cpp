// Two frame buffers under the compositor's different habits of holding
// them: whatever is held when, each frame shown is the whole newest picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/raster/surface.h"
#include "platform/wayland/buffer_pair.h"

namespace tobik::platform {
namespace {

constexpr int W = 64, H = 48;

Surface newSurface() {
    return Surface::make(W, H, PIXMAN_x8r8g8b8); // black
}

bool samePixels(const Surface& a, const Surface& b) {
    for (int y = 0; y < H; ++y) {
        if (std::memcmp(a.row(y), b.row(y), W * 4) != 0) {
            return false;
        }
    }
    return true;
}

// When the compositor lets go of a buffer it was given.
enum class Habit {
    AtNextCommit, // keeps the shown buffer until another one replaces it
    AtOnce,       // copies the buffer and lets go right away
    TwoLate,      // lets go of a buffer three frames after it: both held at times
    AtRandom,     // lets go of any held buffer by chance, between frames
};

struct Case {
    const char* name;
    Habit habit;
    int rectsPerFrame; // 20 goes beyond what is carried rectangle by rectangle
};

class BufferPairTest : public ::testing::TestWithParam<Case> {};

// Each frame paints random rectangles into the true picture; the backend's
// steps follow: acquire, copy what is behind, draw the frame's rectangles
// (together with those of frames that waited for a buffer), hand over. The
// buffer handed over must then hold the whole true picture.
TEST_P(BufferPairTest, EveryFrameShownIsTheWholePicture) {
    const Case c = GetParam();
    std::mt19937 rng(7);
    Surface truth = newSurface();
    Surface buffers[2] = {newSurface(), newSurface()};
    BufferPair pair;
    pair.reset();
    std::vector<PixelRect> waiting; // changed since the last frame drawn
    std::vector<int> given;         // commit order
    int givenAt[2] = {0, 0};        // the frame each buffer was handed over in
    int shown = 0, skipped = 0;
    for (int frame = 0; frame < 300; ++frame) {
        for (int n = 0; n < c.rectsPerFrame; ++n) {
            const int x = static_cast<int>(rng() % W), y = static_cast<int>(rng() % H);
            PixelRect r{x, y, 1 + static_cast<int>(rng() % static_cast<unsigned>(W - x)),
                        1 + static_cast<int>(rng() % static_cast<unsigned>(H - y))};
            pixman_fill(reinterpret_cast<std::uint32_t*>(truth.pixels()), truth.stride() / 4, 32,
                        r.x, r.y, r.w, r.h, rng() & 0xffffffu);
            waiting.push_back(r);
        }
        if (c.habit == Habit::TwoLate) {
            for (int i = 0; i < 2; ++i) {
                if (pair.held(i) && frame - givenAt[i] >= 3) {
                    pair.released(i);
                }
            }
        }
        if (c.habit == Habit::AtRandom) {
            for (int i = 0; i < 2; ++i) {
                if (pair.held(i) && rng() % 3 == 0) {
                    pair.released(i);
                }
            }
        }
        const std::optional<int> free = pair.acquire();
        if (!free) {
            ++skipped;
            continue; // the renderer keeps comparing with the last frame drawn
        }
        const int i = *free;
        ASSERT_FALSE(pair.held(i));
        if (pair.newest() && *pair.newest() != i) {
            copyRects(buffers[*pair.newest()], buffers[i], pair.behind(i));
        }
        for (const PixelRect& r : waiting) {
            pixman_image_composite32(PIXMAN_OP_SRC, truth.image(), nullptr, buffers[i].image(), r.x,
                                     r.y, 0, 0, r.x, r.y, r.w, r.h);
        }
        pair.drawn(i, waiting, W, H);
        waiting.clear();
        ASSERT_TRUE(samePixels(buffers[i], truth)) << "frame " << frame;
        ++shown;
        given.push_back(i);
        givenAt[i] = frame;
        switch (c.habit) {
        case Habit::AtNextCommit:
            if (given.size() >= 2 && given[given.size() - 2] != i) {
                pair.released(given[given.size() - 2]);
            }
            break;
        case Habit::AtOnce:
            pair.released(i);
            break;
        case Habit::TwoLate:
        case Habit::AtRandom:
            break;
        }
    }
    EXPECT_GT(shown, 100);
    if (c.habit == Habit::TwoLate || c.habit == Habit::AtRandom) {
        EXPECT_GT(skipped, 0) << "both buffers were never held at once";
    }
}

INSTANTIATE_TEST_SUITE_P(Habits, BufferPairTest,
                         ::testing::Values(Case{"at_next_commit", Habit::AtNextCommit, 3},
                                           Case{"at_once", Habit::AtOnce, 3},
                                           Case{"two_late", Habit::TwoLate, 3},
                                           Case{"at_random", Habit::AtRandom, 2},
                                           Case{"many_rects", Habit::AtNextCommit, 20}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(BufferPair, HeldBuffersAreNotGivenOut) {
    BufferPair pair;
    pair.reset();
    const PixelRect r{0, 0, 4, 4};
    ASSERT_EQ(pair.acquire(), 0);
    pair.drawn(0, {&r, 1}, W, H);
    ASSERT_EQ(pair.acquire(), 1);
    pair.drawn(1, {&r, 1}, W, H);
    EXPECT_EQ(pair.acquire(), std::nullopt);
    pair.released(0);
    EXPECT_EQ(pair.acquire(), 0);
    // The newest frame's own buffer, let go, is drawn into again directly.
    pair.released(1);
    EXPECT_EQ(pair.acquire(), 1);
    EXPECT_TRUE(pair.behind(1).empty());
}

} // namespace
} // namespace tobik::platform
