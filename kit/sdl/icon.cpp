// The game's window icon: the 64-pixel rendering of the game's icon, whose PNG bytes the
// build puts into the program (assets/icon/).
#include "internal.h"

#include "assets/icon/window_icon.h"

#include <SDL_image.h>

namespace kit::sdl {

SDL_Surface* loadWindowIcon() {
    SDL_RWops* stream = SDL_RWFromConstMem(windowIconPng, static_cast<int>(windowIconPngSize));
    return stream != nullptr ? IMG_Load_RW(stream, 1) : nullptr;
}

} // namespace kit::sdl
