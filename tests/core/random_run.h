// Random event streams against the rules: a Form1 on the headless backend
// takes ticks, key presses, pointer reports, screen-size and date changes
// drawn from a seed, and after every event the state is checked against
// what the rules allow. Failures name the seed and the event; set TOBIK_SEED
// to replay one seed alone, and TOBIK_TRACE to see its events.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "window/form1.h"

namespace tobik::test {

using platform::LocalDate;
using platform::Rect;
using platform::Rgb;

// --- What the rules say, written out for the checks ---

struct ListedDay {
    int day, month;
    const char* text;
};
// Day comes before month: {10, 7} is the tenth of July, and the seventh of October, which is among
// the dates the runs use, must not match. The year plays no part.
inline constexpr std::array<ListedDay, 6> listedDays{{
    {10, 7, "Today is tobiks birth day"},
    {21, 2, "'amar vhaier rokte rangano ekushe februari...'"},
    {26, 3, "Independence day"},
    {16, 12, "Bijoy dibosh"},
    {1, 1, "HAPPY NEW YEAR"},
    {1, 5, "MAY DAY"},
}};
inline constexpr std::array<const char*, 4> remarkTexts{
    {"Made in Bangladesh", "make a wish..", "Lets party!", "tobik version 1.0.1"}};
inline constexpr std::array<const char*, 3> characterNames{{"Tobik", "Robot", "Wizard"}};
// The palette entries a colour draw can give: 0 to 10.
inline constexpr std::array<Rgb, 11> drawnColours{{{0, 0, 0},
                                                   {0, 0, 128},
                                                   {0, 128, 0},
                                                   {0, 128, 128},
                                                   {128, 0, 0},
                                                   {128, 0, 128},
                                                   {128, 128, 0},
                                                   {192, 192, 192},
                                                   {128, 128, 128},
                                                   {0, 0, 255},
                                                   {0, 255, 0}}};

inline const char* listedText(const LocalDate& d) {
    for (const ListedDay& l : listedDays) {
        if (l.day == d.day && l.month == d.month) {
            return l.text;
        }
    }
    return nullptr;
}

// Which character a lap count shows: 0 title, 1 robot, 2 wizard; `anyLap`
// tells a count of 0 before the first lap from one after the reset at 15.
inline int characterFor(int lapCount, bool anyLap) {
    // Counts 1 to 4 give 0, 5 to 9 give 1, 10 to 14 give 2. When 14 wraps to 0 the wizard stays
    // until the next lap makes the count 1; a count of 0 before the first lap gives 0.
    if (lapCount == 0) {
        return anyLap ? 2 : 0;
    }
    return lapCount < 5 ? 0 : lapCount < 10 ? 1 : 2;
}

// --- Draws and dates ---

// Mostly uniform draws on the 2^-24 grid, and now and then one of the values
// at which a formula changes its result.
class SeededRandom final : public platform::RandomSource {
  public:
    explicit SeededRandom(std::uint64_t seed) : m_rng(seed) {}
    // Counted but otherwise ignored: the program's own reseeding must not disturb the sequence
    // that the seed fixes, or a failing run could not be replayed.
    void reseed(std::uint64_t) override { ++reseeds; }
    float next() override {
        static constexpr std::array<float, 12> edges{0.0f,     0x1.fffffep-1f, 0.05f,    0.95f,
                                                     0.25f,    0.75f,          0.5f,     1.0f / 6,
                                                     2.0f / 6, 4.0f / 6,       5.0f / 6, 1.0f / 3};
        ++draws;
        if (m_rng() % 8 == 0) {
            return edges[m_rng() % edges.size()];
        }
        // The shift leaves 24 bits, which a float holds exactly, so the largest result is 1 -
        // 2^-24 and rounding cannot produce 1.
        return static_cast<float>(m_rng() >> 40) * 0x1.0p-24f;
    }
    int reseeds = 0;
    int draws = 0;

