#include "step_clock.h"

#include <cstdlib>

namespace kit::sdl {

namespace {

// One step, 1/60 s, in 60ths of a nanosecond.
constexpr std::int64_t Step = 1'000'000'000;
// Refresh intervals this close to a step (0.5 %) come from a 60 Hz display: one step each.
constexpr std::int64_t SixtyHertzTolerance = Step / 200;
// A refresh that comes later than this after the one before ends a stall.
constexpr std::int64_t StallAfter = Step * 5 / 2;
// The weight of a new interval in the running average: 1/32.
constexpr int AverageShift = 5;

} // namespace

int StepClock::stepsDue(Clock::time_point now) {
    if (!started) {
        started = true;
        lastRefresh = now;
        owed = Step / 2;
        return 1;
    }
    const std::int64_t interval =
        std::chrono::duration_cast<std::chrono::nanoseconds>(now - lastRefresh).count() * 60;
    lastRefresh = now;
    if (interval > StallAfter) {
        owed = Step / 2;
        return 1;
    }
    refreshInterval = refreshInterval == 0
                          ? interval
                          : refreshInterval + ((interval - refreshInterval) >> AverageShift);
    if (std::llabs(refreshInterval - Step) <= SixtyHertzTolerance) {
        owed = Step / 2;
        return 1;
    }
    owed += interval;
    const std::int64_t steps = owed / Step;
    owed -= steps * Step;
    return static_cast<int>(steps);
}

} // namespace kit::sdl
