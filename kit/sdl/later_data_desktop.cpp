// A desktop game has all its pictures and sounds from the start.
#include "internal.h"

namespace kit::sdl {

bool picturesToCome() {
    return false;
}

bool soundsToCome() {
    return false;
}

} // namespace kit::sdl