  private:
    std::mt19937_64 m_rng;
};

inline LocalDate nextDay(const LocalDate& d) {
    using namespace std::chrono;
    // Going through sys_days lets the calendar carry over month ends, leap days and years:
    // 28/2/2028 gives 29/2/2028 and 31/12/2026 gives 1/1/2027. The date passed in must be a valid
    // one.
    const year_month_day next{sys_days{year{d.year} / month{static_cast<unsigned>(d.month)} /
                                       day{static_cast<unsigned>(d.day)}} +
                              days{1}};
    return {static_cast<int>(static_cast<unsigned>(next.day())),
            static_cast<int>(static_cast<unsigned>(next.month())), static_cast<int>(next.year())};
}

// Listed days, the days before them (so that midnight leads into them) and
// ordinary days, among them near misses of the table.
inline constexpr std::array<LocalDate, 18> interestingDates{{
    {10, 7, 2026},
    {21, 2, 2027},
    {26, 3, 2027},
    {16, 12, 2026},
    {1, 1, 2027},
    {1, 5, 2027},
    {9, 7, 2026},
    {20, 2, 2027},
    {25, 3, 2027},
    {15, 12, 2026},
    {31, 12, 2026},
    {30, 4, 2027},
    {22, 12, 2026},
    {10, 5, 2027},
    {1, 3, 2027},
    {7, 10, 2026},
    {28, 2, 2028},
    {2, 1, 2027},
}};

// --- The run ---

// A key press as a backend would see it, with what the rules expect of it.
struct Key {
    // Ends demands that `typed` holds a character and DoesNotEnd that it is empty; IfTyped accepts
    // both, and the expected ending then follows from `typed`.
    enum class Expect { Ends, DoesNotEnd, IfTyped };
    std::string name;
    std::optional<std::int16_t> typed; // what the backend hands the program
    Expect expect = Expect::Ends;
};
// Draws a key press; the core alone can only be handed characters.
using KeySource = std::function<Key(std::mt19937_64&)>;

inline Key characterKey(std::mt19937_64& rng) {
    static constexpr std::array<std::int16_t, 10> typed{
        'a', 'Z', '7', ' ', 13, 27, 8, 9, '!', static_cast<std::int16_t>(0xf6)};
    const std::int16_t c = typed[rng() % typed.size()];
    return {"character " + std::to_string(c), c, Key::Expect::Ends};
}

struct Screen {
    int w, h;
};

struct RunOptions {
    std::vector<Screen> screens{{1920, 1080}, {1024, 768}, {640, 480},  {320, 240},
                                {3840, 2160}, {800, 600},  {1280, 720}, {400, 300}};
    int maxEvents = 4000;
    KeySource keys = characterKey;
    // false: the screen only ever shrinks from its size at start-up.
    bool screenMayGrow = true;
};

// Everything a run reached, summed over runs, so that a test can insist the
// streams went everywhere.
struct Coverage {
    std::map<std::string, long> seen;
    void add(const std::string& what) { ++seen[what]; }
    long operator[](const std::string& what) const {
        const auto it = seen.find(what);
        return it == seen.end() ? 0 : it->second;
    }
};

// The state the rules speak of, as seen between events.
struct Look {
    struct ControlState {
        bool visible = false;
        Rect rect;
        std::string text;
        Rgb color;
        platform::Font font;
        const platform::Picture* picture = nullptr;
        bool stretch = false;
        bool operator==(const ControlState&) const = default;
    };
    // Label2, Img(2), Img(1), Img(0), Label1, Image1, backPic: from the top
    // of the stack down.
    std::array<ControlState, 7> controls;
    Rect window;
    int interval = 0;
    float walkX = 0, walkY = 0;
    bool walkSet = false;
    int lapCount = 0;
    bool movingRight = false, movingDown = false;
    int formMoveCount = 0, picMoveCount = 0;
    bool ended = false;
    int ends = 0, presents = 0;
    bool operator==(const Look&) const = default;
};
// The numbers index Look::controls, slotNames and m_rects and are what control() switches on, so
// these must change together. The order is the stack's, topmost first; reportTarget relies on it
// to find the control in front.
enum Slot { kLabel2, kImg2, kImg1, kImg0, kLabel1, kImage1, kBackPic };
inline constexpr std::array<const char*, 7> slotNames{"Label2", "Img(2)", "Img(1)", "Img(0)",
                                                      "Label1", "Image1", "backPic"};

// One run: the constructor picks the start state from the seed, then run() loads the form and
// draws events. An event method such as tick() or move() takes a Look before and after the call,
// works out the expected result from the first and compares it with the second. What cannot be
// read off the previous Look is mirrored in members such as m_rects, m_anyLap and m_maxW, which
// have to be brought up to date before the check that uses them.
class RandomRun {
  private:
    std::uint64_t m_seed;
    std::mt19937_64 m_rng;
    // A generator apart from m_rng: the draws the program takes do not advance the one that
    // chooses events, so a tick that takes more or fewer draws leaves m_rng's sequence alone.
    SeededRandom m_random;
    RunOptions m_options;
    Coverage& m_coverage;
    // Declared ahead of the platform and the form, because members are initialised in declaration
    // order and form{platform, m_pictures} reads this array.
    std::array<platform::PictureHandle, 3> m_pictures;

