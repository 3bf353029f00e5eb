// tobik on a Linux desktop.
#include <cstdio>
#include <memory>

#include "assets/assets.h"
#include "platform/desktop/desktop_backend.h"
#include "platform/desktop/memory.h"
#include "platform/platform.h"
#include "platform/random.h"
#include "platform/raster/pictures.h"
#include "platform/wayland/wayland_backend.h"
#include "platform/x11/x11_backend.h"
#include "window/form1.h"

int main() {
    using namespace tobik;
    // Called first, so that the threshold already applies when the backend and the decoded
    // pictures allocate their buffers.
    platform::keepLargeBuffersInTheirOwnMappings();
    try {
        const platform::DesktopArt art{assets::windowIcon(), assets::pointerImage()};
        // Wayland when a compositor answers, else X11.
        std::unique_ptr<platform::DesktopBackend> backend = platform::openWaylandBackend(art);
        // A null result, not an exception, is what selects X11 here.
        if (!backend) {
            backend = std::make_unique<platform::X11Backend>(art);
        }
        platform::ClockRandom random;
        platform::Platform platform(*backend, random);
        // Pictures are decoded straight into the drawing surface's pixel format, so the backend
        // has to exist before them.
        const Uint32 format = backend->pictureFormat();
        const std::array<platform::PictureHandle, 3> pictures{
            platform::decodePicture(assets::titleCharacter(), format),
            platform::decodePicture(assets::robot(), format),
            platform::decodePicture(assets::wizard(), format)};
        // Declared after everything it is given, so if run throws, the form is destroyed before
        // the pictures, the platform and the backend.
        Form1 form(platform, pictures);
        // run does not return, so the exit status 1 below is reached only through a StartFailure.
        backend->run(platform);
    } catch (const platform::StartFailure& e) {
        std::fprintf(stderr, "tobik: %s\n", e.what());
        return 1;
    }
}
