// Windows always has a display, and hands Direct3D and OpenGL to the display's own driver.
#include "internal.h"

namespace kit::sdl {

bool displayFound() {
    return true;
}

bool directRenderingOffered(const char* /*driver*/) {
    return true;
}

} // namespace kit::sdl