  public:
    platform::HeadlessBackend backend;
    platform::Platform platform{backend, m_random};
    Form1 form{platform, m_pictures};

  private:
    double m_pMove = 0, m_pKey = 0, m_pScreen = 0, m_pDate = 0;
    int m_index = 0;
    std::string m_event;
    bool m_anyLap = false;
    bool m_screenChanged = false;
    // Largest width and height met at a tick, each on its own. Only ticks move the character, so
    // sizes that came and went between two ticks do not matter.
    float m_maxW = 0, m_maxH = 0;
    int m_startW = 0, m_startH = 0;
    float m_lastX = 0, m_lastY = 0;
    // The rectangle of each control as its last writer set it.
    std::array<Rect, 7> m_rects{{{120, 3720, 5415, 3735},
                                 {5640, 2520, 1245, 1935},
                                 {5520, 360, 1245, 1995},
                                 {4320, 360, 1140, 1920},
                                 {0, 8040, 3615, 495},
                                 {2400, 2040, 1245, 1935},
                                 {5160, 4080, 1455, 1695}}};
    Rect m_window{0, 0, 11580, 8565};
    // TOBIK_TRACE set: every event is printed as it is handled.
    bool m_trace = std::getenv("TOBIK_TRACE") != nullptr;

  public:
    // Both generators start from the one seed, each mixed differently, so a seed alone fixes the
    // run for given options and pictures. The order of the picks below is part of that: another
    // m_rng call placed among them changes what a given seed replays.
    RandomRun(std::uint64_t seed, const std::array<platform::PictureHandle, 3>& pictures,
              const RunOptions& options, Coverage& coverage)
        : m_seed(seed), m_rng(seed * 0x9e3779b97f4a7c15ULL + 1), m_random(seed ^ 0x5eedULL),
          m_options(options), m_coverage(coverage), m_pictures(pictures) {
        const Screen s = pickScreen();
        backend.widthPx = m_startW = s.w;
        backend.heightPx = m_startH = s.h;
        backend.date = interestingDates[m_rng() % interestingDates.size()];
        // Each chance is drawn once for the run, so some runs have no keys or no screen changes
        // and others have many pointer reports. The largest values add up to 0.143, so at least
        // about 85 in 100 events are expected to be ticks.
        m_pMove = std::array{0.002, 0.01, 0.03, 0.08}[m_rng() % 4];
        m_pKey = std::array{0.0, 0.0003, 0.003}[m_rng() % 3];
        m_pScreen = std::array{0.0, 0.002, 0.01}[m_rng() % 3];
        m_pDate = std::array{0.001, 0.01, 0.05}[m_rng() % 3];
    }

    // Runs the load handler and then events until the program ends or the
    // run is long enough; stops at the first failed check.
    void run() {
        m_event = "load on " + std::to_string(backend.widthPx) + "x" +
                  std::to_string(backend.heightPx) + " at " + std::to_string(backend.date.day) +
                  "/" + std::to_string(backend.date.month) + "/" +
                  std::to_string(backend.date.year);
        if (m_trace) {
            std::printf("%s\n", m_event.c_str());
        }
        // Taken before load, since the caption checks compare with the state the load handler
        // started from.
        const Look before = look();
        platform.load();
        checkLoad(before);
        // HasFailure also covers the load checks, and m_index is still 0 during those, so a
        // failure in load is reported as event 0.
        for (m_index = 1; m_index <= m_options.maxEvents && !testing::Test::HasFailure();
             ++m_index) {
            step();
            if (m_trace) {
                std::printf("event %d: %s\n", m_index, m_event.c_str());
            }
            if (ended()) {
                afterTheEnd();
                return;
            }
        }
        m_coverage.add("run still going at its last event");
    }

    // Where a failure happened, for the failure message.
    struct Where {
        const RandomRun* run;
    };
    Where at() const { return {this}; }
    // Defined as a friend inside the class so that it may read the private members; it is found by
    // argument-dependent lookup because Where is nested in RandomRun.
    friend std::ostream& operator<<(std::ostream& os, const Where& w) {
        return os << "\nseed " << w.run->m_seed << " (replay with TOBIK_SEED=" << w.run->m_seed
                  << "), event " << w.run->m_index << ": " << w.run->m_event;
    }

