// The game's window icon: the 64-pixel rendering of the game's icon, whose PNG bytes the
// build puts into the program (assets/icon/).
#include "kit/sdl/internal.h"

#include <SDL_image.h>

#include <cstddef>

namespace kit::sdl {

extern const unsigned char windowIconPng[];
extern const std::size_t windowIconPngSize;

SDL_Surface* loadWindowIcon() {
    SDL_RWops* stream = SDL_RWFromConstMem(windowIconPng, static_cast<int>(windowIconPngSize));
    return stream != nullptr ? IMG_Load_RW(stream, 1) : nullptr;
}

} // namespace kit::sdl
