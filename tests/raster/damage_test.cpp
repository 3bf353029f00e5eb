// A frame built from damaged rectangles, tick after tick, equals a full
// redraw of the same state; each change is reported once and each of its
// pixels painted once.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "frame_fixture.h"
#include "plain_renderer.h"
#include "platform/random.h"

namespace tobik::test {
namespace {

using platform::PixelRect;

// Draws every presented frame into one surface, as the window surface is.
class DrawingBackend final : public platform::Backend {
  public:
    DrawingBackend(int w, int h, platform::LocalDate day, platform::PixelFormat pixels)
        : width(w), height(h), date(day), format(pixels) {}
    int screenWidthPx() override { return width; }
    int screenHeightPx() override { return height; }
    float twipsPerPixel() override { return tpp; }
    bool fitsDesign() override { return fit; }
    platform::LocalDate today() override { return date; }
    std::uint64_t clockValue() override { return ++clock; }
    void present(const platform::Window& window) override {
        const auto rects = renderer.draw(window, scale(), surface);
        reported.assign(rects.begin(), rects.end());
    }
    void end() override {}
    // What the platform scales by: a screen smaller than the design is
    // drawn smaller when `fit`.
    platform::Scale scale() const {
        return fit ? platform::fitDesign(tpp, width, height, 11580, 8565) : platform::Scale{tpp};
    }

    int width, height;
    bool fit = false;
    platform::LocalDate date;
    platform::PixelFormat format;
    std::uint64_t clock = 0;
    platform::Surface surface = newFrame(width, height, format);
    platform::Fonts fonts;
    platform::Renderer renderer{fonts};
    std::vector<PixelRect> reported;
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

struct Walk {
    // With `blank`, the first frame is drawn on the new (all zero) surface
    // as on a new canvas.
    Walk(int w, int h, platform::LocalDate date, platform::RandomSource& random,
         platform::PixelFormat format = frameFormat, bool fit = false, bool blank = false)
        : backend(w, h, date, format), platform(backend, random),
          form(platform, decodedArt(format)) {
        backend.fit = fit;
        if (blank) {
            backend.renderer.blank();
        }
        platform.load();
    }
    // Whether the frame equals the current state drawn from scratch the
    // plain way, everything from the bottom up over the background.
    bool equalsFullRedraw() {
        if (!expected) {
            expected = newFrame(backend.width, backend.height, backend.format);
        }
        PlainRenderer full(fullFonts);
        full.draw(form.window, backend.scale(), expected);
        const platform::Surface& a = backend.surface;
        // A 32-bit format without alpha has unused bits, which a frame begun
        // on a zeroed canvas leaves unset where the full redraw sets them.
        const platform::PixelFormat f = a.format();
        const int used = PIXMAN_FORMAT_R(f) + PIXMAN_FORMAT_G(f) + PIXMAN_FORMAT_B(f);
        if (a.bytesPerPixel() == 4 && PIXMAN_FORMAT_A(f) == 0 && used < 32) {
            const std::uint32_t mask = (1u << used) - 1;
            for (int y = 0; y < a.height(); ++y) {
                if (std::memcmp(a.row(y), expected.row(y),
                                static_cast<std::size_t>(a.width()) * 4) == 0) {
                    continue;
                }
                for (int x = 0; x < a.width(); ++x) {
                    std::uint32_t p = 0, q = 0;
                    std::memcpy(&p, a.row(y) + 4 * x, 4);
                    std::memcpy(&q, expected.row(y) + 4 * x, 4);
                    if ((p ^ q) & mask) {
                        return false;
                    }
                }
            }
            return true;
        }
        for (int y = 0; y < a.height(); ++y) {
            const auto bytes = static_cast<std::size_t>(a.width() * a.bytesPerPixel());
            if (std::memcmp(a.row(y), expected.row(y), bytes) != 0) {
                return false;
            }
        }
        return true;
    }

