// presentFrame's pacing in the browser. The page shows what the canvas holds once the
// program hands the browser its thread back, which it does after each refresh: the browser
// calls the game's refresh once an animation frame, so presents come at the browser's own
// rate and nothing here waits. Waiting on the clock instead would spin on the one thread
// the page has and freeze it.
#include "internal.h"

#include <algorithm>
#include <optional>

namespace kit::sdl {

namespace {

// When the sound the game holds for ends by the clock; nothing while it holds for none.
std::optional<std::uint64_t> holdEndsAtMs;

} // namespace

void startPacing() {
    holdEndsAtMs.reset();
}

void beforePresent() {}

// Once the frame is shown, a few milliseconds of the time until the next one go to
// decoding sounds, which would otherwise hold up the frames of a screen that has just
// loaded its sounds.
void afterPresent() {
    decodeSoundSlices();
}

// By the clock alone, the sound's length from its start: the game's clock then goes on from
// where the game read it, whatever the browser's audio has still to play (or, before the
// player's first key or touch, does not play yet).
void holdWhileSounding(std::function<bool()> /*sounding*/, std::uint64_t endsAtMs) {
    holdEndsAtMs = endsAtMs;
}

void idleWhileInactive() {}

bool stepsHeld() {
    if (!holdEndsAtMs) {
        return windowInactive();
    }
    if (SDL_GetTicks64() >= *holdEndsAtMs) {
        holdEndsAtMs.reset();
    }
    return true;
}

bool presentsHeld() {
    return holdEndsAtMs.has_value();
}

// Never before the end of the sound the game holds for: the game read it there once the
// call returned.
std::uint64_t clockMs() {
    const std::uint64_t now = SDL_GetTicks64();
    return holdEndsAtMs ? std::max(now, *holdEndsAtMs) : now;
}

} // namespace kit::sdl
