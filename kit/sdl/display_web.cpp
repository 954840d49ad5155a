// The browser's canvas. WebGL would run on whatever the browser has, a software rasteriser
// included, where it drew an empty page at 7 frames a second; SDL's software renderer draws
// the game's frames into the canvas at the browser's own rate.
#include "internal.h"

namespace kit::sdl {

bool displayFound() {
    return true;
}

bool directRenderingOffered(const char* /*driver*/) {
    return false;
}

} // namespace kit::sdl
