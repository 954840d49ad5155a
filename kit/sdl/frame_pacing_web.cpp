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

// A sound that plays to its end, as long as the browser plays it: a page whose audio the
// browser has not let start yet (no key or touch so far) holds the game no longer than a
// second beyond the sound's length.
constexpr std::uint64_t LongestOverrunMs = 1000;

struct Hold {
    std::function<bool()> sounding;
    std::uint64_t endsAtMs;
};
std::optional<Hold> hold;

} // namespace

void startPacing() {
    hold.reset();
}

void beforePresent() {}

// Once the frame is shown, a few milliseconds of the time until the next one go to
// decoding sounds, which would otherwise hold up the frames of a screen that has just
// loaded its sounds.
void afterPresent() {
    decodeSoundSlices();
}

void holdWhileSounding(std::function<bool()> sounding, std::uint64_t endsAtMs) {
    hold = Hold{std::move(sounding), endsAtMs};
}

bool stepsHeld() {
    if (!hold) {
        return false;
    }
    const std::uint64_t now = SDL_GetTicks64();
    if (now < hold->endsAtMs || (hold->sounding() && now < hold->endsAtMs + LongestOverrunMs)) {
        return true;
    }
    hold.reset();
    return true;
}

bool presentsHeld() {
    return hold.has_value();
}

// Never before the end of the sound the game holds for: the game read it there once the
// call returned.
std::uint64_t clockMs() {
    const std::uint64_t now = SDL_GetTicks64();
    return hold ? std::max(now, hold->endsAtMs) : now;
}

} // namespace kit::sdl
