#include "platform/desktop/startup.h"

#include <string>

#include "platform/desktop/ending.h"

namespace tobik::platform {

// Every caption's font is opened before the load handler draws the first
// frame, and fontconfig let go of, so that its caches and the frame are
// never in memory together; fonts the handler sets are opened after it.
void loadProgram(Platform& platform, Fonts& fonts) {
    const auto openFonts = [&] {
        const float tpp = platform.twipsPerPixel();
        for (const Control* control : platform.window().stack) {
            if (control->kind == Control::Kind::Caption) {
                fonts.get(static_cast<const Caption*>(control)->font, tpp);
            }
        }
        fonts.doneMatching();
    };
    openFonts();
    platform.load();
    openFonts();
    if (!fonts.missing().empty()) {
        throw StartFailure("no font to draw \"" + fonts.missing() + "\" with");
    }
}

std::size_t frameBytes(int width, int height, int bytesPerPixel, int count, std::size_t limit) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (width <= 0 || height <= 0) {
        throw StartFailure("cannot draw on a screen of " + size + " pixels");
    }
    const auto bytes =
        static_cast<unsigned long long>(width) * static_cast<unsigned long long>(height) *
        static_cast<unsigned long long>(bytesPerPixel) * static_cast<unsigned long long>(count);
    if (bytes > limit) {
        throw StartFailure("a screen of " + size + " pixels is too large to draw on");
    }
    return static_cast<std::size_t>(bytes);
}

} // namespace tobik::platform