  private:
    float tpp() const { return backend.tpp; }
    // In twips and read from the backend at each call: 1920 pixels at 15 twips are 28800. After a
    // screen change this is the new size at once, while the form's window keeps its old one.
    float W() const { return static_cast<float>(backend.widthPx) * backend.tpp; }
    float H() const { return static_cast<float>(backend.heightPx) * backend.tpp; }
    bool ended() const { return platform.ended(); }
    // 53 bits scaled by 2^-53 stay below 1. The standard fixes the engine's output but not that of
    // its distributions, so working the value out here keeps a seed's run the same between
    // libraries.
    double uniform() { return static_cast<double>(m_rng() >> 11) * 0x1.0p-53; }
    Screen pickScreen() { return m_options.screens[m_rng() % m_options.screens.size()]; }

    const platform::Control& control(int slot) const {
        switch (slot) {
        case kLabel2:
            return form.Label2;
        case kImg2:
            return form.Img[2];
        case kImg1:
            return form.Img[1];
        case kImg0:
            return form.Img[0];
        case kLabel1:
            return form.Label1;
        case kImage1:
            return form.Image1;
        default:
            return form.backPic;
        }
    }

    // Reads the form and the backend and calls no handler, so taking a Look does not disturb the
    // run. Rectangles come from rect(), which gives an unstretched picture the size of its bitmap,
    // not the stored width and height.
    Look look() const {
        Look l;
        for (int i = 0; i < 7; ++i) {
            const platform::Control& c = control(i);
            Look::ControlState& s = l.controls[static_cast<std::size_t>(i)];
            s.visible = c.visible;
            s.rect = c.rect(tpp());
            if (const auto* caption = dynamic_cast<const platform::Caption*>(&c)) {
                s.text = caption->text;
                s.color = caption->color;
                s.font = caption->font;
            } else if (const auto* picture = dynamic_cast<const platform::PictureControl*>(&c)) {
                s.picture = picture->picture.get();
                s.stretch = picture->stretch;
            }
        }
        l.window = {form.window.left, form.window.top, form.window.width, form.window.height};
        l.interval = form.Timer1.intervalMs;
        l.walkX = form.walkX.read();
        l.walkY = form.walkY.read();
        l.walkSet = form.walkX.isSet() && form.walkY.isSet();
        l.lapCount = form.lapCount;
        l.movingRight = form.movingRight.read();
        l.movingDown = form.movingDown != 0;
        l.formMoveCount = form.formMoveCount;
        l.picMoveCount = form.picMoveCount;
        l.ended = platform.ended();
        l.ends = backend.ends;
        l.presents = backend.presents;
        return l;
    }

    const platform::Picture* pictureOf(int k) const {
        return m_pictures[static_cast<std::size_t>(k)].get();
    }

    Rect pictureRect(float left, float top, const platform::Picture* p) const {
        return {left, top, static_cast<float>(p->widthPx) * tpp(),
                static_cast<float>(p->heightPx) * tpp()};
    }

    void step() {
        // One draw is held against a rising edge. With chances 0.03, 0.003, 0.01 and 0.05 the
        // edges are 0.03, 0.033, 0.043 and 0.093, so 0.04 changes the screen, 0.05 the date, and
        // 0.5 is a tick.
        const double u = uniform();
        double edge = m_pMove;
        if (u < edge) {
            return move();
        }
        if (u < (edge += m_pKey)) {
            return key();
        }
        if (u < (edge += m_pScreen)) {
            return screen();
        }
        if (u < (edge += m_pDate)) {
            return date();
        }
        tick();
    }

    // Nothing the program shows or holds may change.
    void expectUntouched(const Look& before, const Look& after) {
        // The move counters and the end are left out because move() and key() check them
        // themselves; the count of presents is in, as these events must not cause a new one.
        for (std::size_t i = 0; i < 7; ++i) {
            EXPECT_EQ(after.controls[i], before.controls[i]) << slotNames[i] << at();
        }
        EXPECT_EQ(after.window, before.window) << at();
        EXPECT_EQ(after.interval, before.interval) << at();
        EXPECT_EQ(after.walkX, before.walkX) << at();
        EXPECT_EQ(after.walkY, before.walkY) << at();
        EXPECT_EQ(after.lapCount, before.lapCount) << at();
        EXPECT_EQ(after.movingRight, before.movingRight) << at();
        EXPECT_EQ(after.movingDown, before.movingDown) << at();
        EXPECT_EQ(after.presents, before.presents) << at();
    }

    void expectRects() {
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(control(i).rect(tpp()), m_rects[static_cast<std::size_t>(i)])
                << slotNames[static_cast<std::size_t>(i)] << " is not where its last writer put it"
                << at();
        }
        EXPECT_EQ((Rect{form.window.left, form.window.top, form.window.width, form.window.height}),
                  m_window)
            << at();
    }

