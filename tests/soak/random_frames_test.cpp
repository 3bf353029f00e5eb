// The random runs of tests/core/random_run.h again, with real key presses
// through the key rule and every frame drawn by the renderer into a surface
// that follows the screen: after each frame, the surface built from damaged
// rectangles must equal a full redraw by a renderer that has drawn nothing
// before. Then the same with part of each frame painted by a display that
// holds images of its own, as an X server with pixmaps does.
#include <linux/input-event-codes.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "platform/desktop/keys.h"
#include "random_run.h"
#include "soak_run.h"

namespace tobik::test {
namespace {

struct KeymapDeleter {
    void operator()(xkb_keymap* k) const { xkb_keymap_unref(k); }
};
struct ContextDeleter {
    void operator()(xkb_context* c) const { xkb_context_unref(c); }
};

struct KeyCase {
    const char* name;
    std::vector<int> held;
    int pressed;
    Key::Expect expect;
};
// What the rules say of each: characters end, lone modifiers, arrows and
// function keys do not; for the rest the platform decides.
const std::vector<KeyCase> keyCases{
    {"a", {}, KEY_A, Key::Expect::Ends},
    {"Shift+z", {KEY_LEFTSHIFT}, KEY_Z, Key::Expect::Ends},
    {"5", {}, KEY_5, Key::Expect::Ends},
    {"space", {}, KEY_SPACE, Key::Expect::Ends},
    {"Enter", {}, KEY_ENTER, Key::Expect::Ends},
    {"Escape", {}, KEY_ESC, Key::Expect::Ends},
    {"Backspace", {}, KEY_BACKSPACE, Key::Expect::Ends},
    {"Shift", {}, KEY_LEFTSHIFT, Key::Expect::DoesNotEnd},
    {"Ctrl", {}, KEY_RIGHTCTRL, Key::Expect::DoesNotEnd},
    {"Alt", {}, KEY_LEFTALT, Key::Expect::DoesNotEnd},
    {"Left", {}, KEY_LEFT, Key::Expect::DoesNotEnd},
    {"Down", {}, KEY_DOWN, Key::Expect::DoesNotEnd},
    {"F1", {}, KEY_F1, Key::Expect::DoesNotEnd},
    {"F12", {}, KEY_F12, Key::Expect::DoesNotEnd},
    {"Tab", {}, KEY_TAB, Key::Expect::IfTyped},
    {"Ctrl+a", {KEY_LEFTCTRL}, KEY_A, Key::Expect::Ends},
    {"Alt+a", {KEY_LEFTALT}, KEY_A, Key::Expect::IfTyped},
    {"Delete", {}, KEY_DELETE, Key::Expect::IfTyped},
    {"Super", {}, KEY_LEFTMETA, Key::Expect::IfTyped},
    {"Caps Lock", {}, KEY_CAPSLOCK, Key::Expect::IfTyped},
    {"keypad Enter", {}, KEY_KPENTER, Key::Expect::IfTyped},
};

// Most presses type nothing here, so that runs go on long enough to draw.
KeySource keysThrough(xkb_keymap* keymap) {
    return [keymap](std::mt19937_64& rng) {
        const KeyCase& c = rng() % 4 == 0 ? keyCases[rng() % 7] : keyCases[7 + rng() % 14];
        xkb_state* state = xkb_state_new(keymap);
        for (const int held : c.held) {
            xkb_state_update_key(state, static_cast<xkb_keycode_t>(held + 8), XKB_KEY_DOWN);
        }
        const auto typed =
            platform::typedCharacter(state, static_cast<xkb_keycode_t>(c.pressed + 8));
        xkb_state_unref(state);
        return Key{c.name, typed, c.expect};
    };
}

// The box around every pixel that differs, or "" when none does.
std::string differences(const platform::Surface& a, const platform::Surface& b) {
    int x0 = a.width(), y0 = a.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < a.height(); ++y) {
        const auto* ra = reinterpret_cast<const std::uint32_t*>(a.row(y));
        const auto* rb = reinterpret_cast<const std::uint32_t*>(b.row(y));
        if (std::memcmp(ra, rb, static_cast<std::size_t>(a.width()) * 4) == 0) {
            continue;
        }
        for (int x = 0; x < a.width(); ++x) {
            if (ra[x] != rb[x]) {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
        }
    }
    if (x1 < 0) {
        return "";
    }
    return "pixels differ in x " + std::to_string(x0) + ".." + std::to_string(x1) + ", y " +
           std::to_string(y0) + ".." + std::to_string(y1);
}

platform::Surface newFrame(int w, int h) {
    return platform::Surface::make(w, h, soak::SoakRun::format);
}

void copyRect(const platform::Surface& from, int fromX, int fromY, const platform::PixelRect& r,
              const platform::Surface& to) {
    for (int y = 0; y < r.h; ++y) {
        std::memcpy(to.row(r.y + y) + r.x * 4, from.row(fromY + y) + fromX * 4,
                    static_cast<std::size_t>(r.w) * 4);
    }
}

// What the window shows: the rectangles sent from the renderer's surface,
// and what this display painted from its own copies of the images it took,
// those of at most `maxPixels`.
class Display final : public platform::RemotePainter {
  public:
    explicit Display(long maxPixels) : m_maxPixels(maxPixels) {}

    platform::Surface shown;

    void sent(std::span<const platform::PixelRect> rects, const platform::Surface& from) {
        for (const platform::PixelRect& r : rects) {
            copyRect(from, r.x, r.y, r, shown);
        }
    }
    // A part of the window lost, as when another window lay over it.
    void lose(const platform::PixelRect& r) {
        platform::fill(shown, r.x, r.y, r.w, r.h, {0x55, 0xaa, 0x55});
    }
    long painted = 0;

