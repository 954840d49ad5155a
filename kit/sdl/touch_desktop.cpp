// The desktop has no touch controls of its own: its players have a keyboard or a game
// controller, and an address opens in the desktop's own browser.
#include "internal.h"

namespace kit::sdl {

void readTouchKeys(std::array<Uint8, SDL_NUM_SCANCODES>& /*touched*/) {}

bool openInBrowser(const char* url) {
    return SDL_OpenURL(url) == 0;
}

} // namespace kit::sdl