    // The end comes on the first character key or the fourth report to one
    // counter, and on nothing else.
    void expectEnding(bool shouldEnd) {
        EXPECT_EQ(platform.ended(), shouldEnd) << at();
        EXPECT_EQ(backend.ends, shouldEnd ? 1 : 0) << at();
    }

    void checkLoad(const Look& before) {
        const Look after = look();
        // The mirror is filled in here and not in screen(): load fits the window and Label2 to the
        // screen once, and later size changes leave both as they are. At 1920 x 1080 Label2
        // becomes {120, 8100, 28800, 8100}.
        m_window = {0, 0, W(), H()};
        m_rects[kLabel2] = {120, H() / 2, W(), H() / 2};
        m_rects[kImage1] = pictureRect(2400, 2040, pictureOf(0));
        EXPECT_EQ(form.Image1.picture.get(), pictureOf(0)) << at();
        EXPECT_EQ(after.interval, 1) << at();
        EXPECT_EQ(after.presents, 1) << at();
        EXPECT_FALSE(after.walkSet) << at();
        // Must come before expectRects, since the full-screen outcome gives backPic a new
        // rectangle.
        checkCaptionCall(before, after);
        expectRects();
        expectEnding(false);
    }

    // dayComment: the day's text on a listed day, else one of comment's
    // outcomes; `before` is the state just before it ran.
    void checkCaptionCall(const Look& before, const Look& after) {
        const auto& b = before.controls;
        const auto& a = after.controls;
        // Asked first, because backPic says nothing about a listed day: a full-screen picture from
        // an earlier ordinary day may still be showing and is meant to stay.
        if (const char* text = listedText(backend.date)) {
            m_coverage.add(std::string("listed day: ") + text);
            EXPECT_TRUE(a[kLabel2].visible) << at();
            EXPECT_EQ(a[kLabel2].text, text) << at();
            EXPECT_EQ(a[kBackPic], b[kBackPic]) << "a listed day leaves backPic alone" << at();
            EXPECT_EQ(a[kImage1].visible, b[kImage1].visible) << at();
            return;
        }
        // Both flags are needed. Stretch stays set when backPic is hidden again, and a backPic
        // that is visible without it is still the hot zone, which the common tail has to hide.
        if (a[kBackPic].visible && a[kBackPic].stretch) {
            // Outcome 5: the full-screen picture.
            m_rects[kBackPic] = {0, 0, W(), H()};
            EXPECT_FALSE(a[kLabel2].visible) << at();
            EXPECT_EQ(a[kLabel2].text, b[kLabel2].text) << at();
            EXPECT_FALSE(a[kImage1].visible) << at();
            int k = -1;
            for (int i = 0; i < 3; ++i) {
                k = a[kBackPic].picture == pictureOf(i) ? i : k;
            }
            EXPECT_GE(k, 0) << "backPic shows none of the three pictures" << at();
            m_coverage.add("full-screen picture " + std::to_string(k));
            return;
        }
        // Every other outcome ends with the common tail.
        EXPECT_FALSE(a[kBackPic].visible) << at();
        EXPECT_TRUE(a[kLabel2].visible) << at();
        EXPECT_TRUE(a[kImage1].visible) << at();
        Look::ControlState kept = b[kBackPic];
        kept.visible = false;
        EXPECT_EQ(a[kBackPic], kept) << "hiding backPic changes only its visibility" << at();
        // An unchanged text is accepted, so a remark drawn twice running counts as text kept and
        // not as that remark.
        bool known = a[kLabel2].text == b[kLabel2].text;
        if (known) {
            m_coverage.add("text kept");
        }
        for (const char* remark : remarkTexts) {
            if (a[kLabel2].text == remark && !known) {
                known = true;
                m_coverage.add(std::string("remark: ") + remark);
            }
        }
        EXPECT_TRUE(known) << "Label2 says \"" << a[kLabel2].text << "\"" << at();
    }

