// presentFrame's pacing on a desktop: one frame per display refresh, by the renderer's
// vertical blank where it is seen to wait for it, else by the kit's own deadlines. A sound
// played to its end holds the game in the call that plays it.
#include "internal.h"
#include "pacing.h"

namespace kit::sdl {

namespace {

Pacing pacing;

} // namespace

void startPacing() {
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(video.window);
    const int refreshRate =
        display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 ? mode.refresh_rate : 0;
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(video.renderer, &info);
    pacing = Pacing(refreshRate, (info.flags & SDL_RENDERER_SOFTWARE) == 0 &&
                                     (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0);
}

void beforePresent() {
    pacing.beforePresent();
}

void afterPresent() {
    pacing.afterPresent();
}

// Services the window about once a millisecond; a closed window ends the wait.
void holdWhileSounding(std::function<bool()> sounding, std::uint64_t /*endsAtMs*/) {
    while (sounding() && pumpEvents()) {
        startDecodedSounds();
        SDL_Delay(1);
    }
}

// A tenth of a second at most at a time, so that the window's state is looked at again.
void idleWhileInactive() {
    while (windowInactive()) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, 100) != 0) {
            handleEvent(event);
        }
    }
}

bool stepsHeld() {
    return false;
}

bool presentsHeld() {
    return false;
}

std::uint64_t clockMs() {
    return SDL_GetTicks64();
}

} // namespace kit::sdl
