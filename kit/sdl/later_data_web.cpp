// The game's pictures and sounds, which the page fetches after its first frame
// (web/later_data.js) and flags while they are on their way.
#include "internal.h"

#include <emscripten.h>

namespace kit::sdl {

namespace {

// clang-format off
EM_JS(int, pageAwaits, (const char* flag), {
    return Module[UTF8ToString(flag)] ? 1 : 0;
});
// clang-format on

} // namespace

bool picturesToCome() {
    return pageAwaits("picturesToCome") != 0;
}

bool soundsToCome() {
    return pageAwaits("soundsToCome") != 0;
}

} // namespace kit::sdl