    void tick() {
        const float w = W(), h = H();
        m_event = "tick on " + std::to_string(backend.widthPx) + "x" +
                  std::to_string(backend.heightPx) + " at " + std::to_string(backend.date.day) +
                  "/" + std::to_string(backend.date.month);
        backend.clock += 200;
        const Look before = look();
        platform.tick();
        const Look after = look();
        m_coverage.add("tick");

        // The steps, by the directions the tick started with.
        const float dy = after.walkY - before.walkY, dx = after.walkX - before.walkX;
        // Turns the change into steps of 100 in the given direction, which must be whole and at
        // least 1. With sign -1 a change of -400 is 4 steps, and 0 or +100 fails.
        const auto stepOk = [](float d, int sign, int most) {
            const float steps = d / 100.0f * static_cast<float>(sign);
            return steps >= 1 && steps <= static_cast<float>(most) && steps == std::floor(steps);
        };
        EXPECT_TRUE(stepOk(dy, before.movingDown ? 1 : -1, before.movingDown ? 5 : 4))
            << "vertical step " << dy << at();
        EXPECT_TRUE(stepOk(dx, before.movingRight ? 1 : -1, before.movingRight ? 3 : 6))
            << "horizontal step " << dx << at();

        // Laps and the cycle.
        const bool lap = after.walkY > h - 1500;
        const int expectedLaps = lap ? (before.lapCount + 1) % 15 : before.lapCount;
        EXPECT_EQ(after.lapCount, expectedLaps) << at();
        EXPECT_GE(after.lapCount, 0) << at();
        EXPECT_LE(after.lapCount, 14) << at();
        // Holds for as long as the count has this value and not only for the tick of the lap, so
        // the long interval lasts until the next lap.
        const int slow = after.lapCount == 1 || after.lapCount == 5 || after.lapCount == 10;
        EXPECT_EQ(after.interval, slow ? 500 : 200) << at();
        // Has to be up to date before the picture and Label1's text are checked below, as Label1
        // changes its text in the very tick of the first lap.
        m_anyLap = m_anyLap || lap;
        if (lap) {
            m_coverage.add("lap");
            if (before.lapCount == 14) {
                m_coverage.add("lap count back to 0");
            }
        }
        const int shown = characterFor(after.lapCount, m_anyLap);
        EXPECT_EQ(form.Image1.picture.get(), pictureOf(shown)) << at();
        EXPECT_EQ(after.controls[kLabel1].text,
                  m_anyLap ? characterNames[static_cast<std::size_t>(shown)]
                           : "TO save YOUR screen")
            << at();

        // Turns: bottom, then top; right, then left.
        bool down = before.movingDown, right = before.movingRight;
        down = lap ? false : down;
        down = after.walkY < 0 ? true : down;
        right = after.walkX > w - 1000 ? false : right;
        right = after.walkX < 0 ? true : right;
        EXPECT_EQ(after.movingDown, down) << at();
        EXPECT_EQ(after.movingRight, right) << at();

        // Where the walk may take the character. While the screen keeps its
        // size the tight bounds hold; after a change the largest screen seen
        // bounds how far past the edges it can stand.
        m_maxW = std::max(m_maxW, w);
        m_maxH = std::max(m_maxH, h);
        // A turn comes only after a step has crossed its line, so each bound is the line plus the
        // longest step: w - 1000 + 300, h - 1500 + 500, 0 - 600 to the left and 0 - 400 upwards.
        const float maxX = (m_screenChanged ? m_maxW : w) - 700;
        const float maxY = (m_screenChanged ? m_maxH : h) - 1000;
        EXPECT_TRUE(after.walkX >= -600 && after.walkX <= maxX) << "walkX " << after.walkX << at();
        EXPECT_TRUE(after.walkY >= -400 && after.walkY <= maxY) << "walkY " << after.walkY << at();
        EXPECT_EQ(std::fmod(after.walkX, 100.0f), 0.0f) << at();
        EXPECT_EQ(std::fmod(after.walkY, 100.0f), 0.0f) << at();
        if (after.walkY > h - 1000 || after.walkX > w - 700) {
            m_coverage.add("character beyond the edges of a resized screen");
        }

        // What the walk writes.
        m_rects[kImage1] = pictureRect(after.walkX, after.walkY, pictureOf(shown));
        // Label1 runs against the character: at walkX -100 on a width of 28800 it stands at 28900,
        // off the right edge. Its top and size are not written.
        m_rects[kLabel1].left = w - after.walkX;
        // Slow alone stays true for later ticks at the same lap count; the captions change only in
        // the tick that makes the lap.
        const bool change = lap && slow;
        // Grows into the expected state: it starts as the old one, takes over the fields this tick
        // may write, and is then compared whole, so a stray write to another field shows up.
        Look unchanged = before;
        if (change) {
            m_coverage.add(std::string("character change to ") +
                           characterNames[static_cast<std::size_t>(shown)]);
            bool known = false;
            for (const Rgb& c : drawnColours) {
                known = known || after.controls[kLabel2].color == c;
            }
            EXPECT_TRUE(known) << "Label2's colour is no palette entry 0 to 10" << at();
            // The captions' part, judged against the state the walk left.
            Look walked = before;
            walked.controls[kLabel2].color = after.controls[kLabel2].color;
            checkCaptionCall(walked, after);
            for (const int i : {kLabel2, kImage1, kBackPic}) {
                unchanged.controls[static_cast<std::size_t>(i)].visible =
                    after.controls[static_cast<std::size_t>(i)].visible;
            }
            unchanged.controls[kLabel2].text = after.controls[kLabel2].text;
            // Taken over whole, since the full-screen outcome also changes the picture, stretch
            // and rectangle; checkCaptionCall has already judged the new state.
            unchanged.controls[kBackPic] = after.controls[kBackPic];
            unchanged.controls[kLabel2].color = after.controls[kLabel2].color;
        }
        // Nothing else: fonts, Label1's top and colour, Label2's geometry,
        // the templates and the window stay as they were.
        unchanged.controls[kImage1].rect = after.controls[kImage1].rect;
        unchanged.controls[kImage1].picture = after.controls[kImage1].picture;
        unchanged.controls[kLabel1].rect = after.controls[kLabel1].rect;
        unchanged.controls[kLabel1].text = after.controls[kLabel1].text;
        for (std::size_t i = 0; i < 7; ++i) {
            EXPECT_EQ(after.controls[i], unchanged.controls[i])
                << slotNames[i] << " changed beyond what this tick may write" << at();
        }
        EXPECT_EQ(after.window, before.window) << at();
        EXPECT_EQ(after.formMoveCount, before.formMoveCount) << at();
        EXPECT_EQ(after.picMoveCount, before.picMoveCount) << at();
        EXPECT_EQ(after.presents, before.presents + 1) << at();
        expectRects();
        expectEnding(false);
    }