    bool holds(const platform::Surface& image) override {
        if (m_held.count(image.serial())) {
            return true;
        }
        if (static_cast<long>(image.width()) * image.height() > m_maxPixels) {
            return false;
        }
        platform::Surface copy = newFrame(image.width(), image.height());
        copyRect(image, 0, 0, {0, 0, image.width(), image.height()}, copy);
        m_held.emplace(image.serial(), std::move(copy));
        return true;
    }
    void fill(std::span<const platform::PixelRect> rects) override {
        for (const platform::PixelRect& r : rects) {
            // Black is zero, as the renderer fills it in this format.
            for (int y = 0; y < r.h; ++y) {
                std::memset(shown.row(r.y + y) + r.x * 4, 0, static_cast<std::size_t>(r.w) * 4);
            }
            painted += static_cast<long>(r.w) * r.h;
        }
    }
    void copy(const platform::Surface& image, int atX, int atY,
              const platform::PixelRect& part) override {
        const auto held = m_held.find(image.serial());
        EXPECT_NE(held, m_held.end()) << "copied from an image not taken";
        if (held != m_held.end()) {
            copyRect(held->second, part.x - atX, part.y - atY, part, shown);
            painted += static_cast<long>(part.w) * part.h;
        }
    }
    void keepOnly(std::span<const std::uint64_t> serials) override {
        std::erase_if(m_held, [&](const auto& held) {
            return std::find(serials.begin(), serials.end(), held.first) == serials.end();
        });
    }

  private:
    long m_maxPixels;
    std::map<std::uint64_t, platform::Surface> m_held;
};

// Runs `seeds` with every frame checked; returns what they reached. With
// `display`, what it shows is checked, and every fifth frame it loses a
// rectangle, which the renderer must paint again.
Coverage runCheckingFrames(RunOptions options, const std::vector<std::uint64_t>& seeds,
                           Display* display = nullptr) {
    std::unique_ptr<xkb_context, ContextDeleter> context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    std::unique_ptr<xkb_keymap, KeymapDeleter> keymap(
        xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    EXPECT_TRUE(keymap) << "xkb-data has no us layout";
    if (!keymap) {
        return {};
    }
    options.screens = {{320, 240}, {400, 300}, {640, 480}, {480, 640}};
    options.maxEvents = 1500;
    options.keys = keysThrough(keymap.get());

    const auto pictures = soak::decodedArt(soak::SoakRun::format);
    platform::Fonts fonts;
    Coverage coverage;
    for (const std::uint64_t seed : seeds) {
        RandomRun run(seed, pictures, options, coverage);
        platform::Renderer renderer(fonts);
        platform::Surface surface;
        run.backend.onPresent = [&](const platform::Window& window) {
            const int w = run.backend.widthPx, h = run.backend.heightPx;
            // As a backend does, the surface follows the screen.
            if (!surface || surface.width() != w || surface.height() != h) {
                surface = newFrame(w, h);
                renderer.invalidate();
                if (display) {
                    display->shown = newFrame(w, h);
                }
            }
            const auto sent = renderer.draw(window, run.backend.tpp, surface, display);
            platform::Renderer fresh(fonts);
            const platform::Surface expected = newFrame(w, h);
            fresh.draw(window, run.backend.tpp, expected);
            coverage.add("frame");
            if (!display) {
                EXPECT_EQ(differences(surface, expected), "")
                    << "the damaged rectangles missed a change" << run.at();
                return;
            }
            display->sent(sent, surface);
            EXPECT_EQ(differences(display->shown, expected), "")
                << "the window missed a change" << run.at();
            if (coverage["frame"] % 5 == 0) {
                const platform::PixelRect lost{w / 5, h / 4, w / 2, h / 3};
                display->lose(lost);
                if (renderer.repaint(lost, surface, display)) {
                    display->sent(std::span(&lost, 1), surface);
                }
                EXPECT_EQ(differences(display->shown, expected), "")
                    << "a lost part was not painted again" << run.at();
            }
        };
        run.run();
        if (testing::Test::HasFailure()) {
            break;
        }
    }
    return coverage;
}

// Screens grow and shrink: past its size at start-up the window covers the
// new screen, and what moves there is redrawn like anywhere else.
TEST(RandomFrames, DamagedRectanglesEqualAFullRedraw) {
    const std::vector<std::uint64_t> seeds = seedsToRun(24);
    const Coverage coverage = runCheckingFrames(RunOptions{}, seeds);
    std::printf("%ld frames compared\n", coverage["frame"]);
    if (seeds.size() > 1 && !HasFailure()) {
        for (const char* what : {"ended by a key", "key that typed nothing",
                                 "full-screen picture 0", "character change to Wizard",
                                 "screen size change", "report to the full-screen picture"}) {
            EXPECT_GT(coverage[what], 0) << "no run reached: " << what;
        }
    }
}

// Images of up to 6,000 pixels are held: at these sizes the characters
// and the small caption, not the large one nor the stretched picture, so
// that frames mix both ways of painting.
TEST(RandomFrames, WindowPaintedFromHeldImagesEqualsAFullRedraw) {
    const std::vector<std::uint64_t> seeds = seedsToRun(12);
    Display display(6000);
    const Coverage coverage = runCheckingFrames(RunOptions{}, seeds, &display);
    std::printf("%ld frames compared, %ld pixels painted by the display\n", coverage["frame"],
                display.painted);
    EXPECT_GT(display.painted, 0);
}

} // namespace
} // namespace tobik::test
