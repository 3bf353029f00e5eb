// Frames of scripted states of Form1, drawn without a display.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <span>

#include "frame_fixture.h"
#include "platform/raster/ico.h"

namespace tobik::test {
namespace {

using platform::Rgb;

constexpr Rgb black{0, 0, 0};
constexpr Rgb red{255, 0, 0};
constexpr Rgb navy{0, 0, 128};

// In pixels and half-open: x = 10 with w = 5 covers columns 10 to 14.
struct Area {
    int x, y, w, h;
};

class FrameTest : public ::testing::Test {
  protected:
    static constexpr int W = 1024, H = 768;

    // Screen size, date and random draws are set before the form is built and loaded, because the
    // tests look at the state that start-up leaves behind. Calling it again replaces the form,
    // which brings back the starting state.
    void start(platform::LocalDate date, std::initializer_list<float> draws = {}) {
        backend.widthPx = W;
        backend.heightPx = H;
        backend.date = date;
        random.push(draws);
        form = std::make_unique<Form1>(platform, decodedArt());
        platform.load();
    }

    // A full redraw of the current state, by a renderer that has drawn
    // nothing before.
    platform::Surface frame() {
        platform::Fonts fonts;
        platform::Renderer renderer(fonts);
        platform::Surface s = newFrame(W, H);
        renderer.draw(form->window, tpp, s);
        return s;
    }

    template <typename Pred> static int count(const platform::Surface& s, Area a, Pred pred) {
        int n = 0;
        for (int y = std::max(0, a.y); y < std::min(s.height(), a.y + a.h); ++y) {
            for (int x = std::max(0, a.x); x < std::min(s.width(), a.x + a.w); ++x) {
                n += pred(pixelAt(s, x, y), x, y) ? 1 : 0;
            }
        }
        return n;
    }
    static int countColor(const platform::Surface& s, Area a, Rgb c) {
        return count(s, a, [c](Rgb p, int, int) { return p == c; });
    }

    void placeImage1(int x, int y) {
        form->Image1.left = twips(x);
        form->Image1.top = twips(y);
    }

