// The error notice as SDL's own message box, which speaks to the desktop's window system.
#include "internal.h"

namespace kit::sdl {

namespace {

// About 400 pixels in the desktop's font, so that a box fits a small screen.
constexpr int MessageColumns = 60;

} // namespace

// SDL's box on X11 does not wrap a long line itself (Windows' does).
bool showMessageBox(SDL_Window* owner, const char* text, const char* caption) {
    const std::string wrapped = wrapText(text, MessageColumns);
    const BoxSignals closedBySignals;
    return SDL_ShowSimpleMessageBox(0, caption, wrapped.c_str(), owner) == 0;
}

} // namespace kit::sdl
