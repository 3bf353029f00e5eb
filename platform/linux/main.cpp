// tobik on a Linux desktop: chooses the backend (a host's X11 window, else
// Wayland where a compositor answers, else X11), covers the screen, makes
// the window and runs it. It stands above both backends, which is why it
// is not in platform/desktop/, which they build on.
#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "assets/assets.h"
#include "assets/pixels.h"
#include "platform/desktop/arguments.h"
#include "platform/desktop/desktop_backend.h"
#include "platform/desktop/ending.h"
#include "platform/desktop/memory.h"
#include "platform/desktop/printable.h"
#include "platform/platform.h"
#include "platform/random.h"
#include "platform/raster/pictures.h"
#include "platform/wayland/wayland_backend.h"
#include "platform/x11/x11_backend.h"
#include "window/form1.h"

namespace {

// Before any library's initialisation: signals end tobik with status 0 from
// its first instruction on.
void early(int, char**, char**) {
    tobik::platform::prepareEnding();
}
[[gnu::section(".preinit_array"), gnu::used]] void (*const runEarly)(int, char**, char**) = early;

const char* variable(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// Why no compositor was reached at WAYLAND_DISPLAY: a name that is not a
// path is a socket in XDG_RUNTIME_DIR, which must be an absolute path.
std::string noCompositor(const char* waylandDisplay) {
    const std::string at = "WAYLAND_DISPLAY=" + tobik::platform::printable(waylandDisplay);
    const char* runtime = variable("XDG_RUNTIME_DIR");
    if (waylandDisplay[0] != '/' && (!runtime || runtime[0] != '/')) {
        return (runtime ? "XDG_RUNTIME_DIR=" + tobik::platform::printable(runtime) +
                              " is not an absolute path"
                        : std::string("XDG_RUNTIME_DIR is not set")) +
               ", so the Wayland socket " + at + " cannot be found";
    }
    return "no Wayland compositor answers at " + at;
}

// A host's window (XSCREENSAVER_WINDOW, -window-id) is an X11 window even
// where a compositor answers too (XWayland); otherwise Wayland when a
// compositor answers, else X11.
std::unique_ptr<tobik::platform::DesktopBackend> openBackend(const tobik::platform::DesktopArt& art,
                                                             std::span<char* const> arguments) {
    using namespace tobik::platform;
    const std::optional<HostWindow> host =
        hostWindow(std::getenv("XSCREENSAVER_WINDOW"), arguments);
    const bool hosted = host.has_value();
    if (!hosted) {
        if (auto wayland = openWaylandBackend(art)) {
            return wayland;
        }
    }
    const char* waylandDisplay = variable("WAYLAND_DISPLAY");
    if (!variable("DISPLAY") && waylandDisplay && !hosted) {
        throw StartFailure("no display to show the window on (" + noCompositor(waylandDisplay) +
                           ", and DISPLAY is not set)");
    }
    return std::make_unique<X11Backend>(art, host);
}

} // namespace

int main(int argc, char** argv) {
    using namespace tobik;
    platform::keepLargeBuffersInTheirOwnMappings();
    try {
        const platform::DesktopArt art{assets::windowIcon()};
        std::unique_ptr<platform::DesktopBackend> backend = openBackend(
            art,
            std::span<char* const>(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)));
        backend->cover();
        // fontconfig's configuration and caches are the largest need that
        // does not grow with the screen, and it does not survive running out
        // of memory: loaded once the screen is covered but before the
        // frames, a limit that leaves too little for the frames ends in
        // their clean failure, not inside fontconfig.
        if (!FcInit()) {
            platform::failProgram("out of memory");
        }
        platform::ClockRandom random;
        platform::Platform platform(*backend, random);
        const platform::PixelFormat format = backend->pictureFormat();
        const std::array<platform::PictureHandle, 3> pictures{
            platform::makePicture(assets::titleCharacterPixels(), format),
            platform::makePicture(assets::robotPixels(), format),
            platform::makePicture(assets::wizardPixels(), format)};
        Form1 form(platform, pictures);
        backend->run(platform);
    } catch (const platform::StartFailure& e) {
        platform::failProgram(e.what());
    }
}
