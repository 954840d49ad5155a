// How many steps of the game each refresh of the display runs: 60 a second of real time,
// whatever the display's rate. A display that refreshes 60 times a second (59.94 too) runs
// exactly one step a refresh, as the frame loop always did; a faster one shows the last
// step's picture again on the refreshes between steps, a slower one runs two steps on some
// refreshes. Time lost to a wait of more than a couple of steps (a sound played to its end,
// an inactive window, a hidden page, a slow frame) is not made up with a burst of steps.
#pragma once

#include <chrono>
#include <cstdint>

namespace kit::sdl {

class StepClock {
  public:
    using Clock = std::chrono::steady_clock;

    // now: when this refresh began. The number of steps to run before its present.
    int stepsDue(Clock::time_point now);

  private:
    bool started = false;
    Clock::time_point lastRefresh{};
    // The time between refreshes, averaged over the last few dozen, in 60ths of a
    // nanosecond, the unit in which a step lasts a whole number of them.
    std::int64_t refreshInterval = 0;
    // Real time not yet run as steps, in the same unit. Kept half a step from a step's
    // boundary on a steady display, so that refreshes that come a little early or late do
    // not make a step fall due twice in one refresh or not at all.
    std::int64_t owed = 0;
};

} // namespace kit::sdl
