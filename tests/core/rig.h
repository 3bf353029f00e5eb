// A Form1 on the headless backend with scripted draws.
#pragma once

#include <array>
#include <cmath>
#include <memory>

#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "window/form1.h"

namespace tobik::test {

using platform::LocalDate;
using platform::PictureHandle;

inline constexpr float justBelowOne = 0x1.fffffep-1f;

// Draws that give each outcome of comment().
inline constexpr float remark1 = 0.0f;      // "Made in Bangladesh"
inline constexpr float remark4 = 0.5f;      // "tobik version 1.0.1"
inline constexpr float fullScreen = 0.75f;  // outcome 5
inline constexpr float keepRemark = 0.875f; // outcome 6

inline constexpr LocalDate ordinaryDay{22, 12, 2026};
inline constexpr LocalDate birthday{10, 7, 2027};

inline PictureHandle picture(int w, int h) {
    auto p = std::make_shared<platform::Picture>();
    p->widthPx = w;
    p->heightPx = h;
    return p;
}

struct Rig {
    explicit Rig(LocalDate date = ordinaryDay, int widthPx = 1920, int heightPx = 1080) {
        backend.date = date;
        backend.widthPx = widthPx;
        backend.heightPx = heightPx;
    }

    // Runs the load handler; on an ordinary day comment() takes `commentDraws`.
    void load(std::initializer_list<float> commentDraws = {keepRemark}) {
        random.push(commentDraws);
        platform.load();
    }

    void tick(std::initializer_list<float> draws) {
        random.push(draws);
        platform.tick();
    }

    float W() const { return static_cast<float>(backend.widthPx) * backend.tpp; }
    float H() const { return static_cast<float>(backend.heightPx) * backend.tpp; }

    platform::HeadlessBackend backend;
    platform::ScriptedRandom random;
    platform::Platform platform{backend, random};
    std::array<PictureHandle, 3> pictures{picture(76, 128), picture(83, 133), picture(83, 129)};
    Form1 form{platform, pictures};
};

} // namespace tobik::test