    // The order of these members matters: the platform is built on the backend and the random
    // source, and the form on the platform. Destruction runs the other way, so the form goes
    // first.
    platform::HeadlessBackend backend;
    platform::ScriptedRandom random;
    platform::Platform platform{backend, random};
    std::unique_ptr<Form1> form;
};

// Day first, then month: 10 July, and below it 22 December.
constexpr platform::LocalDate birthday{10, 7};
constexpr platform::LocalDate ordinaryDay{22, 12};

TEST_F(FrameTest, BackgroundWhereNothingLiesAndCaptionOnlyInTheLowerHalf) {
    start(birthday);
    const platform::Surface f = frame();
    EXPECT_EQ(countColor(f, {600, 0, W - 600, 300}, black), (W - 600) * 300);
    EXPECT_EQ(countColor(f, {0, 0, W, H / 2}, red), 0);
    EXPECT_GT(countColor(f, {0, H / 2, W, H / 2}, red), 2000);
}

// The caption's letters lie over the character where the two overlap; with
// the caption hidden the same pixels show the character.
TEST_F(FrameTest, CaptionLettersOverTheCharacter) {
    struct Case {
        const char* what;
        platform::Caption Form1::*caption;
        Area image1; // where Image1 is put, under the caption's text
        Rgb color;
    };
    const Case cases[] = {
        {"Label2", &Form1::Label2, {480, H / 2 - 20, 76, 128}, red},
        {"Label1", &Form1::Label1, {0, 520, 76, 128}, navy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(birthday);
        placeImage1(c.image1.x, c.image1.y);
        const platform::Surface shown = frame();
        (form.get()->*c.caption).visible = false;
        const platform::Surface hidden = frame();
        const platform::Surface& under = hidden;
        const int letters = countColor(shown, c.image1, c.color);
        const int overCharacter = count(shown, c.image1, [&](Rgb p, int x, int y) {
            return p == c.color && !(pixelAt(under, x, y) == black);
        });
        EXPECT_GT(letters, 20);
        EXPECT_GT(overCharacter, 10);
        EXPECT_LT(countColor(hidden, c.image1, c.color), letters / 10);
    }
}

// A display that holds every image it is offered, and counts what it is
// asked to paint.
class HoldingAll final : public platform::RemotePainter {
  public:
    int copies = 0;
    bool holds(const platform::Surface&) override { return true; }
    void fill(std::span<const platform::PixelRect>) override {}
    void copy(const platform::Surface&, int, int, const platform::PixelRect&) override { ++copies; }
    void keepOnly(std::span<const std::uint64_t>) override {}
};

// A step of the character over black is all the display's: no pixel of it
// drawn or sent. Under the caption's letters, which are blended over it,
// it is drawn and sent.
TEST_F(FrameTest, StepOverBlackIsPaintedByTheDisplayThatHoldsTheImages) {
    struct Case {
        const char* what;
        int fromX, fromY, toX, toY;
        bool drawn;
    };
    const Case cases[] = {
        {"over black", 100, 100, 113, 87, false},
        {"under Label2's letters", 480, H / 2 - 20, 487, H / 2 - 27, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(birthday);
        placeImage1(c.fromX, c.fromY);
        platform::Fonts fonts;
        platform::Renderer renderer(fonts);
        const platform::Surface s = newFrame(W, H);
        HoldingAll display;
        renderer.draw(form->window, tpp, s, &display);
        placeImage1(c.toX, c.toY);
        display.copies = 0;
        const auto sent = renderer.draw(form->window, tpp, s, &display);
        const platform::DrawWork& work = renderer.lastWork();
        EXPECT_EQ(!sent.empty(), c.drawn);
        EXPECT_EQ(work.blended > 0, c.drawn);
        if (!c.drawn) {
            EXPECT_EQ(work.filled + work.copied, 0);
            EXPECT_EQ(work.remote, (76 + 13) * (128 + 13));
            EXPECT_EQ(display.copies, 1);
        }
    }
}

// The bounding box of what is not near black.
Area contentBox(const platform::Surface& s, Area skip) {
    int x0 = s.width(), y0 = s.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < s.height(); ++y) {
        for (int x = 0; x < s.width(); ++x) {
            const bool skipped =
                x >= skip.x && x < skip.x + skip.w && y >= skip.y && y < skip.y + skip.h;
            const Rgb p = pixelAt(s, x, y);
            if (!skipped && std::max({p.r, p.g, p.b}) > 60) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
        }
    }
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

TEST_F(FrameTest, StretchedPictureFillsTheScreenUnderLabel1) {
    // comment: outcome 5 (the full-screen picture), then Img(1), the robot.
    start(ordinaryDay, {0.7f, 0.4f});
    ASSERT_TRUE(form->backPic.visible && form->backPic.stretch);
    const platform::Surface f = frame();

    const platform::Surface& robot = *platform::nativeSurface(*form->Img[1].picture);
    const Area inPicture = contentBox(robot, {0, 0, 0, 0});
    const Area label1{static_cast<int>(form->Label1.left / tpp), 536, 241, 33};
    const Area onScreen = contentBox(f, label1);
    const double sx = double(W) / robot.width(), sy = double(H) / robot.height();
    EXPECT_NEAR(onScreen.x, inPicture.x * sx, sx + 2);
    EXPECT_NEAR(onScreen.y, inPicture.y * sy, sy + 2);
    EXPECT_NEAR(onScreen.x + onScreen.w, (inPicture.x + inPicture.w) * sx, sx + 2);
    EXPECT_NEAR(onScreen.y + onScreen.h, (inPicture.y + inPicture.h) * sy, sy + 2);

    EXPECT_GT(countColor(f, label1, navy), 20);
}

TEST_F(FrameTest, HiddenControlsShowNothing) {
    start(birthday);
    // The three templates are hidden at their design rectangles.
    const platform::Surface f = frame();
    for (const auto& img : form->Img) {
        const platform::Rect r = img.rect(tpp);
        const Area a{int(r.left / tpp), int(r.top / tpp), int(r.width / tpp), int(r.height / tpp)};
        EXPECT_EQ(countColor(f, a, black), a.w * a.h) << img.name;
    }
    // Hiding a shown caption and the character leaves background there.
    form->Label2.visible = false;
    form->Image1.visible = false;
    const platform::Surface g = frame();
    EXPECT_EQ(countColor(g, {0, H / 2, W, H / 2}, red), 0);
    EXPECT_EQ(countColor(g, {160, 136, 76, 128}, black), 76 * 128);
}

// Wrapped lines are centred one by one, each without the space it was
// broken at.
TEST_F(FrameTest, WrappedLinesOfLabel2AreEachCentred) {
    start({21, 2});
    const platform::Surface f = frame();
    const double centre = (120.0 + form->Label2.width / 2) / tpp;
    int lines = 0;
    for (int band = H / 2; band < H; band += 74) { // about one line of 64 px text
        int x0 = W, x1 = -1;
        count(f, {0, band, W, 74}, [&](Rgb p, int x, int) {
            if (p == red) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
            }
            return false;
        });
        if (x1 < 0) {
            break;
        }
        ++lines;
        EXPECT_NEAR((x0 + x1) / 2.0, centre, 4) << "line " << lines;
    }
    EXPECT_GE(lines, 2);
}

TEST(PictureDecoding, BuiltInPicturesAtTheirSizes) {
    struct Case {
        const char* what;
        assets::Pixels pixels;
        int w, h;
    };
    const Case cases[] = {{"title character", assets::titleCharacterPixels(), 76, 128},
                          {"robot", assets::robotPixels(), 83, 133},
                          {"wizard", assets::wizardPixels(), 83, 129}};
    for (const Case& c : cases) {
        const platform::PictureHandle p = platform::makePicture(c.pixels, frameFormat);
        ASSERT_TRUE(p) << c.what;
        EXPECT_EQ(p->widthPx, c.w) << c.what;
        EXPECT_EQ(p->heightPx, c.h) << c.what;
        EXPECT_EQ(platform::nativeSurface(*p)->format(), frameFormat) << c.what;
    }
}

TEST(PictureDecoding, PixelsThatDoNotFitTheirSizeMakeNoPicture) {
    const std::uint32_t xrgb[2 * 2] = {};
    struct Case {
        const char* what;
        assets::Pixels pixels;
        platform::PixelFormat format;
    };
    const Case cases[] = {{"one pixel short", {2, 2, std::span(xrgb).first(3)}, frameFormat},
                          {"no width", {0, 2, {}}, frameFormat},
                          {"negative height", {2, -2, xrgb}, frameFormat},
                          {"no layout", {2, 2, xrgb}, platform::noFormat}};
    for (const Case& c : cases) {
        EXPECT_FALSE(platform::makePicture(c.pixels, c.format)) << c.what;
    }
    EXPECT_TRUE(platform::makePicture({2, 2, xrgb}, frameFormat));
}

TEST(IconDecoding, ImagesAndMasks) {
    struct Case {
        const char* what;
        std::span<const unsigned char> ico;
        int size;
        bool someOpaque, someTransparent;
    };
    const Case cases[] = {
        {"pointer 32", assets::pointerImage(), 32, false, true},
        {"pointer 48", assets::pointerImage(), 48, true, false},
        {"window icon", assets::windowIcon(), 32, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const platform::Surface s = platform::decodeIcoImage(c.ico, c.size);
        ASSERT_TRUE(s);
        ASSERT_EQ(s.width(), c.size);
        ASSERT_EQ(s.height(), c.size);
        int opaque = 0;
        for (int y = 0; y < s.height(); ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(s.row(y));
            for (int x = 0; x < s.width(); ++x) {
                opaque += (row[x] >> 24) == 0xff ? 1 : 0;
            }
        }
        EXPECT_EQ(opaque > 0, c.someOpaque);
        EXPECT_EQ(opaque < c.size * c.size, c.someTransparent);
    }
    EXPECT_FALSE(platform::decodeIcoImage(assets::windowIcon(), 48));
    const unsigned char truncated[] = {0, 0, 1, 0, 1, 0, 32, 32};
    EXPECT_FALSE(platform::decodeIcoImage(truncated, 32));
}

} // namespace
} // namespace tobik::test
