// Owning handles for SDL objects.
#pragma once

#include <SDL.h>

#include <memory>

namespace tobik::platform {

// An empty SurfacePtr frees nothing, as unique_ptr calls its deleter only for a pointer that is
// not null.
struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

struct CursorDeleter {
    void operator()(SDL_Cursor* c) const { SDL_FreeCursor(c); }
};
using CursorPtr = std::unique_ptr<SDL_Cursor, CursorDeleter>;

} // namespace tobik::platform
