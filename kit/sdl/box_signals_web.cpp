// The page's message box is the browser's alert, and the page is ended by closing its tab,
// not by a signal.
#include "internal.h"

namespace kit::sdl {

BoxSignals::BoxSignals() = default;
BoxSignals::~BoxSignals() = default;

} // namespace kit::sdl
