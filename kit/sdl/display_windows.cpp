// Windows hands Direct3D and OpenGL to the display's own driver.
#include "internal.h"

namespace kit::sdl {

bool directRenderingOffered(const char* /*driver*/) {
    return true;
}

} // namespace kit::sdl
