// The whole program on the headless backend, drawn by the real renderer
// into an in-memory surface, driven by a scripted clock: the real random
// source is seeded from it, and the date runs through a fixed calendar of
// listed days, the days around them and a new year. Used by the short soak
// test and by the long soak benchmark.
#pragma once

#include <malloc.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "assets/pixels.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "platform/random.h"
#include "platform/raster/pictures.h"
#include "platform/raster/renderer.h"
#include "window/form1.h"

namespace tobik::soak {

// Bytes malloc has handed out and not yet had back (arenas and mmapped).
inline std::size_t heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

inline std::size_t residentBytes() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(f);
    }
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Three days around each listed day, in turn; 31 December leads over
// midnight into 1 January of the next year.
inline platform::LocalDate calendarDay(long dayIndex) {
    using namespace std::chrono;
    static constexpr std::array<year_month_day, 6> firsts{
        year{2026} / July / 9,      year{2027} / February / 20, year{2027} / March / 25,
        year{2026} / December / 15, year{2026} / December / 31, year{2027} / April / 30};
    const long round = dayIndex / 18, inRound = dayIndex % 18;
    const year_month_day first = firsts[static_cast<std::size_t>(inRound / 3)];
    // Later rounds move on by whole years, so the year changes too.
    const year_month_day d{sys_days{year{static_cast<int>(first.year()) + static_cast<int>(round)} /
                                    first.month() / first.day()} +
                           days{inRound % 3}};
    return {static_cast<int>(static_cast<unsigned>(d.day())),
            static_cast<int>(static_cast<unsigned>(d.month())), static_cast<int>(d.year())};
}

inline std::array<platform::PictureHandle, 3> decodedArt(platform::PixelFormat format) {
    return {platform::makePicture(assets::titleCharacterPixels(), format),
            platform::makePicture(assets::robotPixels(), format),
            platform::makePicture(assets::wizardPixels(), format)};
}

class SoakRun {
  public:
    SoakRun(int widthPx, int heightPx, long ticksPerDay)
        : m_ticksPerDay(ticksPerDay),
          m_surface(platform::Surface::make(widthPx, heightPx, format)) {
        backend.widthPx = widthPx;
        backend.heightPx = heightPx;
        backend.date = calendarDay(0);
        backend.clock = 1'800'000'000'000'000'000ULL;
        backend.onPresent = [this](const platform::Window& window) {
            const auto rects = m_renderer.draw(window, backend.tpp, m_surface);
            for (const platform::PixelRect& r : rects) {
                pixels += static_cast<double>(r.w) * r.h;
            }
        };
        platform.load();
        noteCaptions();
    }

    // One tick as the loop gives it: the clock moves on by the interval.
    void tick() {
        backend.clock += static_cast<std::uint64_t>(form.Timer1.intervalMs) * 1'000'000ULL;
        ++ticks;
        backend.date = calendarDay(ticks / m_ticksPerDay);
        const int laps = form.lapCount;
        m_textBefore = form.Label2.text;
        platform.tick();
        if (form.lapCount != laps) {
            ++seen["lap"];
            if (form.lapCount == 0) {
                ++seen["lap count back to 0"];
            }
            if (form.lapCount == 1 || form.lapCount == 5 || form.lapCount == 10) {
                ++seen[std::string("character ") + form.Label1.text];
                noteCaptions();
            }
        }
    }

    static constexpr platform::PixelFormat format = PIXMAN_x8r8g8b8;
    long ticks = 0;
    double pixels = 0;
    std::map<std::string, long> seen; // what the run went through, by name

    platform::HeadlessBackend backend;
    platform::ClockRandom random;
    platform::Platform platform{backend, random};
    Form1 form{platform, decodedArt(format)};

  private:
    // What the last caption call left on screen.
    void noteCaptions() {
        const auto& d = backend.date;
        ++seen["day " + std::to_string(d.day) + "/" + std::to_string(d.month)];
        if (form.backPic.visible && form.backPic.stretch) {
            for (int k = 0; k < 3; ++k) {
                if (form.backPic.picture == form.Img[static_cast<std::size_t>(k)].picture) {
                    ++seen["full-screen picture " + std::to_string(k)];
                }
            }
        } else if (form.Label2.visible) {
            ++seen["caption: " + form.Label2.text];
            // Outcome 6, or the same remark drawn again; a day's text
            // written again is not counted.
            const bool remark =
                form.Label2.text == "tobik" || form.Label2.text.starts_with("Made") ||
                form.Label2.text.starts_with("make") || form.Label2.text.starts_with("Lets") ||
                form.Label2.text.starts_with("tobik ");
            if (remark && form.Label2.text == m_textBefore) {
                ++seen["caption text unchanged"];
            }
        }
    }

    std::string m_textBefore;
    long m_ticksPerDay;
    platform::Surface m_surface;
    platform::Fonts m_fonts;
    platform::Renderer m_renderer{m_fonts};
};

} // namespace tobik::soak