    // Which surface a report at (x, y) reaches: the topmost visible control
    // whose rectangle holds it, else the bare window. Only backPic has a
    // handler; the others consume the report.
    int reportTarget(float x, float y) const {
        for (int i = 0; i < 7; ++i) {
            const Rect& r = m_rects[static_cast<std::size_t>(i)];
            if (control(i).visible && x >= r.left && x < r.left + r.width && y >= r.top &&
                y < r.top + r.height) {
                return i;
            }
        }
        return -1;
    }

    std::pair<float, float> pointInside(const Rect& r) {
        const float wPx = static_cast<float>(backend.widthPx),
                    hPx = static_cast<float>(backend.heightPx);
        // Rounds down to a whole pixel and keeps it on the screen, as a real pointer would be.
        // Label1 at 28900 on a 1920 wide screen gives pixel 1926 or more and is clamped to 1919,
        // so the point may lie outside `r`.
        const auto pick = [&](float from, float length, float limit) {
            float px =
                std::floor((from + static_cast<float>(uniform()) * std::max(length, 1.0f)) / tpp());
            return std::clamp(px, 0.0f, limit - 1);
        };
        // Braces fix the order of evaluation, x before y, so a seed's two draws go to the same
        // coordinates under each compiler.
        return {pick(r.left, r.width, wPx) * tpp(), pick(r.top, r.height, hPx) * tpp()};
    }

    void move() {
        float x = 0, y = 0;
        const int aim = static_cast<int>(m_rng() % 10);
        // 0 to 6 aim at that slot's rectangle, 7 looks for a bare spot, 8 takes the whole screen
        // and 9 repeats the last place. Aiming does not settle the target: the control may be
        // hidden, covered or off the screen.
        if (aim < 7) {
            std::tie(x, y) = pointInside(m_rects[static_cast<std::size_t>(aim)]);
        } else if (aim == 7) {
            std::tie(x, y) = pointInside({0, 0, W(), H()});
            // Limited to 20 tries, because a full-screen picture leaves no bare spot to find.
            for (int tries = 0; tries < 20 && reportTarget(x, y) >= 0; ++tries) {
                std::tie(x, y) = pointInside({0, 0, W(), H()});
            }
        } else if (aim == 8) {
            std::tie(x, y) = pointInside({0, 0, W(), H()});
        } else {
            x = m_lastX, y = m_lastY; // the same place again still counts
        }
        m_lastX = x, m_lastY = y;
        const int target = reportTarget(x, y);
        m_event = "pointer at " + std::to_string(x) + ", " + std::to_string(y) + " over " +
                  (target < 0 ? "the bare window" : slotNames[static_cast<std::size_t>(target)]);
        const Look before = look();
        platform.pointerMoved(x, y);
        const Look after = look();

        int bare = before.formMoveCount, pic = before.picMoveCount;
        bool ends = false;
        if (target < 0) {
            // The report that finds 3 ends the program and is not counted, which is why the
            // counter is capped at 3.
            ends = bare == 3;
            bare = std::min(bare + 1, 3);
            m_coverage.add("report to the bare window");
        } else if (target == kBackPic) {
            ends = pic == 3;
            pic = std::min(pic + 1, 3);
            m_coverage.add(before.controls[kBackPic].stretch ? "report to the full-screen picture"
                                                             : "report to the hot zone");
        } else {
            m_coverage.add(std::string("report consumed by ") +
                           slotNames[static_cast<std::size_t>(target)]);
        }
        if (ends) {
            m_coverage.add(target < 0 ? "ended by the bare window" : "ended by backPic");
        }
        EXPECT_EQ(after.formMoveCount, bare) << at();
        EXPECT_EQ(after.picMoveCount, pic) << at();
        expectEnding(ends);
        expectUntouched(before, after);
    }

