#include "platform/wayland/screen_size.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/desktop/desktop_backend.h"
#include "platform/desktop/startup.h"

namespace tobik::platform {

namespace {

int highestScale(std::span<const OutputInfo> outputs) {
    const bool onAny =
        std::any_of(outputs.begin(), outputs.end(), [](const OutputInfo& o) { return o.entered; });
    int scale = 1;
    for (const OutputInfo& o : outputs) {
        if (o.entered || !onAny) {
            scale = std::max(scale, o.scale);
        }
    }
    return scale;
}

} // namespace

ScreenSize chooseScreen(int configureW, int configureH, std::span<const OutputInfo> outputs,
                        const ScreenSize& current) {
    ScreenSize next{configureW, configureH, highestScale(outputs)};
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
    // The pixels are counted before an int can overflow with them.
    const auto pixelsW = static_cast<std::int64_t>(next.logicalW) * next.scale;
    const auto pixelsH = static_cast<std::int64_t>(next.logicalH) * next.scale;
    constexpr std::int64_t most = std::numeric_limits<std::int32_t>::max();
    if (pixelsW > most || pixelsH > most) {
        throw StartFailure("a screen of " + std::to_string(pixelsW) + "x" +
                           std::to_string(pixelsH) + " pixels is too large to draw on");
    }
    frameBytes(next.width(), next.height(), 4, framesInPool, static_cast<std::size_t>(most));
    return next;
}

} // namespace tobik::platform