    // Pixels of the frame that are not black, in `area` or all of it.
    int lit(std::optional<PixelRect> area = std::nullopt) {
        const platform::Surface& s = backend.surface;
        const PixelRect r = area.value_or(PixelRect{0, 0, s.width(), s.height()});
        int n = 0;
        for (int y = r.y; y < r.y + r.h; ++y) {
            for (int x = r.x; x < r.x + r.w; ++x) {
                n += pixelAt(s, x, y) == platform::Rgb{} ? 0 : 1;
            }
        }
        return n;
    }

    DrawingBackend backend;
    platform::Platform platform;
    Form1 form;
    platform::Fonts fullFonts;
    platform::Surface expected;
};

TEST(DamageRedraw, EqualsFullRedrawAfterEachTick) {
    CyclingRandom random;
    Walk run(640, 480, {22, 12}, random);
    Form1& form = run.form;

    bool sawFullScreenPicture = false, sawLabel2 = false, sawCharacterChange = false;
    for (int tick = 1; tick <= 600; ++tick) {
        run.platform.tick();
        sawFullScreenPicture =
            sawFullScreenPicture || (form.backPic.visible && form.backPic.stretch);
        sawLabel2 = sawLabel2 || form.Label2.visible;
        sawCharacterChange = sawCharacterChange || form.Image1.picture != form.Img[0].picture;
        if (tick % 10 == 0) {
            ASSERT_TRUE(run.equalsFullRedraw()) << "after tick " << tick;
        }
    }
    // The run must have gone through the states that change most.
    EXPECT_TRUE(sawFullScreenPicture);
    EXPECT_TRUE(sawLabel2);
    EXPECT_TRUE(sawCharacterChange);
}

struct RandomRun {
    const char* what;
    int w, h;
    bool toListedDayUnderPicture;
    platform::PixelFormat format = frameFormat;
    int ticks = 1200;
    bool fit = false;
};

// A random walk compared with a full redraw after every tick. With
// `toListedDayUnderPicture` the date becomes a listed day while the
// full-screen picture is up, so Label2 comes back over the picture and
// stays there.
void walkAndCompare(const RandomRun& c) {
    SCOPED_TRACE(c.what);
    platform::ClockRandom random;
    Walk run(c.w, c.h, {22, 12}, random, c.format, c.fit);
    Form1& form = run.form;
    bool sawLabel2OverPicture = false;
    for (int tick = 1; tick <= c.ticks; ++tick) {
        run.platform.tick();
        const bool pictureUp = form.backPic.visible && form.backPic.stretch;
        if (c.toListedDayUnderPicture && pictureUp) {
            run.backend.date = {10, 7};
        }
        sawLabel2OverPicture = sawLabel2OverPicture || (pictureUp && form.Label2.visible);
        ASSERT_TRUE(run.equalsFullRedraw()) << "after tick " << tick;
    }
    EXPECT_EQ(sawLabel2OverPicture, c.toListedDayUnderPicture);
    EXPECT_GT(run.lit(), c.fit ? 300 : 2000); // Label1 at least
}

TEST(DamageRedraw, RandomRunsEqualFullRedrawEveryTick) {
    const RandomRun cases[] = {
        {"ordinary days, 640x480", 640, 480, false},
        {"listed day under the picture, 800x600", 800, 600, true},
        {"ordinary days, 1024x768", 1024, 768, false},
        {"Label2's first line over Label1, 640x1072", 640, 1072, false},
    };
    for (const RandomRun& c : cases) {
        walkAndCompare(c);
    }
}

TEST(DamageRedraw, RandomRunsEqualFullRedrawInOtherPixelFormats) {
    const RandomRun cases[] = {
        {"16-bit pixels", 640, 480, true, PIXMAN_r5g6b5, 800},
        {"32-bit pixels with alpha", 640, 480, true, PIXMAN_a8r8g8b8, 800},
        {"10-bit colour", 640, 480, true, PIXMAN_a2r10g10b10, 800},
        {"24-bit pixels in 3 bytes", 640, 480, true, PIXMAN_r8g8b8, 800},
    };
    for (const RandomRun& c : cases) {
        walkAndCompare(c);
    }
}

// The first frame on a new black canvas paints and reports only where the
// controls show, unless black is not all zero bytes in the target's format;
// either way it and the frames after it equal a full redraw.
TEST(DamageRedraw, FirstFrameOnABlankCanvasOnlyWhereControlsShow) {
    struct Case {
        const char* what;
        platform::LocalDate date;
        platform::PixelFormat format;
        bool onlyControls; // else the whole frame
    };
    const Case cases[] = {
        {"the birthday greeting", {10, 7}, frameFormat, true},
        {"an ordinary day, a remark", {22, 12}, frameFormat, true},
        {"16-bit pixels", {10, 7}, PIXMAN_r5g6b5, true},
        {"black with alpha is not zero", {10, 7}, PIXMAN_a8r8g8b8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CyclingRandom random;
        random.values[0] = 0.15f; // on an ordinary day, the first remark
        Walk run(1024, 768, c.date, random, c.format, false, true);
        ASSERT_TRUE(run.equalsFullRedraw());
        long reported = 0;
        for (const PixelRect& r : run.backend.reported) {
            reported += static_cast<long>(r.w) * r.h;
        }
        if (c.onlyControls) {
            EXPECT_LT(reported, 1024L * 768 / 2);
            // Every pixel that is not black is in a reported rectangle.
            const platform::Surface& s = run.backend.surface;
            int outside = 0;
            for (int y = 0; y < s.height(); ++y) {
                for (int x = 0; x < s.width(); ++x) {
                    const bool in = std::any_of(
                        run.backend.reported.begin(), run.backend.reported.end(),
                        [&](const PixelRect& r) {
                            return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
                        });
                    outside += !in && !(pixelAt(s, x, y) == platform::Rgb{}) ? 1 : 0;
                }
            }
            EXPECT_EQ(outside, 0);
        } else {
            ASSERT_EQ(run.backend.reported.size(), 1u);
            EXPECT_EQ(reported, 1024L * 768);
        }
        EXPECT_GT(run.lit(), 2000);
        for (int tick = 1; tick <= 40; ++tick) {
            run.platform.tick();
            ASSERT_TRUE(run.equalsFullRedraw()) << "after tick " << tick;
        }
    }
}

// Hosts' previews: the whole scene drawn smaller, the character too.
TEST(DamageRedraw, SmallScreensAreDrawnSmallerAndEqualFullRedrawEveryTick) {
    {
        // The birthday: the greeting below, nothing over the character.
        CyclingRandom random;
        Walk run(300, 200, {10, 7}, random, frameFormat, true);
        const platform::PixelRect image1 =
            platform::lookOf(run.form.window, run.backend.scale()).controls[5].rect;
        EXPECT_NEAR(image1.w, 76 * 200 / 571.0, 1.5); // the height fits: 15 / 42.8 twips
        EXPECT_GT(run.lit(image1), image1.w * image1.h / 3) << "the character is drawn";
        // Where the character would reach at full size, nothing is drawn.
        EXPECT_EQ(run.lit(PixelRect{image1.x + image1.w, image1.y, 76 - image1.w, image1.h}), 0);
        // The small caption at the bottom, inside the window (at full size
        // it would lie 536 px down).
        const platform::PixelRect label1 =
            platform::lookOf(run.form.window, run.backend.scale()).controls[4].rect;
        EXPECT_LE(label1.y + label1.h, 200);
        EXPECT_GT(run.lit(label1), 20) << "the small caption is drawn";
    }
    const RandomRun cases[] = {
        {"a 300x200 pane", 300, 200, false, frameFormat, 800, true},
        {"a settings preview, 665x373, listed day under the picture", 665, 373, true, frameFormat,
         800, true},
        {"16-bit pixels, 480x300", 480, 300, false, PIXMAN_r5g6b5, 600, true},
    };
    for (const RandomRun& c : cases) {
        walkAndCompare(c);
    }
}

// Every reported pixel is written once by a fill or a copy; text is blended
// on top only where a control lies below it.
TEST(DamageRedraw, EachChangeReportedOnceAndPaintedOnce) {
    using Change = std::function<void(Form1&)>;
    struct Case {
        const char* what;
        Change before, change;
        std::vector<PixelRect> reported; // see isCaptionRect

        bool blends;
        int h = 600;
    };
    // A caption counts only as far as its letters reach: where a case names
    // a caption's rectangle, a smaller one inside it is reported.
    const auto isCaptionRect = [](const PixelRect& r, const platform::SceneLook& scene) {
        for (const platform::ControlLook& look : scene.controls) {
            if (look.kind == platform::Control::Kind::Caption && r.y == look.rect.y &&
                r.h == look.rect.h) {
                return true;
            }
        }
        return false;
    };
    const Change nothing = [](Form1&) {};
    const auto moveImage1 = [](int x, int y) {
        return [x, y](Form1& f) {
            f.Image1.left = twips(x);
            f.Image1.top = twips(y);
        };
    };
    const auto fullScreenPicture = [](Form1& f) {
        f.backPic.left = f.backPic.top = 0;
        f.backPic.width = twips(640);
        f.backPic.height = twips(600);
        f.backPic.stretch = true;
        f.backPic.picture = f.Img[1].picture;
        f.Image1.visible = false;
        f.Label2.visible = false;
    };
    // On 10 July at 640x600: Label2 shown over the lower half (x from 8,
    // clipped at the right), Image1 at (160, 136), Label1 at (0, 536). At
    // 640x1072 Label2 begins at 536, its first line over Label1.
    const Case cases[] = {
        {"picture moved within its width: one rectangle",
         nothing,
         moveImage1(200, 136),
         {{160, 136, 116, 128}},
         false},
        {"picture moved away from where it was: two rectangles",
         nothing,
         moveImage1(400, 136),
         {{160, 136, 76, 128}, {400, 136, 76, 128}},
         false},
        {"big caption's colour: its text's rectangle once",
         nothing,
         [](Form1& f) {
             f.Label2.color = {0, 128, 0};
         },
         {{8, 300, 632, 300}},
         false},
        {"big caption's text over the picture",
         moveImage1(300, 310),
         [](Form1& f) { f.Label2.text = "MAY DAY"; },
         {{8, 300, 632, 300}},
         true},
        {"picture moved inside the big caption while it changes: one rectangle",
         moveImage1(300, 310),
         [](Form1& f) {
             f.Label2.text = "MAY DAY";
             f.Image1.left = twips(340);
         },
         {{8, 300, 632, 300}},
         true},
        {"small caption moved on the background",
         nothing,
         [](Form1& f) { f.Label1.left = twips(40); },
         {{0, 536, 281, 33}},
         false},
        {"small caption moved over the full-screen picture",
         fullScreenPicture,
         [](Form1& f) { f.Label1.left = twips(40); },
         {{0, 536, 281, 33}},
         true},
        {"small caption moved under the big caption's text",
         nothing,
         [](Form1& f) { f.Label1.left = twips(40); },
         {{0, 536, 281, 33}},
         true,
         1072},
        {"big caption's colour over the small caption: its text's rectangle once",
         nothing,
         [](Form1& f) {
             f.Label2.color = {0, 128, 0};
         },
         {{8, 536, 632, 536}},
         true,
         1072},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::ClockRandom random;
        Walk run(640, c.h, {10, 7}, random);
        c.before(run.form);
        run.backend.present(run.form.window);
        c.change(run.form);
        run.backend.present(run.form.window);
        const platform::SceneLook is = platform::lookOf(run.form.window, tpp);

        const std::vector<PixelRect>& reported = run.backend.reported;
        ASSERT_EQ(reported.size(), c.reported.size());
        long area = 0;
        for (std::size_t i = 0; i < reported.size(); ++i) {
            const PixelRect& r = reported[i];
            const PixelRect& expected = c.reported[i];
            if (isCaptionRect(expected, is)) {
                EXPECT_EQ(platform::intersect(r, expected), r);
                EXPECT_LT(r.w * r.h, expected.w * expected.h);
            } else {
                EXPECT_EQ(r, expected);
            }
            area += static_cast<long>(r.w) * r.h;
        }
        const platform::DrawWork& work = run.backend.renderer.lastWork();
        EXPECT_EQ(work.filled + work.copied, area);
        EXPECT_EQ(work.blended > 0, c.blends);
        EXPECT_TRUE(run.equalsFullRedraw());
    }
}

} // namespace
} // namespace tobik::test
