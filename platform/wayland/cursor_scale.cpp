#include "platform/wayland/cursor_scale.h"

namespace tobik::platform {

CursorScale cursorScale(int width, int height, int hotX, int hotY, int scale) {
    int s = scale < 1 ? 1 : scale;
    while (s > 1 && (width % s != 0 || height % s != 0)) {
        --s;
    }
    return {s, hotX / s, hotY / s};
}

} // namespace tobik::platform
