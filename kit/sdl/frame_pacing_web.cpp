// presentFrame's pacing in the browser. The page shows what the canvas holds only when the
// program hands the browser its thread back, and the browser calls for a new picture once a
// refresh: each present yields until its next animation frame. Waiting on the clock instead
// would spin on the one thread the page has and freeze it.
#include "internal.h"

#include <emscripten.h>

namespace kit::sdl {

namespace {

// The game's blocking frame loop sleeps here, through Asyncify, until the browser's next
// animation frame.
// clang-format off
EM_ASYNC_JS(void, waitForAnimationFrame, (), {
    await new Promise(resolve => requestAnimationFrame(resolve));
});
// clang-format on

} // namespace

void startPacing() {}

void beforePresent() {}

// Once the frame is shown, the time until the next one goes to decoding a sound, which
// would otherwise hold up the frames of a screen that has just loaded its sounds.
void afterPresent() {
    waitForAnimationFrame();
    decodeOneLeftSound();
}

} // namespace kit::sdl
