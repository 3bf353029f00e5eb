// tobik on a Linux desktop.
#include <malloc.h>

#include <cstdio>
#include <memory>

#include "assets/assets.h"
#include "platform/desktop/desktop_backend.h"
#include "platform/platform.h"
#include "platform/random.h"
#include "platform/raster/pictures.h"
#include "platform/sdl/sdl_backend.h"
#include "window/form1.h"

int main() {
    using namespace tobik;
    // Caption images and stretched picture rows are hundreds of kB each and
    // come and go at character changes. After the first is freed glibc
    // would raise its mmap threshold and put the next ones in the heap,
    // where the window system's small allocations pin them and RSS rises in
    // steps; a fixed threshold keeps each in a mapping of its own, returned
    // to the system when freed.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    try {
        const platform::DesktopArt art{assets::windowIcon(), assets::pointerImage()};
        std::unique_ptr<platform::DesktopBackend> backend =
            std::make_unique<platform::SdlBackend>(art);
        platform::ClockRandom random;
        platform::Platform platform(*backend, random);
        const Uint32 format = backend->pictureFormat();
        const std::array<platform::PictureHandle, 3> pictures{
            platform::decodePicture(assets::titleCharacter(), format),
            platform::decodePicture(assets::robot(), format),
            platform::decodePicture(assets::wizard(), format)};
        Form1 form(platform, pictures);
        backend->run(platform);
    } catch (const platform::StartFailure& e) {
        std::fprintf(stderr, "tobik: %s\n", e.what());
        return 1;
    }
}
