#include "platform/wayland/screen_size.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/desktop/ending.h"
#include "platform/desktop/startup.h"

namespace tobik::platform {

namespace {

// The output whose scale the window takes: the highest of those it is on.
const OutputInfo* scaleOutput(std::span<const OutputInfo> outputs) {
    const bool onAny =
        std::any_of(outputs.begin(), outputs.end(), [](const OutputInfo& o) { return o.entered; });
    const OutputInfo* chosen = nullptr;
    for (const OutputInfo& o : outputs) {
        if ((o.entered || !onAny) && (!chosen || o.scale > chosen->scale)) {
            chosen = &o;
        }
    }
    return chosen;
}

// The output's mode as the window sees it, when the logical size covers it
// whole: the same shape, to the pixel, and no fewer pixels than units.
void usePixels(ScreenSize& next, const OutputInfo& o) {
    const bool turned = (o.transform & 1) != 0;
    const std::int64_t w = turned ? o.modeH : o.modeW;
    const std::int64_t h = turned ? o.modeW : o.modeH;
    const std::int64_t skew = w * next.logicalH - h * next.logicalW;
    if (w >= next.logicalW && h >= next.logicalH && std::abs(skew) <= std::max(w, h)) {
        next.pixelsW = static_cast<int>(w);
        next.pixelsH = static_cast<int>(h);
    }
}

} // namespace

ScreenSize chooseScreen(int configureW, int configureH, std::span<const OutputInfo> outputs,
                        bool viewporter, int preferred120, const ScreenSize& current) {
    const OutputInfo* by = scaleOutput(outputs);
    ScreenSize next{configureW, configureH, by ? std::max(1, by->scale) : 1};
    if (!next.known()) {
        next.logicalW = current.logicalW;
        next.logicalH = current.logicalH;
    }
    for (const OutputInfo& o : outputs) {
        if (!next.known() && o.scale > 0) {
            next.logicalW = o.modeW / o.scale;
            next.logicalH = o.modeH / o.scale;
        }
    }
    if (!next.known()) {
        return current;
    }
    if (viewporter && preferred120 > 0) {
        // Rounded half away from zero, as the protocol asks.
        next.pixelsW = static_cast<int>((std::int64_t{next.logicalW} * preferred120 + 60) / 120);
        next.pixelsH = static_cast<int>((std::int64_t{next.logicalH} * preferred120 + 60) / 120);
    } else if (viewporter && by) {
        usePixels(next, *by);
    }
    // The pixels are counted before an int can overflow with them.
    const auto pixelsW =
        next.viewport() ? next.pixelsW : static_cast<std::int64_t>(next.logicalW) * next.scale;
    const auto pixelsH =
        next.viewport() ? next.pixelsH : static_cast<std::int64_t>(next.logicalH) * next.scale;
    constexpr std::int64_t most = std::numeric_limits<std::int32_t>::max();
    if (pixelsW > most || pixelsH > most) {
        throw StartFailure("a screen of " + std::to_string(pixelsW) + "x" +
                           std::to_string(pixelsH) + " pixels is too large to draw on");
    }
    frameBytes(next.width(), next.height(), 4, framesInPool, static_cast<std::size_t>(most));
    return next;
}

bool beyondOutput(int configureW, int configureH, const OutputInfo& o) {
    const bool turned = (o.transform & 1) != 0;
    const int w = turned ? o.modeH : o.modeW;
    const int h = turned ? o.modeW : o.modeH;
    return w > 0 && h > 0 && (configureW > w || configureH > h);
}

} // namespace tobik::platform