    void key() {
        const Key k = m_options.keys(m_rng);
        m_event = "key " + k.name;
        const Look before = look();
        if (k.typed) {
            platform.keyPress(*k.typed);
        }
        const Look after = look();
        // The expected ending comes from what the backend handed over; k.expect then tests, on its
        // own, whether that handover was right for the key.
        bool ends = k.typed.has_value();
        if (k.expect == Key::Expect::Ends) {
            EXPECT_TRUE(ends) << "a key that types a character must end the program" << at();
        } else if (k.expect == Key::Expect::DoesNotEnd) {
            EXPECT_FALSE(ends) << "this key types no character" << at();
        }
        m_coverage.add(ends ? "ended by a key" : "key that typed nothing");
        EXPECT_EQ(after.formMoveCount, before.formMoveCount) << at();
        EXPECT_EQ(after.picMoveCount, before.picMoveCount) << at();
        expectEnding(ends);
        expectUntouched(before, after);
    }

    void screen() {
        Screen s = pickScreen();
        // The limit is the start-up size and not the current one. From a start at 1024x768,
        // 1280x720 is refused for its width alone, and the event then sets the size the screen
        // already has.
        if (!m_options.screenMayGrow && (s.w > m_startW || s.h > m_startH)) {
            s = {backend.widthPx, backend.heightPx};
        }
        m_event = "screen becomes " + std::to_string(s.w) + "x" + std::to_string(s.h);
        if (s.w != backend.widthPx || s.h != backend.heightPx) {
            m_screenChanged = true;
            m_coverage.add("screen size change");
        }
        const Look before = look();
        backend.widthPx = s.w;
        backend.heightPx = s.h;
        expectUntouched(before, look());
        expectEnding(false);
    }

    void date() {
        const LocalDate from = backend.date;
        const bool midnight = m_rng() % 2 == 0;
        // Only the backend's date moves here; the captions follow when the next character change
        // brings a new caption call.
        backend.date =
            midnight ? nextDay(from) : interestingDates[m_rng() % interestingDates.size()];
        m_event = "date becomes " + std::to_string(backend.date.day) + "/" +
                  std::to_string(backend.date.month) + "/" + std::to_string(backend.date.year);
        if (midnight && backend.date.year == from.year + 1) {
            m_coverage.add("midnight into a new year");
        }
        if (midnight && listedText(backend.date) && !listedText(from)) {
            m_coverage.add("midnight into a listed day");
        }
        expectEnding(false);
    }

    // Once ended, nothing more reaches the program.
    void afterTheEnd() {
        const Look before = look();
        // Five rounds, more than the four reports one counter needs, so a counter still at work
        // would be noticed. Look includes `ends` and `presents`, so a second end or a further
        // present would fail too.
        for (int i = 0; i < 5; ++i) {
            m_event = "event after the end";
            platform.tick();
            platform.keyPress('q');
            platform.pointerMoved(0, 0);
            platform.pointerMoved(m_rects[kBackPic].left, m_rects[kBackPic].top);
        }
        const Look after = look();
        EXPECT_EQ(after, before) << "a handler ran after the end" << at();
        m_coverage.add("run ended");
    }
};

// Seeds to run: TOBIK_SEED alone when set, else `count` seeds from 1.
inline std::vector<std::uint64_t> seedsToRun(int count) {
    // A variable that is set but empty counts as unset. Text that does not start with a number is
    // read by strtoull as 0 and runs seed 0.
    if (const char* one = std::getenv("TOBIK_SEED"); one && *one) {
        return {std::strtoull(one, nullptr, 10)};
    }
    std::vector<std::uint64_t> seeds;
    for (int i = 1; i <= count; ++i) {
        seeds.push_back(static_cast<std::uint64_t>(i));
    }
    return seeds;
}

} // namespace tobik::test
