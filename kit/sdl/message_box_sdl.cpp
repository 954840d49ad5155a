// The error notice as SDL's own message box, which speaks to the desktop's window system.
#include "internal.h"

namespace kit::sdl {

bool showMessageBox(SDL_Window* owner, const char* text, const char* caption) {
    return SDL_ShowSimpleMessageBox(0, caption, text, owner) == 0;
}

} // namespace kit::sdl
